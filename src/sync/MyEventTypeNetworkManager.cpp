/*
 * Keeps the store's event types in step with the EventType node of the shared root via
 * MySynchManager. initialize calls synchEventType to attach the listeners, and every reported
 * child is written by store through the event-types DB manager.
 */
#include "sync/MyEventTypeNetworkManager.h"

#include "services/MyApp.h"
#include "store/MyDBManager.h"
#include "store/MyEventTypesDBManager.h"

MyEventTypeNetworkManager::MyEventTypeNetworkManager()
    : MySynchManager({"MyEventTypeNetworkManager", "synchEventType", "EVENT_EVENTTYPE_ADDED",
                      "EVENT_EVENTTYPE_UPDATED", "getAllEventType", "checkEventType",
                      "MyEventTypeNetworkManager"}) {}

platform::rtdb::DatabaseReference MyEventTypeNetworkManager::getEventType() const {
    return root().child("EventType");
}

platform::rtdb::DatabaseReference
MyEventTypeNetworkManager::getEventTypePath(const std::string& id) const {
    return getEventType().child(id);
}

void MyEventTypeNetworkManager::initialize() {
    synchEventType();
}

void MyEventTypeNetworkManager::synchEventType() {
    logMethod("MyEventTypeNetworkManager:synchEventType");
    attachOnce(getEventType());
}

void MyEventTypeNetworkManager::getAllEventType() {
    readAll();
}

void MyEventTypeNetworkManager::checkEventType(const std::string& id, Completion completion) {
    // The same insert as store(), returned from the lambda so readOne<MyEventType> has the stored
    // record.
    readOne<MyEventType>(
        id,
        [](const std::string& key, const platform::Json& value) {
            return MyApp::dbManager()->eventTypesDBManager()->insertUpdateEventType(key, value);
        },
        std::move(completion));
}

// Whether the report is live makes no difference to how the record is stored.
void MyEventTypeNetworkManager::store(const std::string& key, const platform::Json& value, bool) {
    MyApp::dbManager()->eventTypesDBManager()->insertUpdateEventType(key, value);
}
