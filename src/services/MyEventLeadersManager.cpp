/*
 * Reads an event leader by user id from the app's store, and on initialize starts the event
 * leaders' network manager. Each call first logs its own method name.
 */
#include "services/MyEventLeadersManager.h"

#include "services/MyApp.h"
#include "store/MyDBManager.h"
#include "store/MyEventLeadersDBManager.h"
#include "sync/MyEventLeadersNetworkManager.h"
#include "sync/MyNetworkManager.h"
#include "util/MyUtils.h"

std::optional<MyEventLeader>
MyEventLeadersManager::getEventLeader(const std::string& userId) const {
    MyUtils::logCurrentMethod("MyEventLeadersManager:getEventLeader");
    return MyApp::dbManager()->eventLeadersDBManager()->getEventLeaderById(userId);
}

void MyEventLeadersManager::initialize() {
    MyUtils::logCurrentMethod("MyEventLeadersManager:initialize");
    MyApp::networkManager()->eventLeadersNetworkManager()->initialize();
}
