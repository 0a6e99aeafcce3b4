#include "sync/MyEventsNetworkManager.h"

#include "platform/Platform.h"
#include "services/MyApp.h"
#include "services/MyDataManager.h"
#include "services/MyEventsManager.h"
#include "store/MyCoreDataManager.h"
#include "store/MyDBManager.h"
#include "store/MyEventsDBManager.h"
#include "sync/MyUpdateManager.h"
#include "util/MyUtils.h"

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

void MyEventsNetworkManager::getEvents_ByYear(int year, YearCompletion completion) {
    logMethod("MyEventsNetworkManager:getEvents_ByYear");
    std::unique_lock lock(synchObject_);
    auto query = getEvents()
                     .orderByChild("fields/data_inizio")
                     .startAt(MyUtils::getStartTimeForEventsByYear(year))
                     .endAt(MyUtils::getEndTimeForEventsByYear(year));
    std::weak_ptr<MyEventsNetworkManager> weak =
        std::static_pointer_cast<MyEventsNetworkManager>(shared_from_this());
    query.observeSingleValue(
        [weak, completion](const DataSnapshot& snapshot) {
            onBackground([weak, completion, snapshot] {
                logMethod("MyEventsNetworkManager:getAllEvents:response");
                const Json& value = snapshot.value();
                auto self = weak.lock();
                if (self && value.is_null()) {
                    // The year holds no events: an answer, not a failure.
                    if (completion) completion(std::vector<MyEvent>{}, std::nullopt);
                    return;
                }
                if (!self || !value.is_object() || value.empty()) {
                    if (completion) completion(std::nullopt, genericError());
                    return;
                }
                std::vector<MyEvent> events;
                // A commit per batch, so that a quit waits for one batch at most; a year cut
                // short is told as a failure and is never marked read.
                constexpr std::size_t kBatch = 64;
                const auto items = value.items();
                auto next = items.begin();
                bool stopped = false;
                while (next != items.end() && !stopped) {
                    MyCoreDataManager::SaveGroup group;
                    for (std::size_t stored = 0; stored < kBatch && next != items.end(); ++next) {
                        if (platform::ThreadPoolQueue::stopRequested()) {
                            stopped = true;
                            break;
                        }
                        const auto& key = next.key();
                        const auto& record = next.value();
                        if (!isRecord(record)) {
                            if (!record.is_null()) logSkipped(self->texts_, key);
                            continue;
                        }
                        events.push_back(storeEvent(key, record, false));
                        ++stored;
                    }
                }
                self->post("EVENT_EVENTS_ADDED");
                if (stopped) {
                    if (completion) completion(std::nullopt, genericError());
                    return;
                }
                if (completion) completion(std::move(events), std::nullopt);
            });
        },
        [completion](const DatabaseError& error) {
            logError("MyEventsNetworkManager:getAllEvents", error);
            if (completion) completion(std::nullopt, genericError());
        });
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
