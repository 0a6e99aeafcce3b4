#pragma once

#include "platform/Image.h"
#include "platform/pdf/CancelToken.h"
#include "platform/pdf/Geometry.h"
#include "platform/pdf/Object.h"
#include "platform/pdf/PageText.h"
#include "platform/pdf/Result.h"

#include <memory>

namespace platform::pdf {

namespace detail {
struct PageCore;
}

// One page of an open document. Boxes are in PDF user space (points, y upwards). Page space is
// what is shown: the visible box rotated by the page's rotation, origin at its top left, y
// downwards, one unit per point (times the page's UserUnit, when it has one).
//
// Rendering replays a display list built from the page's content on the first render; renders
// may run on several threads at once.
class Page {
public:
    int number() const; // from 1
    Rect mediaBox() const;
    Rect cropBox() const; // the media box when the page has none
    // The visible box: crop box ∩ media box (a missing or degenerate media box counts as US
    // Letter, as readers do).
    Rect box() const;
    int rotation() const; // 0, 90, 180 or 270
    // The visible box's size, width and height swapped for 90 and 270 degrees.
    Size size() const;
    // Maps PDF user space into page space.
    Matrix pageMatrix() const;
    // The visible box in page space: (0, 0, width, height).
    Rect bounds() const;

    // Maps page space into `target`, scaled (up or down) so that the page fits with its aspect
    // ratio kept, and centred.
    Matrix fitTransform(const Rect& target) const;

    // Bitmaps above this many pixels (256 MiB) are refused.
    static constexpr long long kMaxPixels = 64LL * 1024 * 1024;

    // Draws the page into a width × height bitmap through `transform` (page space → pixels),
    // over opaque white. Errors: TooLarge for a side beyond Image::kMaxSide or more than
    // kMaxPixels in all, Failed for a side
    // below 1 or content the renderer cannot read, Cancelled.
    Result<Image> render(int width, int height, const Matrix& transform,
                         const CancelToken* cancel = nullptr) const;
    // Draws `area` (page space) at `scale` pixels per unit; the image is the area's size times
    // the scale, rounded up.
    Result<Image> render(const Rect& area, double scale, const CancelToken* cancel = nullptr) const;

    // The page's text in page space, read from the same display list renders replay (built
    // here when no render built it yet); may run on any thread. A page without text gives no
    // blocks. Errors: Failed for content the renderer cannot read, Cancelled.
    Result<PageText> text(const CancelToken* cancel = nullptr) const;

    // The page's dictionary (for "Annots").
    Object dictionary() const;

private:
    friend class Document;
    explicit Page(std::shared_ptr<detail::PageCore> core) : core_(std::move(core)) {}
    Result<bool> ensureDisplayList(const CancelToken* cancel) const;
    std::shared_ptr<detail::PageCore> core_;
};

} // namespace platform::pdf
