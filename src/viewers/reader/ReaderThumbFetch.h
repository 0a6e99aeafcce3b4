#pragma once

#include "viewers/reader/ReaderThumbOperation.h"

// Reads a thumbnail's PNG file on the load queue. Without a usable file it queues a
// ReaderThumbRender for the same request on the work queue.
class ReaderThumbFetch : public ReaderThumbOperation {
public:
    ReaderThumbFetch(std::shared_ptr<ReaderThumbRequest> request,
                     std::weak_ptr<ReaderThumbCache> cache);
    void main() override;
    std::filesystem::path thumbFileURL() const { return thumbFilePath(); }

private:
    void queueRender(const std::shared_ptr<ReaderThumbCache>& cache);
};
