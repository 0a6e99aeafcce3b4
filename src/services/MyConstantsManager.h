#pragma once

#include "model/MyConstant.h"

#include <optional>
#include <string>

// Reads constants from the store; callers apply their own default to a missing one.
class MyConstantsManager {
public:
    std::optional<MyConstant> getConstant(const std::string& constantId) const;
    // Starts the constants synchronisation (the network manager already does it at configure).
    void initialize();
};
