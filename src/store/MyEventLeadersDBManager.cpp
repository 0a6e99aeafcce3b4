/*
 * Keeps event leaders as one DB_EventLeaders row per user id, holding the JSON text of the
 * record's details. insertUpdateEventLeader ties the methods together: it reads the stored record
 * through getEventLeaderById and eventLeaderFromDB, lays the cloud dictionary over it, and writes
 * it back through save. Each method takes the store lock again inside its caller's hold, which
 * works because that lock is re-entrant.
 */
#include "store/MyEventLeadersDBManager.h"

#include "model/RecordConversion.h"
#include "platform/Log.h"
#include "store/StoreLock.h"
#include "store/StoreManagerSupport.h"
#include "util/MyUtils.h"

std::shared_ptr<DB_EventLeaders>
MyEventLeadersDBManager::getDBEventLeadersById(const std::string& userId) {
    MyUtils::logCurrentMethod("MyEventLeadersDBManager:getDBEventLeadersById");
    store::StoreLock lock;
    return store::support::rowByKey<DB_EventLeaders>(userId);
}

std::optional<MyEventLeader>
MyEventLeadersDBManager::getEventLeaderById(const std::string& userId) {
    MyUtils::logCurrentMethod("MyEventLeadersDBManager:getEventLeaderById");
    store::StoreLock lock;
    auto row = getDBEventLeadersById(userId);
    if (!row) return std::nullopt;
    return eventLeaderFromDB(*row);
}

MyEventLeader MyEventLeadersDBManager::eventLeaderFromDB(const DB_EventLeaders& row) {
    MyUtils::logCurrentMethod("MyEventLeadersDBManager:eventLeaderFromDB");
    store::StoreLock lock;
    MyEventLeader eventLeader;
    // Only the JSON text fills the record; a row without it yields a default record.
    if (auto json = row.json_details()) eventLeader.details.setFromJson(*json);
    return eventLeader;
}

MyEventLeader MyEventLeadersDBManager::insertUpdateEventLeader(const std::string& userId,
                                                               const platform::Json& dictionary) {
    MyUtils::logCurrentMethod("MyEventLeadersDBManager:insertUpdateEventLeader");
    // Held across lookup, conversion and save, so two callbacks for one id cannot interleave.
    store::StoreLock lock;
    MyEventLeader eventLeader;
    // A missing row starts a fresh record carrying just the id, so save can key it.
    if (auto stored = getEventLeaderById(userId))
        eventLeader = std::move(*stored);
    else
        eventLeader.details.userId = userId;
    eventLeader.setFromDictionary(dictionary);
    // The record is returned even when save declined it for a blank id.
    save(eventLeader);
    return eventLeader;
}

void MyEventLeadersDBManager::save(const MyEventLeader& eventLeader) {
    MyUtils::logCurrentMethod("MyEventLeadersDBManager:save");
    store::StoreLock lock;
    const std::string& userId = eventLeader.details.userId;
    if (MyUtils::isBlankId(userId)) {
        // Every record without an id would share one row under the empty key.
        platform::log("MyEventLeadersDBManager:save: record without id not stored");
        return;
    }
    // An existing row keeps its stored id and only its JSON text is rewritten; a new row gets the
    // id once.
    auto row = getDBEventLeadersById(userId);
    if (!row) {
        row = store::support::createRow<DB_EventLeaders>();
        // When no row can be created, nothing is written or saved.
        if (!row) return;
        row->setUserId(userId);
    }
    row->setJson_details(eventLeader.details.getJson(DATA_FOR_DATABASE));
    store::support::saveStore();
}
