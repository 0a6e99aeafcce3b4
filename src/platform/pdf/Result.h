#pragma once

#include "platform/Result.h"

#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace platform::pdf {

enum class ErrorKind {
    Unreadable,    // the file cannot be read (missing, a folder, no permission)
    Damaged,       // not a PDF, or too broken to repair
    NeedsPassword, // encrypted and not unlocked
    NoSuchPage,    // a page number outside 1..page count
    TooLarge,      // a bitmap larger than an image may be
    Cancelled,     // the caller cancelled the work
    Failed,        // anything else the renderer reported (out of memory, broken content)
};

std::string_view toString(ErrorKind kind);

struct Error {
    ErrorKind kind = ErrorKind::Failed;
    std::string message; // for logs: what failed, with the renderer's own words when it has any
};

template <class T> using Result = platform::Result<T, Error>;

} // namespace platform::pdf
