#pragma once

#include "viewers/reader/Operation.h"
#include "viewers/reader/ReaderThumbImage.h"

#include <filesystem>
#include <memory>
#include <string>

class ReaderThumbCache;
class ReaderThumbRequest;

// Work of the thumbnail pipeline for one document (named by its GUID). The fetch and the render
// derive from it and share what they do for their request: cancelling, delivering, finishing.
class ReaderThumbOperation : public Operation {
public:
    explicit ReaderThumbOperation(std::string guid) : guid_(std::move(guid)) {}
    const std::string& guid() const { return guid_; }

    // Marks the operation cancelled, forgets the request's view (clearing the view's operation
    // when it is this one) and removes the cache's placeholder; an image already stored stays.
    void cancel() override;

    const std::shared_ptr<ReaderThumbRequest>& request() const { return request_; }

protected:
    ReaderThumbOperation(std::shared_ptr<ReaderThumbRequest> request,
                         std::weak_ptr<ReaderThumbCache> cache, std::filesystem::path folder);

    // The thumbnail file: <document folder>/<thumbName>.png; empty without a folder.
    std::filesystem::path thumbFilePath() const;
    // Hands the image to the request's view on the main queue, if the view still waits for it.
    void deliver(const std::shared_ptr<ReaderThumbCache>& cache,
                 const ReaderThumbImagePtr& image) const;
    // Clears the view's operation when it is this one.
    void clearViewOperation();

    std::shared_ptr<ReaderThumbRequest> request_;
    std::weak_ptr<ReaderThumbCache> cache_;
    std::filesystem::path folder_; // the document's thumbnail folder, found when the work was made

private:
    std::string guid_;
};
