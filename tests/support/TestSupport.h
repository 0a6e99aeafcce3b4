#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Log.h"

namespace testing_support {

// A fresh folder removed at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Collects log lines while alive.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    std::vector<std::string> lines() const;
    bool contains(const std::string& text) const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    platform::LogSink previous_;
};

// A local instant in Europe/Rome written as "yyyy-MM-dd HH:mm:ss" (tests pin TZ to that zone).
platform::TimePoint romeTime(const std::string& text);

} // namespace testing_support
