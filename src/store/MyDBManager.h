#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class MyConstantsDBManager;
class MyMediaDBManager;
class MyEventsDBManager;
class MyNewsDBManager;
class MyEventLeadersDBManager;
class MyEventTypesDBManager;

// The store facade: the one store lock, the six store managers and the calm test that ends the
// first synchronisation. Reached through MyApp::dbManager(); there is no second facade.
class MyDBManager {
public:
    // The calm test waits for this long without a store-manager save.
    static constexpr std::int64_t kCalmMilliseconds = 3000;

    MyDBManager();
    ~MyDBManager();
    MyDBManager(const MyDBManager&) = delete;
    MyDBManager& operator=(const MyDBManager&) = delete;

    // Creates the six store managers, then starts the calm test.
    void initialize();
    void startConfigure();
    // Stamps the last-write time with now (after every store-manager save).
    void write();
    // True exactly once: at the first call after initialize that finds more than 3000 ms
    // since the later of startConfigure and the last write. Safe on any thread.
    bool isCalm();
    // Milliseconds since the start of the update or the last store-manager save, whichever is
    // later, on the monotonic clock: setting the wall clock neither ends nor prolongs a wait.
    std::int64_t quietMilliseconds() const;

    // The re-entrant store lock, held around every store operation.
    std::shared_ptr<std::recursive_mutex> dbSynchObject() const;
    void setDbSynchObject(std::shared_ptr<std::recursive_mutex> lock);

    std::shared_ptr<MyConstantsDBManager> constantsDBManager() const;
    std::shared_ptr<MyMediaDBManager> mediaDBManager() const;
    std::shared_ptr<MyEventsDBManager> eventsDBManager() const;
    std::shared_ptr<MyNewsDBManager> newsDBManager() const;
    std::shared_ptr<MyEventLeadersDBManager> eventLeadersDBManager() const;
    std::shared_ptr<MyEventTypesDBManager> eventTypesDBManager() const;
    void setConstantsDBManager(std::shared_ptr<MyConstantsDBManager> m);
    void setMediaDBManager(std::shared_ptr<MyMediaDBManager> m);
    void setEventsDBManager(std::shared_ptr<MyEventsDBManager> m);
    void setNewsDBManager(std::shared_ptr<MyNewsDBManager> m);
    void setEventLeadersDBManager(std::shared_ptr<MyEventLeadersDBManager> m);
    void setEventTypesDBManager(std::shared_ptr<MyEventTypesDBManager> m);

private:
    mutable std::mutex members_; // guards the lock and manager references below
    std::shared_ptr<std::recursive_mutex> dbSynchObject_;
    std::shared_ptr<MyConstantsDBManager> constantsDBManager_;
    std::shared_ptr<MyMediaDBManager> mediaDBManager_;
    std::shared_ptr<MyEventsDBManager> eventsDBManager_;
    std::shared_ptr<MyNewsDBManager> newsDBManager_;
    std::shared_ptr<MyEventLeadersDBManager> eventLeadersDBManager_;
    std::shared_ptr<MyEventTypesDBManager> eventTypesDBManager_;

    // Written by initialize and write, read by isCalm on another thread without the store lock.
    std::atomic<bool> started_{false};
    std::atomic<bool> finished_{false};
    std::atomic<std::int64_t> lastWrite_{0}; // monotonic milliseconds
};
