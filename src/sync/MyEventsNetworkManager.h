#pragma once

#include "model/MyEvent.h"
#include "store/MyEventsDBManager.h"
#include "sync/MySynchManager.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// Keeps the store's current and coming events in step with "prod"/"wp/posts/post": two listener
// pairs, on the events starting today or later and on those ending today or later (the day is
// fixed when they are attached). Past events come only through the read of one year.
class MyEventsNetworkManager final : public MySynchManager {
public:
    using Completion =
        std::function<void(std::optional<MyEvent>, std::optional<platform::GenericError>)>;
    using YearCompletion = std::function<void(std::optional<std::vector<MyEvent>>,
                                              std::optional<platform::GenericError>)>;

    MyEventsNetworkManager();

    platform::rtdb::DatabaseReference getEvents() const;
    platform::rtdb::DatabaseReference getEventPath(const std::string& id) const;
    platform::rtdb::DatabaseReference node() const override { return getEvents(); }

    void initialize() override;
    void synchEvents();
    void synchEvents_ByDataInizio();
    void synchEvents_ByDataFine();
    // A third pair on the modification stamp (no caller in the app).
    void synchEvents_ByLastUpdate();

    // Reads the events starting in the year once and stores them. A failed read, or one that
    // finds nothing, answers the generic error.
    void getEvents_ByYear(int year, YearCompletion completion);
    // What a screen that shows a year while it is stored waits for: `then` is called (on the
    // background queue) once the courses in the store hold `count` that `shows` accepts, or the
    // whole year.
    struct FirstStored {
        std::function<bool(const MyEvent&)> shows;
        std::size_t count = 0;
        std::function<void()> then;
    };
    // The same, stored in the lists' order (start date, end date, then key) a batch at a time,
    // so that a screen can show the year's first courses while the rest are stored.
    void getEvents_ByYear(int year, YearCompletion completion, FirstStored first);
    void getAllEvents();
    void checkEvent(const std::string& id, Completion completion);

protected:
    void store(const std::string& key, const platform::Json& value, bool live) override;
    std::shared_ptr<const void> prepare(const platform::rtdb::DataSnapshot& snapshot) override;
    void storePrepared(const platform::rtdb::DataSnapshot& snapshot, bool live,
                       const std::shared_ptr<const void>& prepared) override;
    void runStored() override;

private:
    struct YearRead;
    // Stores the next batch of the year's records, then hands the rest to a task of its own.
    static void storeYearBatch(std::shared_ptr<YearRead> read);
    // Stores a reported record, read through `value` only when it must be.
    void storeReported(const std::string& key, const std::function<const platform::Json&()>& value,
                       bool live, const MyEventsDBManager::PreparedPost* post);
    static MyEvent storeEvent(const std::string& key, const platform::Json& value, bool live,
                              const MyEventsDBManager::PreparedPost* prepared = nullptr);

    // The last report prepared of each key: where its value was read from (not kept alive
    // here), and its digest; used by prepare() only, one report at a time.
    struct Prepared {
        std::weak_ptr<const void> source;
        std::size_t digest = 0;
    };
    std::unordered_map<std::string, Prepared> prepared_;
    // The modification stamps of the live records stored in the current run: the last-update
    // stamp moves once the run's rows are in the store file (MyCoreDataManager::whenCommitted).
    std::vector<std::string> runStamps_;
    std::uint64_t runGeneration_ = 0; // the store generation of those records
};
