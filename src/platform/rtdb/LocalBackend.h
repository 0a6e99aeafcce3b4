#pragma once

#include "platform/Json.h"
#include "platform/rtdb/Backend.h"
#include "platform/rtdb/ListenerHub.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace platform::rtdb {

struct LocalOptions {
    // Edits of the file by other programs reach the listeners.
    bool watch = true;
    // The largest tree file read; a larger one is refused before it is read.
    std::uintmax_t maxFileBytes = std::uintmax_t(512) << 20;
    // Where the limit comes from, named when a file is refused (a setting, say).
    std::string limitName;
    // The file is read and parsed on a thread of its own, so that opening a large tree costs
    // the calling thread nothing: listeners attached meanwhile hear of it once it is read, and
    // single reads are answered then (a file that cannot be read fails them then).
    bool loadAside = false;
};

// A database whose whole tree is held in memory: the embedded catalogue of the app and the
// double of the synchronisation tests. Built from a JSON file, it watches that file and reloads
// it when another program replaces it (written atomically, or closed after writing); the write
// API changes only the tree in memory, and a reload of the file replaces those changes.
class LocalBackend final : public Backend, public std::enable_shared_from_this<LocalBackend> {
public:
    // A tree kept in memory only.
    explicit LocalBackend(Json tree = Json());
    // The tree of a JSON file. A file that is missing, not a regular file, unreadable, above
    // the size limit, not JSON or whose root is a scalar or an array fails every listener and
    // read (see readFailure) until a reload reads it.
    LocalBackend(std::filesystem::path file, LocalOptions options);
    explicit LocalBackend(std::filesystem::path file, bool watch = true)
        : LocalBackend(std::move(file), LocalOptions{watch, LocalOptions{}.maxFileBytes, {}}) {}
    ~LocalBackend() override;
    LocalBackend(const LocalBackend&) = delete;
    LocalBackend& operator=(const LocalBackend&) = delete;

    // Writes; the listeners hear of them on the main loop.
    void set(std::string_view path, Json value);
    // Sets each {relative path: value} below `path` in one step.
    void update(std::string_view path, const Json& values);
    void remove(std::string_view path);
    // Cancels the listeners at or below the path prefix with the error.
    void cancel(std::string_view pathPrefix, const DatabaseError& error);
    // While set, listeners are cancelled as they attach and single reads fail with the error.
    void setReadFailure(std::optional<DatabaseError> error);
    // Why listeners and reads fail now, when they do.
    std::optional<DatabaseError> readFailure() const;
    // The raw value at a path (null when nothing is there).
    Json value(std::string_view path) const;
    // Reads the file again and tells the listeners what changed. Answers false (and keeps the
    // tree) when the file cannot be read or is not JSON.
    bool reload();
    const std::filesystem::path& file() const { return file_; }
    // Ends the backend's own threads for good, soon: a read of the file under way (aside, or a
    // reload) is abandoned and tells no one, and the file is no longer watched. For a process
    // that ends; the destructor does it too.
    void stop();

    Handle observe(const QuerySpec& spec, EventType type, SnapshotCallback callback,
                   CancelCallback cancel) override;
    void observeSingleValue(const QuerySpec& spec, SnapshotCallback callback,
                            CancelCallback cancel) override;
    void removeObserver(Handle handle) override;
    std::string locationText(std::string_view path) const override;
    std::vector<std::string> waitingLocations() const override;

private:
    // Reads the file (on the loading thread), then lets what waited for it go on.
    void loadFile();
    void applyWrites(const std::vector<std::string>& paths);
    void startWatching();
    void watch();
    NodePtr nodeAt(std::string_view path) const;

    std::shared_ptr<ListenerHub> hub_;
    // The tree: written under the exclusive lock, read (and views loaded) under the shared one;
    // taken before the hub's lock.
    mutable std::shared_mutex mutex_;
    // Never changed in place: a write makes a new tree sharing the unchanged nodes, so views
    // and snapshots hold parts of it without a copy.
    NodePtr tree_;
    std::optional<DatabaseError> readFailure_;
    bool failedToLoad_ = false; // readFailure_ holds why the file could not be read
    std::filesystem::path file_;
    LocalOptions options_;
    int inotifyFd_ = -1;
    int wakeFd_ = -1;
    std::thread watcher_;
    // While the file is read aside: the single reads asked meanwhile.
    bool loading_ = false;
    struct WaitingRead {
        QuerySpec spec;
        SnapshotCallback callback;
        CancelCallback cancel;
    };
    std::vector<WaitingRead> waitingReads_;
    std::thread loader_;
    std::stop_source stop_;
};

} // namespace platform::rtdb
