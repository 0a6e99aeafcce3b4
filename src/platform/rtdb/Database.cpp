/*
 * Turns an address into a Database over a local or REST backend, and keeps the process-wide
 * instance. open trims the address, picks the backend by its scheme, and sends file: URLs through
 * filePath. instance and setInstance share one slot guarded by instanceMutex. Persistence can be
 * switched only until reference() first runs, since both take the database's own mutex.
 */
#include "platform/rtdb/Database.h"

#include "platform/Log.h"
#include "platform/rtdb/LocalBackend.h"

#include <cctype>

namespace platform::rtdb {

namespace {

std::mutex instanceMutex;
// A function-local static, so the slot is built on first use rather than at static initialisation.
std::shared_ptr<Database>& instanceSlot() {
    static std::shared_ptr<Database> slot;
    return slot;
}

// Lowercases at most n bytes; a shorter text yields a shorter result, so the prefix tests on it
// stay within the address.
std::string lowerPrefix(std::string_view text, std::size_t n) {
    std::string out;
    for (char c : text.substr(0, n))
        out.push_back(char(std::tolower(static_cast<unsigned char>(c))));
    return out;
}

// -1 marks a non-hex character, which leaves that "%" and the bytes after it undecoded in
// filePath.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The local path of a file: URL ("file:///a/b", "file://localhost/a/b", "file:/a/b").
std::optional<std::string> filePath(std::string_view url, std::string* error) {
    // Skips the five bytes of "file:"; open calls this only after matching that prefix in any
    // case.
    std::string_view rest = url.substr(5);
    if (rest.rfind("//", 0) == 0) {
        rest.remove_prefix(2);
        auto slash = rest.find('/');
        std::string_view host = rest.substr(0, slash);
        if (!host.empty() && lowerPrefix(host, host.size()) != "localhost") {
            if (error) *error = "a file: address must name this machine";
            return std::nullopt;
        }
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    if (rest.empty() || rest[0] != '/') {
        if (error) *error = "a file: address needs an absolute path";
        return std::nullopt;
    }
    std::string decoded;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        // "/a%20b" decodes to "/a b"; a "%" without two hex digits after it is kept as it is.
        if (rest[i] == '%' && i + 2 < rest.size() && hexValue(rest[i + 1]) >= 0 &&
            hexValue(rest[i + 2]) >= 0) {
            char c = char(hexValue(rest[i + 1]) * 16 + hexValue(rest[i + 2]));
            if (c == '\0') {
                if (error) *error = "a file: address cannot hold a NUL byte";
                return std::nullopt;
            }
            decoded.push_back(c);
            i += 2;
        } else {
            decoded.push_back(rest[i]);
        }
    }
    return decoded;
}

} // namespace

Database::Database(std::shared_ptr<Backend> backend) : backend_(std::move(backend)) {}

std::shared_ptr<Database> Database::open(std::string_view address, RestOptions options,
                                         std::string* error, LocalOptions local) {
    auto begin = address.find_first_not_of(" \t\r\n");
    if (begin == std::string_view::npos) {
        if (error) *error = "no database address";
        return nullptr;
    }
    // The length runs from the first to the last non-space byte: "  x.json\n" becomes "x.json".
    address = address.substr(begin, address.find_last_not_of(" \t\r\n") - begin + 1);
    std::string scheme = lowerPrefix(address, 8);
    if (scheme.rfind("http://", 0) == 0 || scheme.rfind("https://", 0) == 0) {
        if (auto problem = RestBackend::checkBaseUrl(address)) {
            if (error) *error = "unusable database address: " + *problem;
            return nullptr;
        }
        return std::make_shared<Database>(
            std::make_shared<RestBackend>(std::string(address), std::move(options)));
    }
    std::string file;
    if (scheme.rfind("file:", 0) == 0) {
        auto decoded = filePath(address, error);
        if (!decoded) return nullptr;
        file = std::move(*decoded);
    } else if (address.find("://") != std::string_view::npos) {
        if (error)
            *error = "unsupported database address (use a file path, file:, http:// or https://)";
        return nullptr;
    } else {
        file = std::string(address);
    }
    return std::make_shared<Database>(
        std::make_shared<LocalBackend>(std::filesystem::path(file), std::move(local)));
}

std::shared_ptr<Database> Database::unavailable(std::string reason) {
    // An empty in-memory tree whose reads all fail with Unavailable.
    auto backend = std::make_shared<LocalBackend>(Json());
    backend->setReadFailure(DatabaseError{ErrorCode::Unavailable, std::move(reason)});
    return std::make_shared<Database>(std::move(backend));
}

std::shared_ptr<Database> Database::instance() {
    std::lock_guard lock(instanceMutex);
    auto& slot = instanceSlot();
    // The fallback is made once and stays in the slot until setInstance replaces it.
    if (!slot) {
        log("no database configured; using an empty tree in memory");
        slot = std::make_shared<Database>(std::make_shared<LocalBackend>(Json()));
    }
    return slot;
}

std::shared_ptr<Database> Database::setInstance(std::shared_ptr<Database> database) {
    std::lock_guard lock(instanceMutex);
    // The old pointer is moved out before the new one is stored, so the caller gets it back;
    // storing null makes the next instance() build a fresh empty tree.
    auto previous = std::move(instanceSlot());
    instanceSlot() = std::move(database);
    return previous;
}

bool Database::setPersistenceEnabled(bool enabled) {
    std::lock_guard lock(mutex_);
    // reference() sets referenced_ under this same mutex, so a switch racing a first reference
    // either completes or is refused.
    if (referenced_) {
        log("persistence can only be switched before the first reference is made");
        return false;
    }
    persistence_ = enabled;
    backend_->setPersistenceEnabled(enabled);
    return true;
}

DatabaseReference Database::reference() {
    return reference({});
}

DatabaseReference Database::reference(std::string_view where) {
    {
        std::lock_guard lock(mutex_);
        referenced_ = true;
    }
    return DatabaseReference(shared_from_this(), std::string(where));
}

void Database::removeObserver(Handle handle) {
    backend_->removeObserver(handle);
}

} // namespace platform::rtdb
