#pragma once

#include "model/MyConstant.h"
#include "sync/MySynchManager.h"

#include <functional>
#include <optional>
#include <string>

// Keeps the store's constants in step with the node "prod"/"Constants": a child-changed and a
// child-added listener on the whole node, attached once.
class MyConstantsNetworkManager final : public MySynchManager {
public:
    using Completion =
        std::function<void(std::optional<MyConstant>, std::optional<platform::GenericError>)>;

    MyConstantsNetworkManager();

    // "prod"/"Constants" and one record of it.
    platform::rtdb::DatabaseReference getConstants() const;
    platform::rtdb::DatabaseReference getConstantPath(const std::string& id) const;
    platform::rtdb::DatabaseReference node() const override { return getConstants(); }

    void initialize() override;
    void synchConstants();
    // One read of the whole node (no caller in the app).
    void getAllConstants();
    // One read of one record (no caller in the app).
    void checkConstant(const std::string& id, Completion completion);

protected:
    void store(const std::string& key, const platform::Json& value, bool live) override;
};
