/*
 * Builds media ids from event and news ids, reads entries from the media store, and downloads an
 * entry's bytes or thumbnail. checkAndDownload is the shared path of both public download calls.
 * It checks the item, then goes through downloadAndSaveData, which keeps the id in
 * downloadInProgress_ while the download runs. It then writes the bytes into the store under the
 * store lock, marks the part valid on both the stored entry and the item, and posts
 * EVENT_MEDIA_DATA_DOWNLOADED. Every path calls the completion when one is given.
 */
#include "sync/MyMediaManager.h"

#include "platform/Log.h"
#include "platform/Platform.h"
#include "services/MyApp.h"
#include "store/MyDBManager.h"
#include "store/MyMediaDBManager.h"
#include "store/StoreLock.h"
#include "sync/MyNetworkManager.h"
#include "util/MyUtils.h"

#include <algorithm>

std::optional<MyMedia> MyMediaManager::getMedia(const std::string& mediaId) const {
    return MyApp::dbManager()->mediaDBManager()->getMediaById(mediaId);
}

// Ids are plain concatenations: event "42" gives "event_42_image_medium", and the three event
// sizes differ only in their suffix.
std::string MyMediaManager::getMediaIdEventImageMedium(const std::string& eventId) {
    return "event_" + eventId + "_image_medium";
}

std::string MyMediaManager::getMediaIdEventImageMediumLarge(const std::string& eventId) {
    return "event_" + eventId + "_image_medium_large";
}

std::string MyMediaManager::getMediaIdEventImageLarge(const std::string& eventId) {
    return "event_" + eventId + "_image_large";
}

// For news "7" and sequence "2" this gives "news_7_image_2"; the thumbnail form gives
// "news_7_image_thumb_2".
std::string MyMediaManager::getMediaIdNews(const std::string& newsId, const std::string& sequence) {
    return "news_" + newsId + "_image_" + sequence;
}

std::string MyMediaManager::getMediaIdNewsThumbnail(const std::string& newsId,
                                                    const std::string& sequence) {
    return "news_" + newsId + "_image_thumb_" + sequence;
}

bool MyMediaManager::isAlreadyInDownload(const std::string& mediaId) const {
    MyUtils::logCurrentMethod("MyMedia_Manager:isAlreadyInDownload");
    // The mutex is recursive, so downloadAndSaveData can call this while it already holds the
    // lock.
    std::lock_guard lock(downloadLock_);
    return std::find(downloadInProgress_.begin(), downloadInProgress_.end(), mediaId) !=
           downloadInProgress_.end();
}

void MyMediaManager::downloadAndSaveData(const std::string& mediaId, const std::string& url,
                                         BytesCompletion completion, Progress progress) {
    MyUtils::logCurrentMethod("MyMedia_Manager:downloadAndSaveData");
    {
        std::lock_guard lock(downloadLock_);
        // The check and the insert happen under one hold of the lock, so an id appears at most
        // once even when two requests start together; the download itself goes ahead either way.
        if (!isAlreadyInDownload(mediaId)) downloadInProgress_.push_back(mediaId);
    }
    // shared_from_this needs the manager to be owned by a shared_ptr, and the capture keeps it
    // alive until the answer arrives.
    MyApp::networkManager()->downloadDataFromUrl(
        url,
        [self = shared_from_this(), mediaId,
         completion = std::move(completion)](std::optional<MyNetworkManager::Bytes> bytes,
                                             std::optional<platform::GenericError> error) {
            // An empty body is no picture: it must not be stored as valid bytes.
            if (error || !bytes || bytes->empty()) {
                if (completion) completion(nullptr, MyUtils::createGenericErrorWithCode(0));
            } else if (completion) {
                auto data = std::make_shared<const MyMedia::Bytes>(std::move(*bytes));
                completion(std::move(data), std::nullopt);
            }
            // The id leaves the list only after the completion has run, so during the completion
            // the id still counts as in download.
            std::lock_guard lock(self->downloadLock_);
            std::erase(self->downloadInProgress_, mediaId);
        },
        [progress = std::move(progress)](std::optional<int> percent) {
            if (progress) progress(percent);
        });
}

void MyMediaManager::checkAndDownloadMediaOnlyData(const std::shared_ptr<MyMedia>& item,
                                                   ErrorCompletion completion, Progress progress) {
    MyUtils::logCurrentMethod("MyMedia_Manager:checkAndDownloadMediaOnlyData");
    checkAndDownload(Part::Data, item, std::move(completion), std::move(progress));
}

void MyMediaManager::checkAndDownloadMediaOnlyThumbnail(const std::shared_ptr<MyMedia>& item,
                                                        ErrorCompletion completion,
                                                        Progress progress) {
    MyUtils::logCurrentMethod("MyMediaManager:checkAndDownloadMediaOnlyThumbnail");
    checkAndDownload(Part::Thumbnail, item, std::move(completion), std::move(progress));
}

void MyMediaManager::checkAndDownload(Part part, const std::shared_ptr<MyMedia>& item,
                                      ErrorCompletion completion, Progress progress) {
    const bool data = part == Part::Data;
    std::optional<std::string> url;
    // A missing item leaves url empty, so it gets the generic error as well.
    if (item) url = data ? item->data_url : item->thumbnail_url;
    // A request that cannot download still gets its answer.
    if (!item || !item->mediaId || MyUtils::isStringEmptyOrNull(url)) {
        if (completion) completion(MyUtils::createGenericErrorWithCode(0));
        return;
    }
    const std::string mediaId = *item->mediaId;
    downloadAndSaveData(
        mediaId, *url,
        [item, data, mediaId, url = *url, completion = std::move(completion)](
            MyMedia::SharedBytes bytes, std::optional<platform::GenericError> error) {
            if (error || !bytes) {
                if (completion) completion(MyUtils::createGenericErrorWithCode(0));
                return;
            }
            bool stored = false;
            {
                auto mediaStore = MyApp::dbManager()->mediaDBManager();
                // The listeners may have changed the entry's address while the download ran:
                // re-read it in the same hold of the store lock as the write, and store the
                // bytes only for the address they came from.
                store::StoreLock hold;
                // Example: a download of address A began, then a listener stored B for the entry;
                // storedUrl is B, not A, so nothing is written. When the store has no entry, the
                // item's own address is compared, so the bytes are written with the item as the
                // base.
                auto entry = mediaStore->getMediaById(mediaId);
                auto storedUrl = entry ? (data ? entry->data_url : entry->thumbnail_url)
                                       : std::optional<std::string>(url);
                if (storedUrl == url) {
                    // The stored entry is the base when there is one, so fields the listeners
                    // changed meanwhile are kept; only the downloaded part and its validity
                    // change.
                    MyMedia toStore = entry ? *entry : *item;
                    if (data) {
                        toStore.data = bytes;
                        toStore.setDataValid();
                    } else {
                        toStore.thumbnail_data = bytes;
                        toStore.setThumbnailValid();
                    }
                    mediaStore->insertUpdateMedia(toStore);
                    stored = true;
                }
            }
            // The item receives the bytes even when they were not stored, but it is marked valid
            // only after a successful store.
            if (data) {
                item->data = bytes;
            } else {
                item->thumbnail_data = bytes;
            }
            if (!stored) {
                platform::log("MyMediaManager: address of " + mediaId +
                              " changed during its download; bytes not kept");
                if (completion) completion(MyUtils::createGenericErrorWithCode(0));
                return;
            }
            if (data) {
                item->setDataValid();
            } else {
                item->setThumbnailValid();
            }
            // Posted only after the store write, so whoever reads the entry by this id finds the
            // new bytes.
            platform::current().notifications->post(
                "EVENT_MEDIA_DATA_DOWNLOADED",
                platform::Json{{"EVENT_USERINFO_MEDIA_ID", mediaId}});
            if (completion) completion(std::nullopt);
        },
        std::move(progress));
}
