#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The last-update stamps of events and news in the settings store. A stamp only moves forward:
// texts "yyyy-MM-dd HH:mm:ss" are compared as civil date and time (no time zone), so a stamp that
// falls in a daylight-saving gap or repeats in the autumn hour is compared like any other.
class MyUpdateManager {
public:
    static constexpr const char* kKeyLastUpdateNews = "KEY_LAST_UPDATE_NEWS";
    static constexpr const char* kKeyLastUpdateEvents = "KEY_LAST_UPDATE_EVENTS";

    // The process-wide manager, created on first call.
    static MyUpdateManager& instance();

    void initialize() {}

    void saveLastUpdate_News(const std::string& stamp);
    void saveLastUpdate_Events(const std::string& stamp);
    // The same as saving each stamp in turn, with one write of the settings at most.
    void saveLastUpdates_Events(const std::vector<std::string>& stamps);
    std::optional<std::string> getLastUpdate_News() const;
    std::optional<std::string> getLastUpdate_Events() const;

    std::optional<std::string> getDate(std::string_view key) const;
    void saveDate(std::string_view key, const std::string& value);

    // Whether `text` is a readable stamp, and the fields of one for comparison.
    static bool isReadableStamp(std::string_view text);

private:
    MyUpdateManager() = default;
    void moveForward(std::string_view key, const std::vector<std::string>& stamps);

    // Two callbacks may move one stamp at once: the read, compare and write run as one step.
    std::mutex mutex_;
};
