#pragma once

#include "platform/pdf/Geometry.h"

#include <cmath>

// The tiling of a page view: tiles of a fixed pixel size at levels of detail 2^0 … 2^15 of the
// view's own size, so deep zooms stay sharp.
struct ReaderContentTile {
    static constexpr double fadeDuration() { return 0.001; }
    static constexpr int kLevelsOfDetail = 16;
    static constexpr int kLevelsOfDetailBias = 15;
    // 1024 when the screen's longer side in pixels is at least 512, else 512.
    static int tileSizeForScreen(double longerSidePoints, double scale) {
        return longerSidePoints * scale >= 512 ? 1024 : 512;
    }
    // The level for a view shown at `scale` pixels per view unit: the smallest level whose
    // detail is at least the scale, within the levels there are.
    static int levelForScale(double scale) {
        if (!(scale > 1)) return 0;
        const int level = static_cast<int>(std::ceil(std::log2(scale) - 1e-9));
        return level < kLevelsOfDetailBias ? level : kLevelsOfDetailBias;
    }
};
