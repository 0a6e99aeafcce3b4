/*
 * Gives the app its events: single events, full lists and shared listed lists come straight from
 * the store's events database manager, while whole years are read from the cloud once and then
 * answered from the store. A year counts as stored once the event constants mark it downloaded.
 * readFromCloud queues that mark so it is set only when the read's rows are committed to the store
 * generation taken before the read. eventsCacheSynch_ guards both the check and the marking.
 * saveEvent records each event's three picture sizes as image media entries keyed by the event id.
 */
#include "services/MyEventsManager.h"

#include "model/RecordConversion.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "services/MyApp.h"
#include "services/MyConstantsManager.h"
#include "services/MyDataManager.h"
#include "services/MyEventConstantsManager.h"
#include "store/MyCoreDataManager.h"
#include "store/MyDBManager.h"
#include "store/MyEventsDBManager.h"
#include "store/MyMediaDBManager.h"
#include "store/StoreLock.h"
#include "sync/MyEventsNetworkManager.h"
#include "sync/MyMediaManager.h"
#include "sync/MyNetworkManager.h"
#include "util/MyUtils.h"

std::optional<MyEvent> MyEventsManager::getEvent(const std::string& eventId) const {
    MyUtils::logCurrentMethod("MyEventsManager:getEvent");
    return MyApp::dbManager()->eventsDBManager()->getEventById(eventId);
}

std::optional<MyEvent> MyEventsManager::getEventWithoutContent(const std::string& eventId) const {
    MyUtils::logCurrentMethod("MyEventsManager:getEventWithoutContent");
    return MyApp::dbManager()->eventsDBManager()->getEventByIdWithoutContent(eventId);
}

// Unlike the other readers, this one checks for a missing database manager and answers none in
// that case; atMost is passed on to the store unchanged.
std::optional<std::string> MyEventsManager::getEventContent(const std::string& eventId,
                                                            std::size_t atMost) const {
    MyUtils::logCurrentMethod("MyEventsManager:getEventContent");
    auto db = MyApp::dbManager();
    if (!db) return std::nullopt;
    return db->eventsDBManager()->getEventContentById(eventId, atMost);
}

std::vector<MyEvent> MyEventsManager::getAllEventsAvailable() const {
    MyUtils::logCurrentMethod("MyEventsManager:getAllEventsAvailable");
    return MyApp::dbManager()->eventsDBManager()->getAllEventsAvailable();
}

// The stop-token overloads hand the token to the store so a long read can be cancelled, and they
// return a list directly; the atMost overloads return the store's optional list.
MyEventList MyEventsManager::getListedEventsAvailable(std::stop_token stop) const {
    MyUtils::logCurrentMethod("MyEventsManager:getListedEventsAvailable");
    return MyApp::dbManager()->eventsDBManager()->getListedEventsAvailable(std::move(stop));
}

std::optional<MyEventList> MyEventsManager::getListedEventsAvailable(std::size_t atMost) const {
    MyUtils::logCurrentMethod("MyEventsManager:getListedEventsAvailable");
    return MyApp::dbManager()->eventsDBManager()->getListedEventsAvailable(atMost);
}

MyEventList MyEventsManager::getListedEventsAvailableOfKind(const std::string& eventTypeId,
                                                            std::stop_token stop) const {
    MyUtils::logCurrentMethod("MyEventsManager:getListedEventsAvailableOfKind");
    return MyApp::dbManager()->eventsDBManager()->getListedEventsAvailableOfKind(eventTypeId,
                                                                                 std::move(stop));
}

std::optional<MyEventList>
MyEventsManager::getListedEventsAvailableOfKind(const std::string& eventTypeId,
                                                std::size_t atMost) const {
    MyUtils::logCurrentMethod("MyEventsManager:getListedEventsAvailableOfKind");
    return MyApp::dbManager()->eventsDBManager()->getListedEventsAvailableOfKind(eventTypeId,
                                                                                 atMost);
}

std::optional<MyEventList>
MyEventsManager::getListedEventsAvailableOfKindFirst(const std::string& eventTypeId,
                                                     std::size_t count) const {
    MyUtils::logCurrentMethod("MyEventsManager:getListedEventsAvailableOfKindFirst");
    return MyApp::dbManager()->eventsDBManager()->getListedEventsAvailableOfKindFirst(eventTypeId,
                                                                                      count);
}

// Takes eventsCacheSynch_ so the check never interleaves with readFromCloud's marking of a year.
bool MyEventsManager::isYearStored(int year) {
    std::lock_guard lock(eventsCacheSynch_);
    return MyEventConstantsManager::isDownloadedByYear(year);
}

MyEventList MyEventsManager::getListedEventsByYear(int year, std::stop_token stop) const {
    MyUtils::logCurrentMethod("MyEventsManager:getListedEventsByYear");
    return MyApp::dbManager()->eventsDBManager()->getListedEventsByYear(year, std::move(stop));
}

std::optional<MyEventList> MyEventsManager::getListedEventsByYear(int year,
                                                                  std::size_t atMost) const {
    MyUtils::logCurrentMethod("MyEventsManager:getListedEventsByYear");
    return MyApp::dbManager()->eventsDBManager()->getListedEventsByYear(year, atMost);
}

// Reads the whole year from the store without taking the lock or logging; every answer that
// getAllEventsByYear gives comes from here.
std::vector<MyEvent> MyEventsManager::storedYear(int year) const {
    return MyApp::dbManager()->eventsDBManager()->getAllEventsByYear(year);
}

std::optional<MyEventList>
MyEventsManager::getListedEventsByYearFirst(int year, const std::string& eventTypeId,
                                            std::size_t count) const {
    MyUtils::logCurrentMethod("MyEventsManager:getListedEventsByYearFirst");
    return MyApp::dbManager()->eventsDBManager()->getListedEventsByYearFirst(year, eventTypeId,
                                                                             count);
}

// Answers from the store when the year is already marked; otherwise it reads the year from the
// cloud first. Each call of completion sets exactly one of list and error, and an empty completion
// is allowed.
void MyEventsManager::getAllEventsByYear(int year, YearCompletion completion) {
    MyUtils::logCurrentMethod("MyEventsManager:getAllEventsByYear");
    {
        // The scope ends before readFromCloud is called, because that method's callback takes the
        // same lock.
        std::lock_guard lock(eventsCacheSynch_);
        if (MyEventConstantsManager::isDownloadedByYear(year)) {
            if (completion) completion(storedYear(year), std::nullopt);
            return;
        }
    }
    // shared_from_this keeps the manager alive until the cloud answers, so the manager must
    // already be owned by a shared_ptr when this runs.
    readFromCloud(year, {}, [self = shared_from_this(), year, completion](bool ok) {
        if (!completion) return;
        // The answer always comes from the store, not from the list the read returned; an
        // empty year is answered too, but asked again next time.
        if (ok)
            completion(self->storedYear(year), std::nullopt);
        else
            completion(std::nullopt, MyUtils::createGenericErrorWithCode(0));
    });
}

// Reads a year from the cloud with a FirstStored that carries a test for the courses the list
// shows, the count, and firstStored as its callback; done receives whether the read succeeded.
void MyEventsManager::readYear(int year, const std::string& eventTypeId, std::size_t count,
                               std::function<void()> firstStored, std::function<void(bool)> done) {
    MyUtils::logCurrentMethod("MyEventsManager:readYear");
    MyEventsNetworkManager::FirstStored first;
    // The courses the year's list shows, as its read and its kind selection pick them.
    first.shows = [eventTypeId, now = platform::current().clock->now()](const MyEvent& event) {
        return MyEventsDBManager::isListedStatus(event.details.status) &&
               MyEventsDBManager::isOver(event, now) &&
               event.customFields.event_type.find(eventTypeId) != std::string::npos;
    };
    first.count = count;
    first.then = std::move(firstStored);
    readFromCloud(year, std::move(first), [done = std::move(done)](bool ok) {
        if (done) done(ok);
    });
}

void MyEventsManager::readFromCloud(int year, MyEventsNetworkManager::FirstStored first,
                                    std::function<void(bool)> done) {
    // A store replaced while the year is read has lost what the read stored.
    const auto generation = MyApp::coreDataManager()->storeGeneration();
    MyApp::networkManager()->eventsNetworkManager()->getEvents_ByYear(
        year,
        [self = shared_from_this(), year, done = std::move(done), generation](
            std::optional<std::vector<MyEvent>> read, std::optional<platform::GenericError> error) {
            // A failed read leaves the year unmarked, so the next request asks the cloud again.
            if (error) {
                done(false);
                return;
            }
            // A missing list without an error does not stop here; it goes on to mark the year just
            // as a full list does.
            if (read && read->empty()) {
                // Nothing in the cloud for that year: answered, but asked again next time.
                done(true);
                return;
            }
            {
                // The events lock and the store lock are both held while the marking is queued, so
                // isYearStored and getAllEventsByYear never see a half-done step.
                std::lock_guard lock(self->eventsCacheSynch_);
                store::StoreLock storeLock;
                // A year marked read is never asked of the cloud again: marked only once its
                // rows are in the file.
                MyApp::coreDataManager()->whenCommitted(generation, [year] {
                    MyEventConstantsManager::setDownloadedEventByYear(year);
                });
            }
            // done(true) is called right after the mark is queued, which may come before the mark
            // is actually set.
            done(true);
        },
        std::move(first));
}

// Reads the comma-separated event ids held in the constant EVENT_RES_LAST_MINUTE and keeps, in
// that order, each event the store holds that has not started yet. Example: "a,b,c" with b unknown
// and c already started gives [a]. A missing or empty constant gives an empty list.
std::vector<MyEvent> MyEventsManager::getLastMinuteSubscripitionEventRES() const {
    std::vector<MyEvent> offers;
    auto constant = MyApp::dataManager()->constantsManager()->getConstant("EVENT_RES_LAST_MINUTE");
    if (!constant || MyUtils::isStringEmptyOrNull(constant->details.value)) return offers;
    for (const auto& id : record_conversion::splitAtCommas(constant->details.value)) {
        auto event = getEvent(id);
        if (event && !event->isEventAlreadyStarted()) offers.push_back(std::move(*event));
    }
    return offers;
}

void MyEventsManager::saveEvent(const MyEvent& event) {
    MyUtils::logCurrentMethod("MyEventsManager:saveEvent");
    const std::string& id = event.details.eventId;
    // The event's row was refused; its pictures would be stored under ids no event ever reads.
    if (MyUtils::isBlankId(id)) {
        platform::log("MyEventsManager:saveEvent: pictures of an event without id not stored");
        return;
    }
    // Each picture size gets its own media entry, keyed by an id derived from the event id.
    checkMediaEvent(event, MyMediaManager::getMediaIdEventImageMedium(id), event.images.medium);
    checkMediaEvent(event, MyMediaManager::getMediaIdEventImageMediumLarge(id),
                    event.images.medium_large);
    checkMediaEvent(event, MyMediaManager::getMediaIdEventImageLarge(id), event.images.large);
}

void MyEventsManager::checkMediaEvent(const MyEvent& event, const std::string& mediaId,
                                      const std::string& url) {
    MyUtils::logCurrentMethod("MyEventsManager:checkMediaEvent");
    // Both event windows and the download completions write the same entry: it is read,
    // compared and written in one hold of the store lock.
    MyApp::dbManager()->mediaDBManager()->updateMedia(mediaId, [&](std::optional<MyMedia>& entry) {
        if (entry) {
            // A second report of the same picture (both event windows) changes nothing.
            if (entry->data_url == url && entry->thumbnail_url == url &&
                entry->media_type == "IMAGE" && entry->data_size.value_or("").empty()) {
                return false;
            }
            // A new url discards the data already held; the same url keeps that data and only
            // refreshes the fields below.
            if (entry->data_url != url) entry->setDataNotValid();
        } else {
            // A new entry starts with both its data and its thumbnail marked not valid.
            entry.emplace();
            entry->mediaId = mediaId;
            entry->setDataNotValid();
            entry->setThumbnailNotValid();
        }
        entry->media_type = "IMAGE";
        entry->thumbnail_url = url;
        entry->data_url = url;
        entry->timestamp_update = event.details.timestamp_update;
        // data_size is cleared on every write, which is what lets the check above treat a repeated
        // report as unchanged.
        entry->data_size = "";
        return true;
    });
}

// Only starts the events' network manager; nothing is read from the store here.
void MyEventsManager::initialize() {
    MyUtils::logCurrentMethod("MyEventsManager:initialize");
    MyApp::networkManager()->eventsNetworkManager()->initialize();
}
