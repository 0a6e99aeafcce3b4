/*
 * Mirrors the EventLeader node under the shared root into the store's event leaders. initialize
 * attaches listeners through synchEventLeaders, and reported children come back through store to
 * the event-leaders DB manager. checkEventLeader reads one record on demand.
 */
#include "sync/MyEventLeadersNetworkManager.h"

#include "services/MyApp.h"
#include "store/MyDBManager.h"
#include "store/MyEventLeadersDBManager.h"

MyEventLeadersNetworkManager::MyEventLeadersNetworkManager()
    : MySynchManager({"MyEventLeadersNetworkManager", "synchEventLeaders",
                      "EVENT_EVENTLEADERS_ADDED", "EVENT_EVENTLEADERS_UPDATED",
                      "getAllEventLeaders", "checkEventLeader", "MyEventLeaderNetworkManager"}) {}

platform::rtdb::DatabaseReference MyEventLeadersNetworkManager::getEventLeader() const {
    return root().child("EventLeader");
}

platform::rtdb::DatabaseReference
MyEventLeadersNetworkManager::getEventLeaderPath(const std::string& id) const {
    return getEventLeader().child(id);
}

void MyEventLeadersNetworkManager::initialize() {
    synchEventLeaders();
}

void MyEventLeadersNetworkManager::synchEventLeaders() {
    logMethod("MyEventLeadersNetworkManager:synchEventLeaders");
    attachOnce(getEventLeader());
}

void MyEventLeadersNetworkManager::getAllEventLeaders() {
    readAll();
}

void MyEventLeadersNetworkManager::checkEventLeader(const std::string& id, Completion completion) {
    // The lambda repeats store()'s insert but returns its result, which readOne<MyEventLeader>
    // works with for the completion.
    readOne<MyEventLeader>(
        id,
        [](const std::string& key, const platform::Json& value) {
            return MyApp::dbManager()->eventLeadersDBManager()->insertUpdateEventLeader(key, value);
        },
        std::move(completion));
}

// The unnamed flag means listener reports and single reads are written the same way.
void MyEventLeadersNetworkManager::store(const std::string& key, const platform::Json& value,
                                         bool) {
    MyApp::dbManager()->eventLeadersDBManager()->insertUpdateEventLeader(key, value);
}
