#pragma once

#include <optional>
#include <string>

#include "model/MyEventLeader.h"

// Reads event leaders from the store.
class MyEventLeadersManager {
public:
    std::optional<MyEventLeader> getEventLeader(const std::string& userId) const;
    void initialize();
};
