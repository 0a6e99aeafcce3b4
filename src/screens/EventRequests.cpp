/*
 * Answers two questions about an event from the shared data manager: whether its last-minute
 * subscription is open, read from a comma-separated constant, and what its medium-large picture
 * is, taken from the media manager's stored entry or from a download. When the data manager or the
 * sub-manager it needs is absent, the answer falls back to "not open" or to the generic error of
 * code 0.
 */
#include "screens/EventRequests.h"

#include "model/RecordConversion.h"
#include "platform/Platform.h"
#include "services/MyApp.h"
#include "services/MyConstantsManager.h"
#include "services/MyDataManager.h"
#include "sync/MyMediaManager.h"
#include "util/MyUtils.h"

namespace event_requests {

// A started event is never open, whatever the constant lists, and an empty constant lists no
// event. For example, the value "12,34" and the event id "34" give true.
bool isLastMinuteSubscriptionActive(const MyEvent& event) {
    if (event.isEventAlreadyStarted()) return false;
    auto data = MyApp::dataManager();
    auto constants = data ? data->constantsManager() : nullptr;
    if (!constants) return false;
    auto constant = constants->getConstant("EVENT_RES_LAST_MINUTE");
    if (!constant || MyUtils::isStringEmptyOrNull(constant->details.value)) return false;
    for (const auto& id : record_conversion::splitAtCommas(constant->details.value))
        if (id == event.details.eventId) return true;
    return false;
}

void getImageMediumLarge(const MyEvent& event, PictureCompletion completion) {
    MyUtils::logCurrentMethod("MyEvent_Images:getImageMediumLarge:");
    const std::string eventId = event.details.eventId;
    auto data = MyApp::dataManager();
    auto media = data ? data->mediaManager() : nullptr;
    std::optional<MyMedia> entry;
    if (media) entry = media->getMedia(MyMediaManager::getMediaIdEventImageMediumLarge(eventId));
    // Both checks come before any download: an event with no medium-large address, or with no
    // media entry, fails at once.
    if (MyUtils::isStringEmptyOrNull(event.images.medium_large) || !entry) {
        if (completion) completion(nullptr, MyUtils::createGenericErrorWithCode(0));
        return;
    }
    if (entry->isDataValid()) {
        if (completion) completion(entry->data, std::nullopt);
        return;
    }
    // The entry is moved into a shared pointer so that the download callback can read the bytes it
    // fills in after this function has returned.
    auto item = std::make_shared<MyMedia>(std::move(*entry));
    media->checkAndDownloadMediaOnlyData(
        item,
        [item, eventId, completion](std::optional<platform::GenericError> error) {
            if (error || !item->isDataValid()) {
                if (completion) completion(nullptr, MyUtils::createGenericErrorWithCode(0));
                return;
            }
            if (completion) completion(item->data, std::nullopt);
            // The notice follows the completion and is posted only on success, so other screens
            // that show this event can refresh their picture.
            platform::current().notifications->post("EVENT_EVENTS_MEDIA_UPDATED",
                                                    platform::Json{{"EVENT_EVENTS_ID", eventId}});
        },
        [](std::optional<int>) {});
}

} // namespace event_requests
