#pragma once

#include "model/MyEvent.h"
#include "model/MyMedia.h"
#include "model/MyNews_Media.h"
#include "platform/GenericError.h"
#include "platform/Image.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// What records ask of the services beyond their own fields. The records sit below the services,
// so these requests live here as functions taking the record.
namespace event_requests {

using PictureCompletion =
    std::function<void(MyMedia::SharedBytes bytes, std::optional<platform::GenericError> error)>;

// Not started, and listed in the constant "EVENT_RES_LAST_MINUTE".
bool isLastMinuteSubscriptionActive(const MyEvent& event);
// The ids the constant lists, read once for many events; the same answer with them given.
std::vector<std::string> lastMinuteEventIds();
bool isLastMinuteSubscriptionActive(const MyEvent& event,
                                    const std::vector<std::string>& lastMinuteIds);

// The stored bytes at once when they are valid; the generic error of code 0 at once when the
// event has no such address or no media entry; otherwise after a download (on the main queue),
// which then posts "EVENT_EVENTS_MEDIA_UPDATED" with the event id.
void getImageMediumLarge(const MyEvent& event, PictureCompletion completion);
void getImageMedium(const MyEvent& event, PictureCompletion completion);
void getImageLarge(const MyEvent& event, PictureCompletion completion);

// The step shared by the three: `address` is the event's address of the size asked for.
void getImage(const std::string& eventId, const std::string& address, const std::string& mediaId,
              PictureCompletion completion);

// The stored media entry of that size, or none.
std::optional<MyMedia> getMediaMedium(const std::string& eventId);
std::optional<MyMedia> getMediaMediumLarge(const std::string& eventId);
std::optional<MyMedia> getMediaLarge(const std::string& eventId);

// A news media element's file bytes; after a download posts "EVENT_NEWS_UPDATED_MAIN_MEDIA"
// with the element's own media id.
void getData(const MyNews_Media& element, const std::string& newsId, PictureCompletion completion);

// The thumbnail's bytes and, when they are a PNG or JPEG picture, the decoded picture (null when
// they do not decode: no error then).
using ThumbnailCompletion =
    std::function<void(MyMedia::SharedBytes bytes, std::optional<platform::Image> picture,
                       std::optional<platform::GenericError> error)>;
void getThumbnail(const MyNews_Media& element, const std::string& newsId,
                  ThumbnailCompletion completion);

} // namespace event_requests
