/*
 * Keeps event types as one DB_EventType row per type id, holding the JSON text of the record's
 * details. insertUpdateEventType reads the stored record through getEventTypeById and
 * eventTypeFromDB, lays the cloud dictionary over it, and writes it back through save;
 * getAllEventTypes rebuilds every row the same way. Each method takes the store lock again inside
 * its caller's hold, relying on that lock being re-entrant.
 */
#include "store/MyEventTypesDBManager.h"

#include "model/RecordConversion.h"
#include "platform/Log.h"
#include "store/StoreLock.h"
#include "store/StoreManagerSupport.h"
#include "util/MyUtils.h"

std::shared_ptr<DB_EventType>
MyEventTypesDBManager::getDBEventTypeById(const std::string& eventTypeId) {
    MyUtils::logCurrentMethod("MyEventTypeDBManager:getDBEventTypeById");
    store::StoreLock lock;
    return store::support::rowByKey<DB_EventType>(eventTypeId);
}

std::optional<MyEventType> MyEventTypesDBManager::getEventTypeById(const std::string& eventTypeId) {
    MyUtils::logCurrentMethod("MyEventTypeDBManager:getEventTypeById");
    store::StoreLock lock;
    auto row = getDBEventTypeById(eventTypeId);
    if (!row) return std::nullopt;
    return eventTypeFromDB(*row);
}

MyEventType MyEventTypesDBManager::eventTypeFromDB(const DB_EventType& row) {
    MyUtils::logCurrentMethod("MyEventTypeDBManager:eventTypeFromDB");
    store::StoreLock lock;
    MyEventType eventType;
    // A row without JSON text yields a default record, not even carrying its id.
    if (auto json = row.json_details()) eventType.details.setFromJson(*json);
    return eventType;
}

MyEventType MyEventTypesDBManager::insertUpdateEventType(const std::string& eventTypeId,
                                                         const platform::Json& dictionary) {
    MyUtils::logCurrentMethod("MyEventTypeDBManager:insertUpdateEventType");
    // Held across lookup, conversion and save, so two callbacks for one id cannot interleave.
    store::StoreLock lock;
    MyEventType eventType;
    // A missing row starts a fresh record carrying just the id, so save can key it.
    if (auto stored = getEventTypeById(eventTypeId))
        eventType = std::move(*stored);
    else
        eventType.details.eventTypeId = eventTypeId;
    eventType.setFromDictionary(dictionary);
    // The record is returned even when save declined it for a blank id.
    save(eventType);
    return eventType;
}

void MyEventTypesDBManager::save(const MyEventType& eventType) {
    MyUtils::logCurrentMethod("MyEventTypeDBManager:save");
    store::StoreLock lock;
    const std::string& eventTypeId = eventType.details.eventTypeId;
    if (MyUtils::isBlankId(eventTypeId)) {
        // Every record without an id would share one row under the empty key.
        platform::log("MyEventTypeDBManager:save: record without id not stored");
        return;
    }
    // An existing row keeps its stored id and only its JSON text is rewritten; a new row gets the
    // id once.
    auto row = getDBEventTypeById(eventTypeId);
    if (!row) {
        row = store::support::createRow<DB_EventType>();
        if (!row) return;
        row->setEventTypeId(eventTypeId);
    }
    row->setJson_details(eventType.details.getJson(DATA_FOR_DATABASE));
    store::support::saveStore();
}

std::vector<MyEventType> MyEventTypesDBManager::getAllEventTypes() {
    MyUtils::logCurrentMethod("MyEventTypeDBManager:getAllEventTypes");
    // Held across the fetch and every rebuild.
    store::StoreLock lock;
    std::vector<MyEventType> types;
    auto rows = MyApp::coreDataManager()->fetchAllEntitiesOfType("DB_EventType");
    // A null answer, from an unknown entity or a failed fetch, gives the same empty list as a
    // store with no types.
    if (!rows) return types;
    types.reserve(rows->size());
    // Rows that do not cast to DB_EventType are skipped, so the list may hold fewer than the
    // reserved count.
    for (const auto& r : *rows)
        if (auto typed = std::dynamic_pointer_cast<DB_EventType>(r))
            types.push_back(eventTypeFromDB(*typed));
    return types;
}
