#pragma once

#include "platform/pdf/Geometry.h"
#include "viewers/reader/ReaderThumbOperation.h"

// Draws a thumbnail on the work queue, keeps it in the memory cache, delivers it and writes it
// as a PNG file for the next opening.
class ReaderThumbRender : public ReaderThumbOperation {
public:
    ReaderThumbRender(std::shared_ptr<ReaderThumbRequest> request,
                      std::weak_ptr<ReaderThumbCache> cache);
    ReaderThumbRender(std::shared_ptr<ReaderThumbRequest> request,
                      std::weak_ptr<ReaderThumbCache> cache, std::filesystem::path folder);
    void main() override;
    // Creates the document's folder (not its parents; failure ignored) and answers the file.
    std::filesystem::path thumbFileURL() const;

    // The thumbnail's size in points for a page of `pageSize` (already turned by its rotation)
    // fitted into `target`: each side truncated and made even.
    static platform::pdf::Size thumbnailSize(platform::pdf::Size pageSize,
                                             platform::pdf::Size target);

private:
    void fail(const std::shared_ptr<ReaderThumbCache>& cache);
};
