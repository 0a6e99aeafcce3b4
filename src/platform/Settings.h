#pragma once

#include "platform/Json.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The settings store: values by key in one JSON file, rewritten atomically on every write.
// Thread-safe. A missing key reads as null. A file that cannot be read is kept aside as
// "<name>.corrupt-<stamp>" and the store starts empty.
class Settings {
public:
    // An empty path keeps the values in memory only.
    explicit Settings(std::filesystem::path file = {});

    Json value(std::string_view key) const;
    std::optional<std::string> string(std::string_view key) const;
    std::optional<bool> boolean(std::string_view key) const;

    // Each write reaches the disk before it returns; a failed write is logged.
    void setValue(std::string_view key, Json value);
    void setString(std::string_view key, std::string_view value) { setValue(key, Json(value)); }
    void setBoolean(std::string_view key, bool value) { setValue(key, Json(value)); }
    void remove(std::string_view key);

    const std::filesystem::path& file() const { return file_; }

private:
    void load();
    void flushLocked();

    std::filesystem::path file_;
    mutable std::mutex mutex_;
    Json values_ = Json::object();
};

} // namespace platform
