#pragma once

#include "platform/Json.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The disk operations of a settings store; tests replace them to put faults in. Unset: the
// real ones.
struct SettingsDisk {
    // Reads a whole file; nullopt, with errno set, when it cannot (as readFile).
    std::function<std::optional<std::string>(const std::filesystem::path&)> read;
    // Locks an open folder as flock(fd, LOCK_EX) does: 0, or -1 with errno set.
    std::function<int(int fd)> lockFolder;
    // Replaces a file's content as writeFileAtomically does: nothing, or the error text.
    std::function<std::optional<std::string>(const std::filesystem::path&, std::string_view)> write;
};

// The settings store: values by key in one JSON file, rewritten atomically on every write.
// Thread-safe, and safe beside other processes on the same file (the command-line tools, a
// second start): a write changes only its own key in what the file holds at that moment, under
// an advisory lock, and reads see what other processes wrote. A missing key reads as null. A
// file that reads whole but is no settings object is kept aside as "<name>.corrupt-<stamp>" and
// the store starts empty; one that cannot be read at the moment is left as it is.
class Settings {
public:
    // An empty path keeps the values in memory only.
    explicit Settings(std::filesystem::path file = {}, SettingsDisk disk = {});

    Json value(std::string_view key) const;
    std::optional<std::string> string(std::string_view key) const;
    std::optional<bool> boolean(std::string_view key) const;

    // Each write reaches the disk before it returns; a failed write (also one that could not
    // read what the file holds first) is logged, and the change is kept in memory and written
    // again with the next write.
    void setValue(std::string_view key, Json value);
    void setString(std::string_view key, std::string_view value) { setValue(key, Json(value)); }
    void setBoolean(std::string_view key, bool value) { setValue(key, Json(value)); }
    void remove(std::string_view key);

    // A write that the user must be able to count on: it is kept only when it reaches the
    // disk. On a failure nothing changes (the key reads what it read before) and the reason is
    // answered; it is logged as well.
    std::optional<std::string> saveValue(std::string_view key, Json value);
    std::optional<std::string> saveString(std::string_view key, std::string_view value) {
        return saveValue(key, Json(value));
    }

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
    enum class Read { Fresh, Failed, Corrupt };
    // Reads the file again when another writer replaced it. Failed: it could not be read (errno
    // set) and is read again next time; Corrupt: it read whole but held no settings object.
    Read refreshLocked() const;
    void keepAsideLocked() const;
    // Writes every unsaved change with the file's current keys; the error when it cannot.
    std::optional<std::string> writeLocked();

    std::filesystem::path file_;
    SettingsDisk disk_;
    mutable std::atomic<bool> lockFailureLogged_{false};
    mutable std::mutex mutex_;
    mutable Json values_ = Json::object();
    mutable Version seen_;
    // Changes of this process that have not reached the file yet (null: removed).
    std::map<std::string, Json, std::less<>> unsaved_;
};

} // namespace platform
