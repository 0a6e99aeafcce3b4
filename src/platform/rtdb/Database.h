#pragma once

#include "platform/rtdb/Backend.h"
#include "platform/rtdb/DatabaseReference.h"
#include "platform/rtdb/LocalBackend.h"
#include "platform/rtdb/Query.h"
#include "platform/rtdb/RestBackend.h"
#include "platform/rtdb/Types.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace platform::rtdb {

// One realtime database: references into its tree over a backend.
class Database : public std::enable_shared_from_this<Database> {
public:
    explicit Database(std::shared_ptr<Backend> backend);

    // The database an address names: a path or file: URL of a JSON tree → a LocalBackend on
    // that file with the local options (size limit); an http:// or https:// address → a
    // RestBackend with the options (auth token, cache folder, time-outs). Null with a reason in
    // `error` for anything else.
    static std::shared_ptr<Database> open(std::string_view address, RestOptions options = {},
                                          std::string* error = nullptr, LocalOptions local = {});

    // A database whose every listener and read fails with the reason (an address that could
    // not be opened): the app then tells the user instead of showing an empty catalogue.
    static std::shared_ptr<Database> unavailable(std::string reason);

    // The database the application uses. Until one is installed it is an empty in-memory tree.
    static std::shared_ptr<Database> instance();
    // Installs the database of the process (tests install a double); answers the previous one.
    static std::shared_ptr<Database> setInstance(std::shared_ptr<Database> database);

    // Keeps the synchronised tree on disk. Only before the first reference is made; later calls
    // are refused (false, with a log line).
    bool setPersistenceEnabled(bool enabled);
    bool isPersistenceEnabled() const { return persistence_; }

    DatabaseReference reference();
    DatabaseReference reference(std::string_view path);
    // Detaches a listener of any reference or query of this database.
    void removeObserver(Handle handle);
    // Locations whose listeners have not yet received their first state (see Backend).
    std::vector<std::string> waitingLocations() const { return backend_->waitingLocations(); }

    Backend& backend() { return *backend_; }
    const std::shared_ptr<Backend>& backendPointer() const { return backend_; }

private:
    std::shared_ptr<Backend> backend_;
    std::mutex mutex_;
    bool referenced_ = false;
    std::atomic<bool> persistence_{false};
};

} // namespace platform::rtdb
