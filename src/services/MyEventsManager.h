#pragma once

#include "model/MyEvent.h"
#include "platform/GenericError.h"
#include "sync/MyEventsNetworkManager.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

// Reads events from the store, answers the archive by year, the last-minute offers, and records
// the picture entries of synchronised events.
class MyEventsManager : public std::enable_shared_from_this<MyEventsManager> {
public:
    using YearCompletion = std::function<void(std::optional<std::vector<MyEvent>> events,
                                              std::optional<platform::GenericError> error)>;

    std::optional<MyEvent> getEvent(const std::string& eventId) const;
    // The event without its description, and the description alone (on any thread): a screen
    // opens at once and reads a long description after.
    std::optional<MyEvent> getEventWithoutContent(const std::string& eventId) const;
    // At most `atMost` bytes of the description (see MyEventsDBManager::getEventContentById).
    std::optional<std::string> getEventContent(const std::string& eventId,
                                               std::size_t atMost = std::string::npos) const;
    // Events that start or end from the start of today, status "publish" or "future".
    std::vector<MyEvent> getAllEventsAvailable() const;
    // The same events in the form a list shows (MyEventsDBManager::listedEventFromRow), shared;
    // safe on the background queue. A stop asked for ends the read early, with no events.
    MyEventList getListedEventsAvailable(std::stop_token stop = {}) const;
    // The same when at most `atMost` rows match; none when more do.
    std::optional<MyEventList> getListedEventsAvailable(std::size_t atMost) const;
    // The same for one kind: the events whose kind holds `eventTypeId`, read as such.
    MyEventList getListedEventsAvailableOfKind(const std::string& eventTypeId,
                                               std::stop_token stop = {}) const;
    std::optional<MyEventList> getListedEventsAvailableOfKind(const std::string& eventTypeId,
                                                              std::size_t atMost) const;
    // The first `count` of them in the list's order (by start date), read as such; none when
    // they cannot be told without the whole read.
    std::optional<MyEventList> getListedEventsAvailableOfKindFirst(const std::string& eventTypeId,
                                                                   std::size_t count) const;
    // Whether the year's past events are in the store: getAllEventsByYear answers from it.
    bool isYearStored(int year);
    // The stored events of the year that are over, in list form, as getListedEventsAvailable
    // reads them.
    MyEventList getListedEventsByYear(int year, std::stop_token stop = {}) const;
    std::optional<MyEventList> getListedEventsByYear(int year, std::size_t atMost) const;
    // The first `count` of them of one kind (all kinds for an empty id) in the lists' order,
    // read as such; none when they cannot be told without the whole read.
    std::optional<MyEventList> getListedEventsByYearFirst(int year, const std::string& eventTypeId,
                                                          std::size_t count) const;
    // The year's events that are over, from the store. The first request for a year reads that
    // year once from the cloud; a failed or empty read answers an error with code 0 and leaves
    // the year unread. The year counts as read once its rows are in the store file, so a read
    // whose rows never got there is made again. The completion may be empty.
    void getAllEventsByYear(int year, YearCompletion completion);
    // The first read of a year from the cloud for a screen that shows the year while it is
    // stored: `firstStored` once the store holds the first `count` courses of the kind (all
    // kinds for an empty id) that the year's list shows, or the whole year; then `done` with
    // true once the whole year is stored, or with false when the read failed or was cut short
    // (the year is left unread). Both come on the background queue, or on the thread that
    // delivers a failed read. A year found empty is done without `firstStored`, and is asked
    // for again next time.
    void readYear(int year, const std::string& eventTypeId, std::size_t count,
                  std::function<void()> firstStored, std::function<void(bool)> done);
    // The events listed in "EVENT_RES_LAST_MINUTE" that are stored and not started, in the
    // constant's order.
    std::vector<MyEvent> getLastMinuteSubscripitionEventRES() const;

    // Records the medium, medium-large and large pictures as media entries; none for an event
    // without id, whose row is refused.
    void saveEvent(const MyEvent& event);
    // Creates or updates one picture entry; a new entry, or a changed address, marks its bytes
    // not valid.
    void checkMediaEvent(const MyEvent& event, const std::string& mediaId, const std::string& url);

    void initialize();

private:
    std::vector<MyEvent> storedYear(int year) const;
    // Reads the year from the cloud and, when it found courses, marks it read once their rows
    // are in the store file; `done` tells whether the read went through.
    void readFromCloud(int year, MyEventsNetworkManager::FirstStored first,
                       std::function<void(bool)> done);

    // Guards the year flags while the archive tests and answers (re-entrant: a completion may
    // ask again).
    std::recursive_mutex eventsCacheSynch_;
};
