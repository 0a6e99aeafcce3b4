#pragma once

#include "model/MyEventLeader.h"
#include "sync/MySynchManager.h"

#include <functional>
#include <optional>
#include <string>

// Keeps the store's event leaders in step with the node "prod"/"EventLeader": a child-changed and a
// child-added listener on the whole node, attached once.
class MyEventLeadersNetworkManager final : public MySynchManager {
public:
    using Completion =
        std::function<void(std::optional<MyEventLeader>, std::optional<platform::GenericError>)>;

    MyEventLeadersNetworkManager();

    // "prod"/"EventLeader" and one record of it.
    platform::rtdb::DatabaseReference getEventLeader() const;
    platform::rtdb::DatabaseReference getEventLeaderPath(const std::string& id) const;
    platform::rtdb::DatabaseReference node() const override { return getEventLeader(); }

    void initialize() override;
    void synchEventLeaders();
    // One read of the whole node (no caller in the app).
    void getAllEventLeaders();
    // One read of one record (no caller in the app).
    void checkEventLeader(const std::string& id, Completion completion);

protected:
    void store(const std::string& key, const platform::Json& value, bool live) override;
};
