#include "viewers/reader/ReaderThumbFetch.h"

#include "platform/Paths.h"
#include "platform/pdf/PngCodec.h"
#include "viewers/reader/ReaderThumbCache.h"
#include "viewers/reader/ReaderThumbQueue.h"
#include "viewers/reader/ReaderThumbRender.h"
#include "viewers/reader/ReaderThumbRequest.h"

#include <system_error>

ReaderThumbFetch::ReaderThumbFetch(std::shared_ptr<ReaderThumbRequest> request,
                                   std::weak_ptr<ReaderThumbCache> cache)
    : ReaderThumbOperation(request, std::move(cache),
                           request ? ReaderThumbCache::thumbCachePathForGUID(request->guid())
                                   : std::filesystem::path()) {}

void ReaderThumbFetch::main() {
    auto cache = cache_.lock();
    if (!cache || !request_) return;
    const auto file = thumbFilePath();
    const auto bytes = file.empty() ? std::nullopt : platform::readFile(file);
    if (!bytes) {
        queueRender(cache);
        return;
    }
    auto decoded = platform::pdf::PngCodec::decode(*bytes);
    if (!decoded) {
        // A damaged file would hide the page for good: drop it and draw the page again.
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
        queueRender(cache);
        return;
    }
    // PngCodec hands over decoded pixels, so the main thread only has to show them.
    auto image = std::make_shared<ReaderThumbImage>(
        ReaderThumbImage{std::move(decoded).value(), request_->scale()});
    cache->setObject(image, request_->cacheKey());
    if (!isCancelled()) deliver(cache, image);
    clearViewOperation();
}

void ReaderThumbFetch::queueRender(const std::shared_ptr<ReaderThumbCache>& cache) {
    auto render = std::make_shared<ReaderThumbRender>(request_, cache_, folder_);
    render->setQueuePriority(queuePriority());
    render->setThreadPriority(threadPriority() - 0.1);
    if (isCancelled()) return;
    if (auto view = request_->thumbView()) view->replaceOperation(this, render);
    cache->queue().addWorkOperation(render);
    // The view's operation is now the render; the fetch leaves it alone.
}
