/*
 * Holds the facade's shared state: the six store managers and the re-entrant store lock, each read
 * and replaced under members_, and the calm test. initialize installs fresh managers, clears the
 * flags and calls startConfigure, which stamps the start. Each write moves the stamp forward, and
 * isCalm compares the quiet time since it with kCalmMilliseconds. Flags and stamp are atomics, so
 * the test can be polled on any thread without the store lock.
 */
#include "store/MyDBManager.h"

#include "platform/Platform.h"
#include "store/MyConstantsDBManager.h"
#include "store/MyEventLeadersDBManager.h"
#include "store/MyEventTypesDBManager.h"
#include "store/MyEventsDBManager.h"
#include "store/MyMediaDBManager.h"
#include "store/MyNewsDBManager.h"
#include "util/MyUtils.h"

MyDBManager::MyDBManager() : dbSynchObject_(std::make_shared<std::recursive_mutex>()) {}

MyDBManager::~MyDBManager() = default;

void MyDBManager::initialize() {
    MyUtils::logCurrentMethod("MyDBManager:initialize");
    setConstantsDBManager(std::make_shared<MyConstantsDBManager>());
    setMediaDBManager(std::make_shared<MyMediaDBManager>());
    setEventsDBManager(std::make_shared<MyEventsDBManager>());
    setNewsDBManager(std::make_shared<MyNewsDBManager>());
    setEventLeadersDBManager(std::make_shared<MyEventLeadersDBManager>());
    setEventTypesDBManager(std::make_shared<MyEventTypesDBManager>());
    // Clearing started_ first keeps isCalm answering false while the rest is reset.
    started_ = false;
    finished_ = false;
    lastWrite_ = 0;
    startConfigure();
}

namespace {
std::int64_t monotonicNow() {
    return platform::current().clock->monotonicMillis();
}
} // namespace

void MyDBManager::startConfigure() {
    // The stamp first: a poll that sees started must also see the new stamp.
    lastWrite_ = monotonicNow();
    // finished_ is cleared before started_ is set, so a poll that sees started_ does not see the
    // finished_ of an earlier run.
    finished_ = false;
    started_ = true;
}

void MyDBManager::write() {
    lastWrite_ = monotonicNow();
}

std::int64_t MyDBManager::quietMilliseconds() const {
    return monotonicNow() - lastWrite_;
}

// With startConfigure at 10000 ms and a write at 11000 ms, a poll at 14000 ms finds 3000 quiet ms,
// not above kCalmMilliseconds, and answers false; one at 14001 ms finds 3001 and may answer true.
bool MyDBManager::isCalm() {
    if (!started_) return false;
    if (finished_) return false;
    if (quietMilliseconds() <= kCalmMilliseconds) return false;
    // Only one caller can turn finished on, so only one is told.
    bool expected = false;
    // Once finished_ is true the exchange fails, so later and racing polls answer false until
    // startConfigure clears it.
    return finished_.compare_exchange_strong(expected, true);
}

// Returns a copy of the pointer, so the caller's lock stays alive even if setDbSynchObject swaps
// in another.
std::shared_ptr<std::recursive_mutex> MyDBManager::dbSynchObject() const {
    std::lock_guard guard(members_);
    return dbSynchObject_;
}

void MyDBManager::setDbSynchObject(std::shared_ptr<std::recursive_mutex> lock) {
    std::lock_guard guard(members_);
    dbSynchObject_ = std::move(lock);
}

// Each expansion defines one manager's getter and setter, both under members_.
#define ECM_DB_MANAGER_ACCESSORS(Type, getter, setter, member)                                     \
    std::shared_ptr<Type> MyDBManager::getter() const {                                            \
        std::lock_guard guard(members_);                                                           \
        return member;                                                                             \
    }                                                                                              \
    void MyDBManager::setter(std::shared_ptr<Type> m) {                                            \
        std::lock_guard guard(members_);                                                           \
        member = std::move(m);                                                                     \
    }

ECM_DB_MANAGER_ACCESSORS(MyConstantsDBManager, constantsDBManager, setConstantsDBManager,
                         constantsDBManager_)
ECM_DB_MANAGER_ACCESSORS(MyMediaDBManager, mediaDBManager, setMediaDBManager, mediaDBManager_)
ECM_DB_MANAGER_ACCESSORS(MyEventsDBManager, eventsDBManager, setEventsDBManager, eventsDBManager_)
ECM_DB_MANAGER_ACCESSORS(MyNewsDBManager, newsDBManager, setNewsDBManager, newsDBManager_)
ECM_DB_MANAGER_ACCESSORS(MyEventLeadersDBManager, eventLeadersDBManager, setEventLeadersDBManager,
                         eventLeadersDBManager_)
ECM_DB_MANAGER_ACCESSORS(MyEventTypesDBManager, eventTypesDBManager, setEventTypesDBManager,
                         eventTypesDBManager_)

#undef ECM_DB_MANAGER_ACCESSORS
