/*
 * Routes thumbnail operations onto a load queue and a work queue, and cancels them by document
 * guid or all at once; sharedInstance() hands out one instance that is never destroyed. The add
 * methods admit only ReaderThumbOperation objects. Cancelling by guid casts each queued operation
 * back to that type and compares its guid.
 */
#include "viewers/reader/ReaderThumbQueue.h"

#include "viewers/reader/ReaderThumbOperation.h"

namespace {

// Only operations that are ReaderThumbOperation and carry this guid are asked to cancel; the rest
// of the queue is left as it is.
void cancelMatching(OperationQueue& queue, const std::string& guid) {
    for (const auto& op : queue.operations())
        if (auto thumb = std::dynamic_pointer_cast<ReaderThumbOperation>(op);
            thumb && thumb->guid() == guid)
            thumb->cancel();
}

} // namespace

std::shared_ptr<ReaderThumbQueue> ReaderThumbQueue::sharedInstance() {
    // Kept for the process: its threads may still run while static objects are destroyed.
    static auto* instance =
        new std::shared_ptr<ReaderThumbQueue>(std::make_shared<ReaderThumbQueue>());
    return *instance;
}

ReaderThumbQueue::ReaderThumbQueue() = default;

void ReaderThumbQueue::addLoadOperation(const std::shared_ptr<Operation>& operation) {
    if (std::dynamic_pointer_cast<ReaderThumbOperation>(operation))
        loadQueue_.addOperation(operation);
}

void ReaderThumbQueue::addWorkOperation(const std::shared_ptr<Operation>& operation) {
    if (std::dynamic_pointer_cast<ReaderThumbOperation>(operation))
        workQueue_.addOperation(operation);
}

void ReaderThumbQueue::cancelOperationsWithGUID(const std::string& guid) {
    // Both queues are suspended before either is scanned and resumed only after both scans, so the
    // pause covers the whole cancellation.
    loadQueue_.setSuspended(true);
    workQueue_.setSuspended(true);
    cancelMatching(loadQueue_, guid);
    cancelMatching(workQueue_, guid);
    workQueue_.setSuspended(false);
    loadQueue_.setSuspended(false);
}

void ReaderThumbQueue::cancelAllOperations() {
    loadQueue_.cancelAllOperations();
    workQueue_.cancelAllOperations();
}
