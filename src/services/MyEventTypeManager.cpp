/*
 * Serves event types from the store and resolves the ids of the FAD, FSC and RES kinds by their
 * stored names, falling back to each kind's fixed id. Initialize starts the event types' network
 * manager.
 */
#include "services/MyEventTypeManager.h"

#include "services/MyApp.h"
#include "store/MyDBManager.h"
#include "store/MyEventTypesDBManager.h"
#include "sync/MyEventTypeNetworkManager.h"
#include "sync/MyNetworkManager.h"
#include "util/MyUtils.h"

std::optional<MyEventType> MyEventTypeManager::getEventType(const std::string& eventTypeId) const {
    MyUtils::logCurrentMethod("MyEventTypeManager:getEventType");
    return MyApp::dbManager()->eventTypesDBManager()->getEventTypeById(eventTypeId);
}

std::vector<MyEventType> MyEventTypeManager::getAllEventType() const {
    MyUtils::logCurrentMethod("MyEventTypeManager:getAllEventType");
    return MyApp::dbManager()->eventTypesDBManager()->getAllEventTypes();
}

// Scans the stored types in the order the store returns them, and only the first one whose name
// matches exactly is used. Example: types [A, FAD with an empty id, FAD with id x] give the fixed
// id, because the break stops at the first FAD.
std::string MyEventTypeManager::idOfKind(const std::string& name, const char* fixedId) const {
    for (const auto& type : getAllEventType()) {
        if (type.details.name != name) continue;
        if (!MyUtils::isStringEmptyOrNull(type.details.eventTypeId))
            return type.details.eventTypeId;
        break; // the first type of that name decides
    }
    // Reached when no type has that name or the first match has an empty id; the fixed id is
    // converted to a std::string on return.
    return fixedId;
}

std::string MyEventTypeManager::getEventTypeID_FAD() const {
    return idOfKind("FAD", kFixedIdFAD);
}
std::string MyEventTypeManager::getEventTypeID_FSC() const {
    return idOfKind("FSC", kFixedIdFSC);
}
std::string MyEventTypeManager::getEventTypeID_RES() const {
    return idOfKind("RES", kFixedIdRES);
}

void MyEventTypeManager::initialize() {
    MyUtils::logCurrentMethod("MyEventTypeManager:initialize");
    MyApp::networkManager()->eventTypeNetworkManager()->initialize();
}
