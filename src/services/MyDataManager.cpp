/*
 * Builds the six data services and stores each in a shared pointer guarded by one mutex.
 * initializeAllOtherStuff() dereferences the pointers without checking them, so it must come after
 * initialize(). It then starts the services in the order in which they were created.
 */
#include "services/MyDataManager.h"

#include "services/MyConstantsManager.h"
#include "services/MyEventLeadersManager.h"
#include "services/MyEventTypeManager.h"
#include "services/MyEventsManager.h"
#include "services/MyNewsManager.h"
#include "sync/MyMediaManager.h"
#include "util/MyUtils.h"

void MyDataManager::initialize() {
    MyUtils::logCurrentMethod("MyDataManager:initialize");
    // Each setter takes the lock on its own, so a reader between two of these calls can see some
    // services created and others still null.
    setConstantsManager(std::make_shared<MyConstantsManager>());
    setEventTypeManager(std::make_shared<MyEventTypeManager>());
    setEventsManager(std::make_shared<MyEventsManager>());
    setEventLeadersManager(std::make_shared<MyEventLeadersManager>());
    setNewsManager(std::make_shared<MyNewsManager>());
    setMediaManager(std::make_shared<MyMediaManager>());
}

void MyDataManager::initializeAllOtherStuff() {
    MyUtils::logCurrentMethod("MyDataManager:initializeAllOtherStuff");
    // Each accessor call locks separately and returns its own shared pointer copy. That copy keeps
    // the service alive through its initialize call even if a setter replaces it meanwhile.
    constantsManager()->initialize();
    eventTypeManager()->initialize();
    eventsManager()->initialize();
    eventLeadersManager()->initialize();
    newsManager()->initialize();
    mediaManager()->initialize();
}

// Defines one getter and one setter per service. The getter copies the shared pointer under the
// lock, so the caller holds its own reference. The setter moves the new pointer in under the lock;
// the replaced service is destroyed once no caller still holds it.
#define MY_DATA_ACCESSORS(Type, getter, setter, member)                                            \
    std::shared_ptr<Type> MyDataManager::getter() const {                                          \
        std::lock_guard lock(mutex_);                                                              \
        return member;                                                                             \
    }                                                                                              \
    void MyDataManager::setter(std::shared_ptr<Type> m) {                                          \
        std::lock_guard lock(mutex_);                                                              \
        member = std::move(m);                                                                     \
    }

MY_DATA_ACCESSORS(MyConstantsManager, constantsManager, setConstantsManager, constants_)
MY_DATA_ACCESSORS(MyEventTypeManager, eventTypeManager, setEventTypeManager, eventTypes_)
MY_DATA_ACCESSORS(MyEventsManager, eventsManager, setEventsManager, events_)
MY_DATA_ACCESSORS(MyEventLeadersManager, eventLeadersManager, setEventLeadersManager, eventLeaders_)
MY_DATA_ACCESSORS(MyNewsManager, newsManager, setNewsManager, news_)
MY_DATA_ACCESSORS(MyMediaManager, mediaManager, setMediaManager, media_)

#undef MY_DATA_ACCESSORS
