#pragma once

#include "model/MyEventType.h"
#include "sync/MySynchManager.h"

#include <functional>
#include <optional>
#include <string>

// Keeps the store's event types in step with the node "prod"/"EventType": a child-changed and a
// child-added listener on the whole node, attached once.
class MyEventTypeNetworkManager final : public MySynchManager {
public:
    using Completion =
        std::function<void(std::optional<MyEventType>, std::optional<platform::GenericError>)>;

    MyEventTypeNetworkManager();

    // "prod"/"EventType" and one record of it.
    platform::rtdb::DatabaseReference getEventType() const;
    platform::rtdb::DatabaseReference getEventTypePath(const std::string& id) const;
    platform::rtdb::DatabaseReference node() const override { return getEventType(); }

    void initialize() override;
    void synchEventType();
    // One read of the whole node (no caller in the app).
    void getAllEventType();
    // One read of one record (no caller in the app).
    void checkEventType(const std::string& id, Completion completion);

protected:
    void store(const std::string& key, const platform::Json& value, bool live) override;
};
