#include "viewers/reader/ReaderThumbRender.h"

#include "platform/Paths.h"
#include "platform/pdf/PngCodec.h"
#include "viewers/reader/ReaderOpenPDFDocument.h"
#include "viewers/reader/ReaderThumbCache.h"
#include "viewers/reader/ReaderThumbRequest.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>

namespace {

// Truncates toward zero and clears the lowest bit, so an odd side becomes the even one below.
double evenWhole(double v) {
    if (!(v > 0) || !std::isfinite(v)) return 0;
    if (v > 1e9) v = 1e9;
    return static_cast<double>(static_cast<std::int64_t>(v) & ~std::int64_t{1});
}

} // namespace

ReaderThumbRender::ReaderThumbRender(std::shared_ptr<ReaderThumbRequest> request,
                                     std::weak_ptr<ReaderThumbCache> cache)
    : ReaderThumbRender(request, std::move(cache),
                        request ? ReaderThumbCache::thumbCachePathForGUID(request->guid())
                                : std::filesystem::path()) {}

ReaderThumbRender::ReaderThumbRender(std::shared_ptr<ReaderThumbRequest> request,
                                     std::weak_ptr<ReaderThumbCache> cache,
                                     std::filesystem::path folder)
    : ReaderThumbOperation(std::move(request), std::move(cache), std::move(folder)) {}

std::filesystem::path ReaderThumbRender::thumbFileURL() const {
    if (folder_.empty()) return {};
    std::error_code ignored;
    std::filesystem::create_directory(folder_, ignored);
    return thumbFilePath();
}

platform::pdf::Size ReaderThumbRender::thumbnailSize(platform::pdf::Size page,
                                                     platform::pdf::Size target) {
    const double pw = page.width, ph = page.height, tw = target.width, th = target.height;
    if (!(pw > 0) || !(ph > 0)) return {};
    double scale = 0;
    if (ph > pw)
        scale = th > tw ? tw / pw : th / ph;
    else
        scale = th < tw ? th / ph : tw / pw;
    // A page far narrower than the target would give a thumbnail as tall as a poster: no side
    // passes twice the target's longer side (real pages overflow a little at most).
    const double cap = 2 * std::max(tw, th);
    if (pw * scale > cap) scale = cap / pw;
    if (ph * scale > cap) scale = cap / ph;
    return platform::pdf::Size{evenWhole(pw * scale), evenWhole(ph * scale)};
}

void ReaderThumbRender::fail(const std::shared_ptr<ReaderThumbCache>& cache) {
    cache->removeNullForKey(request_->cacheKey());
    clearViewOperation();
}

void ReaderThumbRender::main() {
    auto cache = cache_.lock();
    if (!cache || !request_) return;

    auto document = ReaderOpenPDFDocument(request_->fileURL(), request_->password());
    const std::int64_t number = request_->thumbPage();
    if (!document || number < 1 || number > std::numeric_limits<int>::max()) return fail(cache);
    auto page = document->page(static_cast<int>(number));
    if (!page) return fail(cache);

    const auto points = thumbnailSize(page->size(), request_->thumbSize());
    const double scale = request_->scale();
    const double wpx = std::trunc(points.width * scale);
    const double hpx = std::trunc(points.height * scale);
    if (!(wpx >= 1) || !(hpx >= 1) || wpx > platform::Image::kMaxSide ||
        hpx > platform::Image::kMaxSide)
        return fail(cache);
    const int w = static_cast<int>(wpx);
    const int h = static_cast<int>(hpx);
    auto bitmap = page->render(w, h, page->fitTransform(platform::pdf::Rect{0, 0, wpx, hpx}));
    if (!bitmap) return fail(cache);

    auto image =
        std::make_shared<ReaderThumbImage>(ReaderThumbImage{std::move(bitmap).value(), scale});
    cache->setObject(image, request_->cacheKey());
    if (!isCancelled()) deliver(cache, image);

    // The file is written even for cancelled work: the next request finds it on disk. A failed
    // write only means the page is drawn again next time.
    if (const auto file = thumbFileURL(); !file.empty())
        if (auto png = platform::pdf::PngCodec::encode(image->bitmap))
            platform::writeFileAtomically(file, *png);
    clearViewOperation();
}
