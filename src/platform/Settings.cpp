#include "platform/Settings.h"

#include "platform/Log.h"
#include "platform/Paths.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform {

namespace {

// An advisory lock on the settings file's folder, held from a writer's re-read to its rename.
// The folder, not the file: each write replaces the file's inode, and a lock file of its own
// would be one more file beside the settings.
class FolderLock {
public:
    FolderLock(const fs::path& folder, const SettingsDisk& disk) {
        const fs::path dir = folder.empty() ? fs::path(".") : folder;
        fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0) {
            const int error = errno;
            error_ = "cannot open " + dir.string() + ": " + std::strerror(error);
            return;
        }
        while ((disk.lockFolder ? disk.lockFolder(fd_) : ::flock(fd_, LOCK_EX)) != 0) {
            const int error = errno;
            if (error == EINTR) continue;
            error_ = "cannot lock " + dir.string() + ": " + std::strerror(error);
            ::close(fd_);
            fd_ = -1;
            return;
        }
    }
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_); // releases the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Why the folder is not locked; empty when it is.
    const std::string& error() const { return error_; }

private:
    int fd_ = -1;
    std::string error_;
};

// Writing goes on without the lock: a change another program makes at the same moment may be
// lost, which the log says once per store rather than at every write.
void reportUnlocked(const FolderLock& lock, std::atomic<bool>& logged) {
    if (lock.error().empty() || logged.exchange(true)) return;
    log("Settings: " + lock.error() +
        "; writing without the lock, a change another program makes at the same moment may be "
        "lost");
}

void applyChanges(Json& values, const std::map<std::string, Json, std::less<>>& changes) {
    for (const auto& [key, value] : changes) {
        if (value.is_null())
            values.erase(key);
        else
            values[key] = value;
    }
}

} // namespace

Settings::Settings(fs::path file, SettingsDisk disk)
    : file_(std::move(file)), disk_(std::move(disk)) {
    if (file_.empty()) return;
    std::error_code ec;
    if (file_.has_parent_path()) fs::create_directories(file_.parent_path(), ec);
    // A folder that could not be made holds nothing to read or tidy: the first write tells.
    if (ec) return;
    FolderLock folder(file_.parent_path(), disk_);
    reportUnlocked(folder, lockFailureLogged_);
    removeStaleTemporaries(file_);
    std::lock_guard lock(mutex_);
    const Read read = refreshLocked();
    const int readError = errno;
    switch (read) {
    case Read::Fresh:
        break;
    case Read::Corrupt:
        keepAsideLocked();
        break;
    case Read::Failed:
        log("Settings: cannot read " + file_.string() + ": " + std::strerror(readError) +
            "; the file is left as it is and read again when next used");
        break;
    }
}

Settings::Version Settings::versionOnDisk() const {
    struct stat st {};
    if (::stat(file_.c_str(), &st) != 0) return {};
    Version v;
    v.exists = true;
    v.inode = st.st_ino;
    v.size = static_cast<unsigned long long>(st.st_size);
    v.modified = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    v.modified ^= static_cast<long long>(st.st_ctim.tv_nsec) << 1;
    return v;
}

Settings::Read Settings::refreshLocked() const {
    if (file_.empty()) return Read::Fresh;
    const Version now = versionOnDisk();
    if (now == seen_) return Read::Fresh;
    if (!now.exists) {
        seen_ = now;
        return Read::Fresh;
    }
    // A read that fails may pass (an interrupted disk, a file replaced meanwhile): nothing is
    // learnt, and the next use reads again.
    auto text = disk_.read ? disk_.read(file_) : readFile(file_);
    if (!text) return Read::Failed;
    seen_ = now;
    Json parsed = json::parseOrNull(*text);
    if (!parsed.is_object()) return Read::Corrupt;
    values_ = std::move(parsed);
    applyChanges(values_, unsaved_);
    return Read::Fresh;
}

void Settings::keepAsideLocked() const {
    // Keep the unreadable file for inspection and go on with what is in memory.
    auto stamp = std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
    fs::path aside = file_;
    aside += ".corrupt-" + std::to_string(stamp);
    std::error_code ec;
    fs::rename(file_, aside, ec);
    seen_ = versionOnDisk();
    if (ec)
        log("Settings: unreadable file " + file_.string() + " could not be kept aside (" +
            ec.message() + "); starting with defaults");
    else
        log("Settings: unreadable file " + file_.string() + " kept as " + aside.string() +
            "; starting with defaults");
}

Json Settings::value(std::string_view key) const {
    std::lock_guard lock(mutex_);
    // An unreadable file met here is left for the next writer, which holds the lock.
    refreshLocked();
    auto it = values_.find(key);
    return it == values_.end() ? Json() : *it;
}

std::optional<std::string> Settings::string(std::string_view key) const {
    Json v = value(key);
    if (!v.is_string()) return std::nullopt;
    return v.get<std::string>();
}

std::optional<bool> Settings::boolean(std::string_view key) const {
    Json v = value(key);
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number()) return v.get<double>() != 0;
    return std::nullopt;
}

void Settings::setValue(std::string_view key, Json value) {
    std::lock_guard lock(mutex_);
    unsaved_.insert_or_assign(std::string(key), std::move(value));
    writeLocked();
}

std::optional<std::string> Settings::saveValue(std::string_view key, Json value) {
    std::lock_guard lock(mutex_);
    // What the key read before, to be put back when the write fails.
    auto pending = unsaved_.find(key);
    std::optional<Json> wasUnsaved;
    if (pending != unsaved_.end()) wasUnsaved = pending->second;
    refreshLocked();
    auto held = values_.find(key);
    std::optional<Json> before;
    if (held != values_.end()) before = *held;

    unsaved_.insert_or_assign(std::string(key), std::move(value));
    auto error = writeLocked();
    if (!error) return std::nullopt;
    if (wasUnsaved)
        unsaved_.insert_or_assign(std::string(key), std::move(*wasUnsaved));
    else
        unsaved_.erase(std::string(key));
    if (before)
        values_[std::string(key)] = std::move(*before);
    else
        values_.erase(std::string(key));
    return error;
}

std::optional<std::string> Settings::writeLocked() {
    if (file_.empty()) {
        applyChanges(values_, unsaved_);
        unsaved_.clear();
        return std::nullopt;
    }
    std::error_code ec;
    if (file_.has_parent_path()) fs::create_directories(file_.parent_path(), ec);
    // Another process may have written since this one last read: its keys are kept, and only
    // the keys changed here are put over them.
    FolderLock folder(file_.parent_path(), disk_);
    reportUnlocked(folder, lockFailureLogged_);
    seen_ = Version{.inode = 1}; // read whatever is there now
    const Read read = refreshLocked();
    const int readError = errno;
    if (read == Read::Corrupt) keepAsideLocked();
    applyChanges(values_, unsaved_);
    std::optional<std::string> error;
    if (read == Read::Failed) {
        // Writing now would drop the keys other programs keep in the file.
        error = "cannot read what it holds (" + std::string(std::strerror(readError)) + ")";
    } else {
        const std::string bytes = json::dump(values_);
        error = disk_.write ? disk_.write(file_, bytes) : writeFileAtomically(file_, bytes);
    }
    if (error) {
        log("Settings: cannot save " + file_.string() + ": " + *error);
        return error;
    }
    unsaved_.clear();
    seen_ = versionOnDisk();
    return std::nullopt;
}

void Settings::remove(std::string_view key) {
    setValue(key, Json());
}

} // namespace platform
