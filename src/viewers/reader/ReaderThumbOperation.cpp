/*
 * Holds what the thumbnail fetch and render share: cancelling, finding the PNG file, delivering an
 * image to the view on the main loop, and releasing the view's operation. The cache is held
 * weakly, so work that outlives the cache leaves it alone.
 */
#include "viewers/reader/ReaderThumbOperation.h"

#include "viewers/reader/ReaderThumbCache.h"
#include "viewers/reader/ReaderThumbRequest.h"

ReaderThumbOperation::ReaderThumbOperation(std::shared_ptr<ReaderThumbRequest> request,
                                           std::weak_ptr<ReaderThumbCache> cache,
                                           std::filesystem::path folder)
    : request_(std::move(request)), cache_(std::move(cache)), folder_(std::move(folder)),
      guid_(request_ ? request_->guid() : std::string()) {}

void ReaderThumbOperation::cancel() {
    // The base cancel runs first, so isCancelled is already true before the view and placeholder
    // are cleared.
    Operation::cancel();
    if (!request_) return;
    clearViewOperation();
    request_->setThumbView(nullptr);
    if (auto cache = cache_.lock()) cache->removeNullForKey(request_->cacheKey());
}

std::filesystem::path ReaderThumbOperation::thumbFilePath() const {
    if (folder_.empty() || !request_) return {};
    return folder_ / (request_->thumbName() + ".png");
}

void ReaderThumbOperation::deliver(const std::shared_ptr<ReaderThumbCache>& cache,
                                   const ReaderThumbImagePtr& image) const {
    std::weak_ptr<ReaderThumbTarget> view = request_->thumbView();
    // The tag is taken now. On the main loop the image is shown only if the view still exists and
    // still carries this tag, so a view reused for another page ignores it.
    const std::uint64_t tag = request_->targetTag();
    cache->mainLoop()->post([view, tag, image] {
        auto target = view.lock();
        if (target && target->targetTag() == tag) target->showImage(image);
    });
}

void ReaderThumbOperation::clearViewOperation() {
    // replaceOperation with this as the expected operation clears the view's slot only while it
    // still holds this operation.
    if (auto view = request_ ? request_->thumbView() : nullptr)
        view->replaceOperation(this, nullptr);
}
