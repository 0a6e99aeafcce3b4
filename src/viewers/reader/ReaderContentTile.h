#pragma once

#include "platform/pdf/Geometry.h"

#include <algorithm>
#include <cmath>

// The tiling of a page view. Tiles are rendered for the size the page is shown at in device
// pixels (the view's size times the screen's pixel ratio), so a tile lands on the screen pixel
// for pixel, as crisp as a direct render of the page at that size. That detail may lie anywhere
// from 2^-kLevelsBelow of the view's own size (a poster fitted to a phone costs what the screen
// shows, never what the page declares) to 2^15 of it (deep zooms stay sharp). While the tiles of
// a new size are drawn, those of the sizes before are shown scaled, smoothly.
struct ReaderContentTile {
    static constexpr double fadeDuration() { return 0.001; }
    static constexpr int kLevelsOfDetail = 16;
    static constexpr int kLevelsOfDetailBias = 15;
    static constexpr int kLevelsBelow = 24;

    // 1024 when the screen's longer side in pixels is at least 512, else 512.
    static int tileSizeForScreen(double longerSidePoints, double scale) {
        return longerSidePoints * scale >= 512 ? 1024 : 512;
    }
    // The level for a view shown at `scale` pixels per view unit: the smallest level whose
    // detail is at least the scale, within the levels there are.
    static int levelForScale(double scale) {
        if (!(scale > 0) || !std::isfinite(scale)) return 0;
        const int level = static_cast<int>(std::ceil(std::log2(scale) - 1e-9));
        return std::clamp(level, -kLevelsBelow, kLevelsOfDetailBias);
    }
    // The pixel width tiles are rendered at for a view `baseWidth` units wide shown
    // `shownPixels` device pixels wide: that width, within the levels there are.
    static long long pixelWidthFor(double baseWidth, double shownPixels) {
        const double lowest = std::max(1.0, std::ceil(std::ldexp(baseWidth, -kLevelsBelow)));
        const double highest = std::ldexp(baseWidth, kLevelsOfDetailBias);
        if (!std::isfinite(shownPixels)) return static_cast<long long>(lowest);
        return std::llround(std::clamp(shownPixels, lowest, std::max(lowest, highest)));
    }
};
