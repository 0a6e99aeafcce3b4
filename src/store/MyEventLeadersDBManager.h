#pragma once

#include "model/MyEventLeader.h"
#include "platform/Json.h"
#include "store/DB_EventLeaders.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// Event leaders in DB_EventLeaders, each as the JSON text of its details part. Every operation
// holds the store lock.
class MyEventLeadersDBManager {
public:
    std::shared_ptr<DB_EventLeaders> getDBEventLeadersById(const std::string& userId);
    std::optional<MyEventLeader> getEventLeaderById(const std::string& userId);
    MyEventLeader eventLeaderFromDB(const DB_EventLeaders& row);
    // The stored record (or a new one) with the cloud dictionary laid over it, saved.
    MyEventLeader insertUpdateEventLeader(const std::string& userId,
                                          const platform::Json& dictionary);
    // Writes the record's row; a record without an id is not stored.
    void save(const MyEventLeader& eventLeader);
};
