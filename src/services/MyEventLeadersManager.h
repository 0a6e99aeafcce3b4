#pragma once

#include "model/MyEventLeader.h"

#include <optional>
#include <string>

// Reads event leaders from the store.
class MyEventLeadersManager {
public:
    std::optional<MyEventLeader> getEventLeader(const std::string& userId) const;
    void initialize();
};
