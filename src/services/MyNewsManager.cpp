#include "services/MyNewsManager.h"

#include "model/RecordConversion.h"
#include "platform/Log.h"
#include "services/MyApp.h"
#include "services/MyDataManager.h"
#include "store/MyDBManager.h"
#include "store/MyMediaDBManager.h"
#include "store/MyNewsDBManager.h"
#include "sync/MyMediaManager.h"
#include "sync/MyNetworkManager.h"
#include "sync/MyNewsNetworkManager.h"
#include "util/MyUtils.h"

std::optional<MyNews> MyNewsManager::getNews(const std::string& newsId) const {
    MyUtils::logCurrentMethod("MyNewsManager:getNews");
    return MyApp::dbManager()->newsDBManager()->getNewsById(newsId);
}

void MyNewsManager::saveNews(const MyNews& news) {
    MyUtils::logCurrentMethod("MyNewsManager:saveNews");
    // The item's row was refused; its media would be stored under ids no item ever reads.
    if (MyUtils::isBlankId(news.details.newsId)) {
        platform::log("MyNewsManager:saveNews: media of a news item without id not stored");
        return;
    }
    for (const auto& element : news.medias.elements) {
        // An element without an id is refused as a record without one is, with its entry.
        if (!record_conversion::hasId(element.mediaId)) {
            platform::log("MyNewsManager:saveNews: a media element of news " + news.details.newsId +
                          " has no id and is not stored");
            continue;
        }
        checkMedia(element, news.details.newsId);
    }
}

void MyNewsManager::checkMedia(const MyNews_Media& media, const std::string& newsId) {
    MyUtils::logCurrentMethod("MyNewsManager:checkMedia");
    std::string mediaId = MyMediaManager::getMediaIdNews(newsId, std::to_string(media.sequence));
    // Listeners and download completions write the same entry: it is read, compared and
    // written in one hold of the store lock.
    MyApp::dbManager()->mediaDBManager()->updateMedia(mediaId, [&](std::optional<MyMedia>& entry) {
        if (entry) {
            // An unchanged element needs no write.
            if (entry->data_url == media.file_url && entry->thumbnail_url == media.thumbnail_url &&
                entry->media_type == media.file_type &&
                entry->data_size.value_or("") == media.file_size) {
                return false;
            }
            if (entry->data_url != media.file_url) entry->setDataNotValid();
            if (entry->thumbnail_url != media.thumbnail_url) entry->setThumbnailNotValid();
        } else {
            entry.emplace();
            entry->mediaId = mediaId;
            entry->setDataNotValid();
            entry->setThumbnailNotValid();
        }
        entry->media_type = media.file_type;
        entry->data_url = media.file_url;
        entry->thumbnail_url = media.thumbnail_url;
        entry->timestamp_update = media.timestamp_update;
        entry->data_size = media.file_size;
        return true;
    });
}

void MyNewsManager::initialize() {
    MyUtils::logCurrentMethod("MyNewsManager:initialize");
    MyApp::networkManager()->newsNetworkManager()->initialize();
}
