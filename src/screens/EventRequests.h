#pragma once

#include "model/MyEvent.h"
#include "model/MyMedia.h"
#include "platform/GenericError.h"

#include <functional>
#include <optional>

// What the event screens ask of an event beyond its fields: whether its last-minute
// subscription is open, and its medium-large picture.
namespace event_requests {

using PictureCompletion =
    std::function<void(MyMedia::SharedBytes bytes, std::optional<platform::GenericError> error)>;

// Not started, and listed in the constant "EVENT_RES_LAST_MINUTE".
bool isLastMinuteSubscriptionActive(const MyEvent& event);

// The stored bytes at once when they are valid; the generic error of code 0 at once when the
// event has no such address or no media entry; otherwise after a download (on the main queue),
// which then posts "EVENT_EVENTS_MEDIA_UPDATED" with the event id.
void getImageMediumLarge(const MyEvent& event, PictureCompletion completion);

} // namespace event_requests
