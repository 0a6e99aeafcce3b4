#pragma once

#include <string>

namespace platform {

// The error handed to callers of asynchronous work: a domain and a code, nothing else.
struct GenericError {
    std::string domain;
    int code = 0;

    bool operator==(const GenericError&) const = default;
};

} // namespace platform
