#pragma once

#include "model/MyMedia.h"
#include "platform/GenericError.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The media service: names media entries by id, reads them from the store, and downloads an
// entry's bytes or thumbnail when asked, stores them, marks them valid and announces them.
// Downloads report on the main loop.
class MyMediaManager : public std::enable_shared_from_this<MyMediaManager> {
public:
    using BytesCompletion =
        std::function<void(MyMedia::SharedBytes data, std::optional<platform::GenericError> error)>;
    using ErrorCompletion = std::function<void(std::optional<platform::GenericError> error)>;
    // Percent received, 0 to 100, or nullopt while the length is not known.
    using Progress = std::function<void(std::optional<int> percent)>;

    void initialize() {}

    std::optional<MyMedia> getMedia(const std::string& mediaId) const;

    static std::string getMediaIdEventImageMedium(const std::string& eventId);
    static std::string getMediaIdEventImageMediumLarge(const std::string& eventId);
    static std::string getMediaIdEventImageLarge(const std::string& eventId);
    static std::string getMediaIdNews(const std::string& newsId, const std::string& sequence);
    static std::string getMediaIdNewsThumbnail(const std::string& newsId,
                                               const std::string& sequence);

    bool isAlreadyInDownload(const std::string& mediaId) const;

    // Downloads `url` (every request downloads, also for an id already in download) and hands
    // over the bytes, or the generic error when the download failed or brought no bytes.
    void downloadAndSaveData(const std::string& mediaId, const std::string& url,
                             BytesCompletion completion, Progress progress);

    // Downloads the item's data_url into its data, marks it valid, stores it and posts
    // "EVENT_MEDIA_DATA_DOWNLOADED"; then calls the completion. An empty or "null" address, a
    // failed download, or an entry whose address changed meanwhile answers the generic error
    // and leaves the stored entry as it is.
    void checkAndDownloadMediaOnlyData(const std::shared_ptr<MyMedia>& item,
                                       ErrorCompletion completion, Progress progress);
    // The same with thumbnail_url and thumbnail_data.
    void checkAndDownloadMediaOnlyThumbnail(const std::shared_ptr<MyMedia>& item,
                                            ErrorCompletion completion, Progress progress);

private:
    enum class Part { Data, Thumbnail };
    void checkAndDownload(Part part, const std::shared_ptr<MyMedia>& item,
                          ErrorCompletion completion, Progress progress);

    mutable std::recursive_mutex downloadLock_;
    std::vector<std::string> downloadInProgress_;
};
