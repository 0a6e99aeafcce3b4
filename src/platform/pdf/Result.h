#pragma once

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

// A value or an error, never both.
template <class T> class Result {
public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    const T& value() const& { return std::get<0>(v_); }
    T& value() & { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    const Error& error() const { return std::get<1>(v_); }

    const T* operator->() const { return &value(); }
    T* operator->() { return &value(); }
    const T& operator*() const& { return value(); }

private:
    std::variant<T, Error> v_;
};

} // namespace platform::pdf
