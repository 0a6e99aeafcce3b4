/*
 * Answers the image and media requests of events and news media elements, and whether an event is
 * open to last-minute subscription. Each image request looks up the media entry under an id built
 * by MyMediaManager from the record's id. Valid stored bytes go back at once, a missing address or
 * entry fails at once with the generic error of code 0, and otherwise the media manager downloads
 * into a shared copy of the entry. Only a successful download posts an update notification, after
 * the completion has run. The managers are fetched from MyApp on each call, so a missing one reads
 * as no entry.
 */
#include "services/MyRecordRequests.h"

#include "model/RecordConversion.h"
#include "platform/Platform.h"
#include "platform/pdf/PictureDecoder.h"
#include "services/MyApp.h"
#include "services/MyConstantsManager.h"
#include "services/MyDataManager.h"
#include "sync/MyMediaManager.h"
#include "util/MyUtils.h"

#include <algorithm>
#include <string_view>

namespace event_requests {
namespace {

// Null when the app has no data manager yet; callers then treat every entry as absent.
std::shared_ptr<MyMediaManager> mediaManager() {
    auto data = MyApp::dataManager();
    return data ? data->mediaManager() : nullptr;
}

std::optional<MyMedia> storedMedia(const std::string& mediaId) {
    auto media = mediaManager();
    if (!media) return std::nullopt;
    return media->getMedia(mediaId);
}

// Null or empty bytes give no picture without calling the decoder; a failed decode also gives none
// rather than an error.
std::optional<platform::Image> decodePicture(const MyMedia::SharedBytes& bytes) {
    if (!bytes || bytes->empty()) return std::nullopt;
    auto decoded = platform::pdf::PictureDecoder::decode(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    if (!decoded) return std::nullopt;
    return std::move(decoded).value();
}

// The bytes of a stored entry: at once when valid, the generic error at once without an address
// or an entry, otherwise after a download, which then posts the given notification.
void requestData(const std::string& address, const std::string& mediaId,
                 PictureCompletion completion, std::string notification, platform::Json userInfo) {
    auto media = mediaManager();
    std::optional<MyMedia> entry;
    if (media) entry = media->getMedia(mediaId);
    // The address is checked first, so an entry holding valid bytes still fails when the address
    // is empty.
    if (MyUtils::isStringEmptyOrNull(address) || !entry) {
        if (completion) completion(nullptr, MyUtils::createGenericErrorWithCode(0));
        return;
    }
    if (entry->isDataValid()) {
        if (completion) completion(entry->data, std::nullopt);
        return;
    }
    // Moved into a shared copy so the download fills the very object the callback reads
    // afterwards; the last argument below takes progress values and ignores them.
    auto item = std::make_shared<MyMedia>(std::move(*entry));
    media->checkAndDownloadMediaOnlyData(
        item,
        [item, completion, notification = std::move(notification),
         userInfo = std::move(userInfo)](std::optional<platform::GenericError> error) {
            // A reported error and bytes still invalid after the download end alike in the generic
            // error, with no notification.
            if (error || !item->isDataValid()) {
                if (completion) completion(nullptr, MyUtils::createGenericErrorWithCode(0));
                return;
            }
            if (completion) completion(item->data, std::nullopt);
            // Posted after the completion runs, so listeners hear of the update only once the
            // caller has its bytes.
            platform::current().notifications->post(notification, userInfo);
        },
        [](std::optional<int>) {});
}

} // namespace

// Reads the constant on every call; for many events, read lastMinuteEventIds once and use the
// two-argument form.
bool isLastMinuteSubscriptionActive(const MyEvent& event) {
    return isLastMinuteSubscriptionActive(event, lastMinuteEventIds());
}

std::vector<std::string> lastMinuteEventIds() {
    auto data = MyApp::dataManager();
    auto constants = data ? data->constantsManager() : nullptr;
    if (!constants) return {};
    auto constant = constants->getConstant("EVENT_RES_LAST_MINUTE");
    // A missing constant or an empty value gives no ids, so no event counts as last-minute.
    if (!constant || MyUtils::isStringEmptyOrNull(constant->details.value)) return {};
    return record_conversion::splitAtCommas(constant->details.value);
}

bool isLastMinuteSubscriptionActive(const MyEvent& event,
                                    const std::vector<std::string>& lastMinuteIds) {
    // A started event is never active, whatever the list holds. Example: with ids {"e1","e7"}, an
    // unstarted event "e7" is active and the same event once started is not.
    if (event.isEventAlreadyStarted()) return false;
    // Ids match only as whole, exact strings.
    return std::find(lastMinuteIds.begin(), lastMinuteIds.end(), event.details.eventId) !=
           lastMinuteIds.end();
}

void getImageMedium(const MyEvent& event, PictureCompletion completion) {
    MyUtils::logCurrentMethod("MyEvent_Images:getImageMedium:");
    const std::string& eventId = event.details.eventId;
    getImage(eventId, event.images.medium, MyMediaManager::getMediaIdEventImageMedium(eventId),
             std::move(completion));
}

void getImageLarge(const MyEvent& event, PictureCompletion completion) {
    MyUtils::logCurrentMethod("MyEvent_Images:getImageLarge:");
    const std::string& eventId = event.details.eventId;
    getImage(eventId, event.images.large, MyMediaManager::getMediaIdEventImageLarge(eventId),
             std::move(completion));
}

void getImageMediumLarge(const MyEvent& event, PictureCompletion completion) {
    MyUtils::logCurrentMethod("MyEvent_Images:getImageMediumLarge:");
    const std::string& eventId = event.details.eventId;
    getImage(eventId, event.images.medium_large,
             MyMediaManager::getMediaIdEventImageMediumLarge(eventId), std::move(completion));
}

void getImage(const std::string& eventId, const std::string& address, const std::string& mediaId,
              PictureCompletion completion) {
    // The notification carries the event id under "EVENT_EVENTS_ID", so listeners can tell which
    // event's image arrived.
    requestData(address, mediaId, std::move(completion), "EVENT_EVENTS_MEDIA_UPDATED",
                platform::Json{{"EVENT_EVENTS_ID", eventId}});
}

std::optional<MyMedia> getMediaMedium(const std::string& eventId) {
    MyUtils::logCurrentMethod("MyEvent_Images:getMediaMedium");
    // Looks only in the store, starting no download; none when the media manager is absent.
    return storedMedia(MyMediaManager::getMediaIdEventImageMedium(eventId));
}

std::optional<MyMedia> getMediaMediumLarge(const std::string& eventId) {
    MyUtils::logCurrentMethod("MyEvent_Images:getMediaMediumLarge");
    return storedMedia(MyMediaManager::getMediaIdEventImageMediumLarge(eventId));
}

std::optional<MyMedia> getMediaLarge(const std::string& eventId) {
    MyUtils::logCurrentMethod("MyEvent_Images:getMediaLarge");
    return storedMedia(MyMediaManager::getMediaIdEventImageLarge(eventId));
}

void getData(const MyNews_Media& element, const std::string& newsId, PictureCompletion completion) {
    MyUtils::logCurrentMethod("MyNews_Media:getDataForPost");
    // The storage key is built from the news id and the sequence as decimal text (sequence 2 gives
    // "2"); the notification instead carries the element's own media id.
    requestData(element.file_url,
                MyMediaManager::getMediaIdNews(newsId, std::to_string(element.sequence)),
                std::move(completion), "EVENT_NEWS_UPDATED_MAIN_MEDIA",
                platform::Json{{"EVENT_USERINFO_MEDIA_ID", element.mediaId}});
}

void getThumbnail(const MyNews_Media& element, const std::string& newsId,
                  ThumbnailCompletion completion) {
    MyUtils::logCurrentMethod("MyNews_Media:getThumbnailForPost");
    auto media = mediaManager();
    std::optional<MyMedia> entry;
    if (media)
        entry = media->getMedia(
            MyMediaManager::getMediaIdNewsThumbnail(newsId, std::to_string(element.sequence)));
    // Same checks as requestData: a missing thumbnail address or entry fails at once with the
    // generic error and no picture.
    if (MyUtils::isStringEmptyOrNull(element.thumbnail_url) || !entry) {
        if (completion) completion(nullptr, std::nullopt, MyUtils::createGenericErrorWithCode(0));
        return;
    }
    if (entry->isThumbnailValid()) {
        if (completion)
            completion(entry->thumbnail_data, decodePicture(entry->thumbnail_data), std::nullopt);
        return;
    }
    auto item = std::make_shared<MyMedia>(std::move(*entry));
    media->checkAndDownloadMediaOnlyThumbnail(
        item,
        [item, elementMediaId = element.mediaId,
         completion](std::optional<platform::GenericError> error) {
            if (error || !item->isThumbnailValid()) {
                if (completion)
                    completion(nullptr, std::nullopt, MyUtils::createGenericErrorWithCode(0));
                return;
            }
            if (completion)
                completion(item->thumbnail_data, decodePicture(item->thumbnail_data), std::nullopt);
            platform::current().notifications->post(
                "EVENT_NEWS_UPDATED_MAIN_MEDIA",
                platform::Json{{"EVENT_USERINFO_MEDIA_ID", elementMediaId}});
        },
        [](std::optional<int>) {});
}

} // namespace event_requests
