#pragma once

#include "viewers/reader/OperationQueue.h"

#include <memory>
#include <string>

// The two queues of the thumbnail pipeline, each running one operation at a time: fetches on
// "ReaderThumbLoadQueue", renders on "ReaderThumbWorkQueue".
class ReaderThumbQueue {
public:
    static std::shared_ptr<ReaderThumbQueue> sharedInstance();
    ReaderThumbQueue();

    // Operations that are no ReaderThumbOperation are ignored.
    void addLoadOperation(const std::shared_ptr<Operation>& operation);
    void addWorkOperation(const std::shared_ptr<Operation>& operation);
    // Cancels the document's work on both queues; neither starts anything meanwhile.
    void cancelOperationsWithGUID(const std::string& guid);
    void cancelAllOperations();

    OperationQueue& loadQueue() { return loadQueue_; }
    OperationQueue& workQueue() { return workQueue_; }

private:
    OperationQueue loadQueue_{"ReaderThumbLoadQueue", 1};
    OperationQueue workQueue_{"ReaderThumbWorkQueue", 1};
};
