#pragma once

#include "platform/Json.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The settings store: values by key in one JSON file, rewritten atomically on every write.
// Thread-safe, and safe beside other processes on the same file (the command-line tools, a
// second start): a write changes only its own key in what the file holds at that moment, under
// an advisory lock, and reads see what other processes wrote. A missing key reads as null. A
// file that cannot be read is kept aside as "<name>.corrupt-<stamp>" and the store starts empty.
class Settings {
public:
    // An empty path keeps the values in memory only.
    explicit Settings(std::filesystem::path file = {});

    Json value(std::string_view key) const;
    std::optional<std::string> string(std::string_view key) const;
    std::optional<bool> boolean(std::string_view key) const;

    // Each write reaches the disk before it returns; a failed write is logged, and the change
    // is kept in memory and written again with the next write.
    void setValue(std::string_view key, Json value);
    void setString(std::string_view key, std::string_view value) { setValue(key, Json(value)); }
    void setBoolean(std::string_view key, bool value) { setValue(key, Json(value)); }
    void remove(std::string_view key);

    const std::filesystem::path& file() const { return file_; }

private:
    // What identifies one version of the file: a rewrite replaces the inode.
    struct Version {
        unsigned long long inode = 0, size = 0;
        long long modified = 0;
        bool exists = false;
        bool operator==(const Version&) const = default;
    };
    Version versionOnDisk() const;
    // Reads the file again when another writer replaced it; false when it could not be read.
    bool refreshLocked() const;
    void keepAsideLocked() const;

    std::filesystem::path file_;
    mutable std::mutex mutex_;
    mutable Json values_ = Json::object();
    mutable Version seen_;
    // Changes of this process that have not reached the file yet (null: removed).
    std::map<std::string, Json, std::less<>> unsaved_;
};

} // namespace platform
