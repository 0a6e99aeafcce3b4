#include "sync/MyEventsNetworkManager.h"

#include "platform/Platform.h"
#include "services/MyApp.h"
#include "services/MyDataManager.h"
#include "services/MyEventsManager.h"
#include "store/MyCoreDataManager.h"
#include "store/MyDBManager.h"
#include "store/MyEventsDBManager.h"
#include "store/StoreLock.h"
#include "sync/MyUpdateManager.h"
#include "util/MyUtils.h"

#include <algorithm>
#include <memory>
#include <tuple>
#include <utility>

using platform::Json;
using platform::rtdb::DatabaseError;
using platform::rtdb::DataSnapshot;

MyEventsNetworkManager::MyEventsNetworkManager()
    : MySynchManager({"MyEventsNetworkManager", "synchEvents", "EVENT_EVENTS_ADDED",
                      "EVENT_EVENTS_UPDATED", "getAllEvents", "checkEvents",
                      "MyEventsNetworkManager"}) {}

platform::rtdb::DatabaseReference MyEventsNetworkManager::getEvents() const {
    return root().child("wp/posts/post");
}

platform::rtdb::DatabaseReference
MyEventsNetworkManager::getEventPath(const std::string& id) const {
    return getEvents().child(id);
}

void MyEventsNetworkManager::initialize() {
    synchEvents();
}

void MyEventsNetworkManager::synchEvents() {
    logMethod("MyEventsNetworkManager:synchEvents");
    std::lock_guard lock(synchObject_);
    if (getHandlerForPath(getEvents().toString(), MyNetworkDataHandler::HANDLER_TYPE_UPDATE))
        return;
    synchEvents_ByDataInizio();
    synchEvents_ByDataFine();
}

void MyEventsNetworkManager::synchEvents_ByDataInizio() {
    attachPair(
        getEvents().orderByChild("fields/data_inizio").startAt(MyUtils::getCurrentTimeForEvents()),
        "MyEventsNetworkManager:synchEvents_ByDataInizio");
}

void MyEventsNetworkManager::synchEvents_ByDataFine() {
    // Its records find the start-date pair's and are dropped; the listeners stay attached.
    attachPair(
        getEvents().orderByChild("fields/data_fine").startAt(MyUtils::getCurrentTimeForEvents()),
        "MyEventsNetworkManager:synchEvents_ByDataFine");
}

void MyEventsNetworkManager::synchEvents_ByLastUpdate() {
    std::lock_guard lock(synchObject_);
    auto stamp = MyUpdateManager::instance().getLastUpdate_Events();
    std::string start = MyUtils::isStringEmptyOrNull(stamp) ? "0000-00-00 00:00:00" : *stamp;
    attachPair(getEvents().orderByChild("post_modified").startAt(start),
               "MyEventsNetworkManager:synchEvents_01");
}

// A year's records on their way to the store, in the lists' order, a batch per task. Whatever
// ends it answers once: the last batch, a stop between records, or the task that holds it
// being dropped by a pool that stops.
struct MyEventsNetworkManager::YearRead {
    std::weak_ptr<MyEventsNetworkManager> owner;
    YearCompletion completion;
    FirstStored first;
    std::size_t shown = 0; // stored courses that `first` accepts
    std::vector<DataSnapshot> records;
    std::size_t next = 0;
    std::vector<MyEvent> events;
    bool answered = false;

    void answer(std::optional<std::vector<MyEvent>> stored) {
        answered = true;
        if (!completion) return;
        if (stored)
            completion(std::move(stored), std::nullopt);
        else
            completion(std::nullopt, genericError());
    }
    ~YearRead() {
        if (!answered) answer(std::nullopt);
    }
};

void MyEventsNetworkManager::getEvents_ByYear(int year, YearCompletion completion) {
    getEvents_ByYear(year, std::move(completion), FirstStored{});
}

void MyEventsNetworkManager::getEvents_ByYear(int year, YearCompletion completion,
                                              FirstStored first) {
    logMethod("MyEventsNetworkManager:getEvents_ByYear");
    std::unique_lock lock(synchObject_);
    auto query = getEvents()
                     .orderByChild("fields/data_inizio")
                     .startAt(MyUtils::getStartTimeForEventsByYear(year))
                     .endAt(MyUtils::getEndTimeForEventsByYear(year));
    std::weak_ptr<MyEventsNetworkManager> weak =
        std::static_pointer_cast<MyEventsNetworkManager>(shared_from_this());
    query.observeSingleValue(
        [weak, completion, first](const DataSnapshot& snapshot) {
            onBackground([weak, completion, first, snapshot] {
                logMethod("MyEventsNetworkManager:getAllEvents:response");
                auto read = std::make_shared<YearRead>();
                read->owner = weak;
                read->completion = completion;
                read->first = first;
                auto children = snapshot.children();
                if (weak.expired() || !children) {
                    read->answer(std::nullopt);
                    return;
                }
                if (children->empty()) {
                    // The year holds no events: an answer, not a failure; an empty object is
                    // no answer the database gives.
                    if (snapshot.value().is_null())
                        read->answer(std::vector<MyEvent>{});
                    else
                        read->answer(std::nullopt);
                    return;
                }
                // In the lists' order, so that the first batch holds the year's first courses;
                // equal dates keep the keys' order, the order they were stored in before.
                struct Keyed {
                    std::string start, end;
                    DataSnapshot record;
                };
                auto text = [](const Json& value) {
                    return value.is_string() ? value.get<std::string>()
                           : value.is_null() ? std::string()
                                             : platform::json::dump(value);
                };
                std::vector<Keyed> keyed;
                keyed.reserve(children->size());
                for (auto& child : *children)
                    keyed.push_back({text(child.childValue("fields/data_inizio")),
                                     text(child.childValue("fields/data_fine")), std::move(child)});
                std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
                    return std::tie(a.start, a.end) < std::tie(b.start, b.end);
                });
                read->records.reserve(keyed.size());
                for (auto& k : keyed)
                    read->records.push_back(std::move(k.record));
                storeYearBatch(std::move(read));
            });
        },
        [completion](const DatabaseError& error) {
            logError("MyEventsNetworkManager:getAllEvents", error);
            if (completion) completion(std::nullopt, genericError());
        });
}

void MyEventsNetworkManager::storeYearBatch(std::shared_ptr<YearRead> read) {
    auto self = read->owner.lock();
    if (!self) {
        read->answer(std::nullopt);
        return;
    }
    // A commit per batch, so that a quit waits for one batch at most; a year cut short is told
    // as a failure and is never marked read.
    constexpr std::size_t kBatch = 64;
    bool stopped = false;
    {
        MyCoreDataManager::SaveGroup group;
        for (std::size_t stored = 0; stored < kBatch && read->next < read->records.size();
             ++read->next) {
            if (platform::ThreadPoolQueue::stopRequested()) {
                stopped = true;
                break;
            }
            // Each record is made a Json here, and let go once stored.
            DataSnapshot record = std::move(read->records[read->next]);
            const Json& value = record.value();
            if (!isRecord(value)) {
                if (!value.is_null()) logSkipped(self->texts_, record.key());
                continue;
            }
            read->events.push_back(storeEvent(record.key(), value, false));
            if (read->first.shows && read->first.shows(read->events.back())) ++read->shown;
            ++stored;
            // A screen waiting for the store (a card's picture, a list's read) goes first.
            if (store::StoreLock::wanted()) {
                ++read->next;
                break;
            }
        }
    }
    if (!stopped) {
        if (read->first.then &&
            (read->shown >= read->first.count || read->next >= read->records.size())) {
            std::exchange(read->first.then, nullptr)();
        }
        if (read->next < read->records.size()) {
            // Other background work goes on between batches.
            onBackground([read = std::move(read)]() mutable {
                store::StoreLock::giveWay();
                storeYearBatch(std::move(read));
            });
            return;
        }
    }
    self->post("EVENT_EVENTS_ADDED");
    if (stopped)
        read->answer(std::nullopt);
    else
        read->answer(std::move(read->events));
}

void MyEventsNetworkManager::getAllEvents() {
    readAll();
}

void MyEventsNetworkManager::checkEvent(const std::string& id, Completion completion) {
    readOne<MyEvent>(
        id, [](const std::string& key, const Json& value) { return storeEvent(key, value, false); },
        std::move(completion));
}

void MyEventsNetworkManager::store(const std::string& key, const Json& value, bool live) {
    storeReported(
        key, [&value]() -> const Json& { return value; }, live, nullptr);
}

std::shared_ptr<const void> MyEventsNetworkManager::prepare(const DataSnapshot& snapshot) {
    const std::string& key = snapshot.key();
    auto source = snapshot.source();
    auto seen = prepared_.find(key);
    // Both windows report every coming event: the second report of the very record prepared
    // before (the tree never changes in place) has its digest, and is not read again.
    if (source && seen != prepared_.end() && seen->second.source.lock() == source) {
        MyEventsDBManager::PreparedPost post;
        post.eventId = key;
        post.digest = seen->second.digest;
        return std::make_shared<const MyEventsDBManager::PreparedPost>(std::move(post));
    }
    const Json& value = snapshot.value();
    if (!isRecord(value)) return nullptr;
    // Only the first report of a key is likely to be a new event; for the others the digest
    // tells whether anything changed.
    const bool full = seen == prepared_.end();
    auto post = std::make_shared<const MyEventsDBManager::PreparedPost>(
        MyEventsDBManager::preparePost(key, value, full));
    prepared_[key] = {source, post->digest};
    return post;
}

void MyEventsNetworkManager::storePrepared(const DataSnapshot& snapshot, bool live,
                                           const std::shared_ptr<const void>& prepared) {
    storeReported(
        snapshot.key(), [&snapshot]() -> const Json& { return snapshot.value(); }, live,
        static_cast<const MyEventsDBManager::PreparedPost*>(prepared.get()));
}

void MyEventsNetworkManager::storeReported(const std::string& key,
                                           const std::function<const Json&()>& value, bool live,
                                           const MyEventsDBManager::PreparedPost* post) {
    auto events = MyApp::dbManager()->eventsDBManager();
    // Both windows report every coming event: the second report holds what the row holds.
    if (live && (post ? events->holdsPost(key, post->digest) : events->holdsPost(key, value())))
        return;
    MyEvent event = storeEvent(key, value(), false, post);
    if (!live) return;
    // Under the store lock of the run: the store the row went into.
    if (runStamps_.empty()) runGeneration_ = MyApp::coreDataManager()->storeGeneration();
    runStamps_.push_back(event.details.timestamp_update);
}

void MyEventsNetworkManager::runStored() {
    if (runStamps_.empty()) return;
    // The next start asks from the stamp on: it moves only once the run's rows are in the file.
    MyApp::coreDataManager()->whenCommitted(runGeneration_, [stamps = std::move(runStamps_)] {
        MyUpdateManager::instance().saveLastUpdates_Events(stamps);
    });
    runStamps_.clear();
}

MyEvent MyEventsNetworkManager::storeEvent(const std::string& key, const Json& value, bool live,
                                           const MyEventsDBManager::PreparedPost* prepared) {
    MyEvent event;
    std::uint64_t generation = 0;
    {
        // The event and its picture entries are saved together.
        MyCoreDataManager::SaveGroup group;
        generation = MyApp::coreDataManager()->storeGeneration();
        event = MyApp::dbManager()->eventsDBManager()->insertUpdateEvent(key, value, prepared);
        if (auto eventsManager = MyApp::dataManager()->eventsManager())
            eventsManager->saveEvent(event);
    }
    if (live)
        MyApp::coreDataManager()->whenCommitted(
            generation, [stamp = event.details.timestamp_update] {
                MyUpdateManager::instance().saveLastUpdate_Events(stamp);
            });
    return event;
}
