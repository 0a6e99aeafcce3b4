#pragma once

#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Platform.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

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

// Collects log lines while alive, trace lines included.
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
    bool previousTrace_;
};

// A local instant in Europe/Rome written as "yyyy-MM-dd HH:mm:ss" (tests pin TZ to that zone).
platform::TimePoint romeTime(const std::string& text);

// Test services installed over a fresh folder for the life of the object: fake clock at `start`,
// manual main loop, calendar in Europe/Rome with the Italian locale.
class TestPlatform {
public:
    explicit TestPlatform(platform::TimePoint start = romeTime("2024-06-15 12:00:00"));
    platform::Platform& get() { return platform::current(); }
    platform::FakeClock& clock() { return *get().fakeClock(); }
    const std::filesystem::path& root() const { return dir_.path(); }

private:
    TempDir dir_;
    std::optional<platform::ScopedPlatform> scope_;
};

// A port on 127.0.0.1 that nothing listens on: a connection to it is refused at once.
int closedLoopbackPort();

// Sets an environment variable for a scope and restores it after.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

} // namespace testing_support
