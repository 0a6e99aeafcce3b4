#include "platform/rtdb/LocalBackend.h"

#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Platform.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform::rtdb {

namespace {

// Locations with at least this many children are read off the calling thread.
constexpr std::size_t kLoadAside = 512;

// The kind of value a JSON text holds, from its first character; null when no JSON value
// starts so.
const char* kindOfText(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    auto at = text.find_first_not_of(" \t\r\n");
    char c = at == std::string_view::npos ? ' ' : text[at];
    switch (c) {
    case '{':
        return "object";
    case '[':
        return "array";
    case '"':
        return "string";
    case 't':
    case 'f':
        return "boolean";
    case 'n':
        return "null";
    case '-':
        return "number";
    default:
        return c >= '0' && c <= '9' ? "number" : nullptr;
    }
}

std::string megabytes(std::uintmax_t bytes) {
    return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MB";
}

// What a path that is not a regular file is, for the refusal.
std::string notAFile(const fs::path& file, mode_t mode) {
    const char* kind = S_ISDIR(mode)                    ? "is a folder"
                       : S_ISFIFO(mode)                 ? "is a pipe"
                       : S_ISSOCK(mode)                 ? "is a socket"
                       : S_ISCHR(mode) || S_ISBLK(mode) ? "is a device"
                                                        : "is something else";
    return file.string() + " " + kind + ", not a file";
}

// The text of a tree file of at most `limit` bytes; its size is known before anything is read,
// and a text that cannot be a tree is refused from its first bytes. A stop asked for ends the
// read soon, with nothing.
std::optional<std::string> readTreeText(const fs::path& file, const LocalOptions& options,
                                        DatabaseError& error, const std::stop_token& stop) {
    const std::uintmax_t limit = options.maxFileBytes;
    // Opened without waiting, so that a pipe with no writer (or a device) cannot block the
    // open; only a regular file is read.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int cause = errno;
        struct stat st {};
        if (cause == ENOENT)
            error = DatabaseError{ErrorCode::NotFound, file.string() + " does not exist"};
        else if (::stat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            error = DatabaseError{ErrorCode::Unavailable, notAFile(file, st.st_mode)};
        else
            error = DatabaseError{ErrorCode::Unavailable,
                                  "cannot read " + file.string() + ": " + std::strerror(cause)};
        return std::nullopt;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = DatabaseError{ErrorCode::Unavailable, "cannot read " + file.string()};
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        error = DatabaseError{ErrorCode::Unavailable, notAFile(file, st.st_mode)};
        return std::nullopt;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    auto tooLarge = [&](std::uintmax_t size) {
        std::string text =
            file.string() + " is " + megabytes(size) + ", above the limit of " + megabytes(limit);
        if (!options.limitName.empty()) text += " (" + options.limitName + ")";
        error = DatabaseError{ErrorCode::TooLarge, std::move(text)};
        return std::nullopt;
    };
    if (std::uintmax_t(st.st_size) > limit) return tooLarge(std::uintmax_t(st.st_size));
    std::string text;
    text.reserve(std::size_t(st.st_size));
    char buffer[64 * 1024];
    bool checked = false;
    for (;;) {
        if (stop.stop_requested()) return std::nullopt;
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = DatabaseError{ErrorCode::Unavailable,
                                  "cannot read " + file.string() + ": " + std::strerror(errno)};
            return std::nullopt;
        }
        if (n == 0) break;
        // A file that grows while it is read is held to the same limit.
        if (text.size() + std::size_t(n) > limit) return tooLarge(text.size() + std::size_t(n));
        text.append(buffer, std::size_t(n));
        if (!checked && text.find_first_not_of(" \t\r\n\xEF\xBB\xBF") != std::string::npos) {
            checked = true;
            const char* kind = kindOfText(text);
            if (!kind) {
                error = DatabaseError{ErrorCode::InvalidData, file.string() + " is not JSON"};
                return std::nullopt;
            }
            if (std::strcmp(kind, "object") != 0 && std::strcmp(kind, "null") != 0) {
                error = DatabaseError{ErrorCode::InvalidData, file.string() + " holds a " + kind +
                                                                  ", not a tree of children"};
                return std::nullopt;
            }
        }
    }
    return text;
}

// The tree of a file, or why it cannot serve as one: missing, not a regular file, unreadable,
// above the size limit, not JSON, or a root that is neither an object nor null (a database is a
// tree of named children). Nothing, and no reason, when a stop is asked for meanwhile.
std::optional<NodePtr> loadTree(const fs::path& file, const LocalOptions& options,
                                DatabaseError& error, const std::stop_token& stop) {
    auto text = readTreeText(file, options, error, stop);
    if (!text) return std::nullopt;
    // The text becomes the tree: its records stay text until a listener reads them.
    auto tree = Node::parse(std::move(*text), stop);
    if (stop.stop_requested()) return std::nullopt;
    if (!tree) {
        error = DatabaseError{ErrorCode::InvalidData, file.string() + " is not JSON"};
        return std::nullopt;
    }
    return tree;
}

} // namespace

LocalBackend::LocalBackend(Json tree)
    : hub_(std::make_shared<ListenerHub>(platform::current().mainLoop)),
      tree_(Node::fromJson(tree)) {}

LocalBackend::LocalBackend(fs::path file, LocalOptions options)
    : hub_(std::make_shared<ListenerHub>(platform::current().mainLoop)),
      options_(std::move(options)) {
    std::error_code ec;
    file_ = fs::absolute(file, ec);
    if (ec) file_ = std::move(file);
    if (options_.loadAside) {
        loading_ = true;
        loader_ = std::thread([this] { loadFile(); });
        return;
    }
    loadFile();
}

void LocalBackend::loadFile() {
    const auto started = std::chrono::steady_clock::now();
    debug("reading " + file_.string());
    DatabaseError error;
    auto tree = loadTree(file_, options_, error, stop_.get_token());
    std::vector<WaitingRead> reads;
    {
        std::lock_guard lock(mutex_);
        // Stopped: what waits for the tree hears nothing, as the process ends.
        if (stop_.stop_requested()) {
            debug("stopped reading " + file_.string());
            return;
        }
        if (tree) {
            debug("read " + file_.string() + " in " +
                  std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - started)
                                     .count()) +
                  " ms");
            tree_ = std::move(*tree);
        } else {
            // An empty catalogue would pass for the real one: every listener and read fails
            // instead, until the file can be read.
            log("cannot read the database: " + error.description());
            readFailure_ = error;
            failedToLoad_ = true;
        }
        if (loading_) {
            loading_ = false;
            reads = std::move(waitingReads_);
            // The listeners attached meanwhile: their views are loaded here, off the thread
            // that attached them.
            if (readFailure_)
                hub_->cancelWhere([](const QuerySpec&) { return true; }, *readFailure_);
            else
                hub_->applyAll([this](ListenerHub::View& view) {
                    return view.reset(nodeAt(view.spec().path));
                });
        }
    }
    for (auto& read : reads)
        observeSingleValue(read.spec, std::move(read.callback), std::move(read.cancel));
    if (options_.watch && !stop_.stop_requested()) startWatching();
}

LocalBackend::~LocalBackend() {
    stop();
    if (inotifyFd_ >= 0) ::close(inotifyFd_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

void LocalBackend::stop() {
    stop_.request_stop();
    if (loader_.joinable()) loader_.join();
    // Started by the loader, if at all: known once it has ended.
    if (watcher_.joinable()) {
        std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(wakeFd_, &one, sizeof one);
        watcher_.join();
    }
}

void LocalBackend::startWatching() {
    inotifyFd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (inotifyFd_ < 0 || wakeFd_ < 0) {
        log(std::string("cannot watch ") + file_.string() + ": " + std::strerror(errno));
        return;
    }
    // The folder is watched, not the file: an atomic write replaces the file's inode.
    auto folder = file_.parent_path();
    if (::inotify_add_watch(inotifyFd_, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
        log("cannot watch " + folder.string() + ": " + std::strerror(errno));
        return;
    }
    watcher_ = std::thread([this] { watch(); });
}

void LocalBackend::watch() {
    const std::string name = file_.filename().string();
    alignas(inotify_event) std::array<char, 8192> buffer{};
    for (;;) {
        std::array<pollfd, 2> fds{pollfd{inotifyFd_, POLLIN, 0}, pollfd{wakeFd_, POLLIN, 0}};
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            log(std::string("file watch stopped: ") + std::strerror(errno));
            return;
        }
        if (fds[1].revents) return;
        bool changed = false;
        for (;;) {
            ssize_t n = ::read(inotifyFd_, buffer.data(), buffer.size());
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
                if ((event->mask & IN_Q_OVERFLOW) || (event->len > 0 && name == event->name))
                    changed = true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        if (changed) reload();
    }
}

bool LocalBackend::reload() {
    if (file_.empty()) return false;
    DatabaseError error;
    auto tree = loadTree(file_, options_, error, stop_.get_token());
    if (stop_.stop_requested()) return false;
    if (!tree) {
        log(error.description() + "; keeping the tree loaded before");
        return false;
    }
    std::lock_guard lock(mutex_);
    tree_ = std::move(*tree);
    if (failedToLoad_) {
        // Listeners cancelled meanwhile stay cancelled; new ones and reads work again.
        failedToLoad_ = false;
        readFailure_.reset();
        log(file_.string() + " can be read now");
    }
    hub_->applyAll(
        [this](ListenerHub::View& view) { return view.reset(nodeAt(view.spec().path)); });
    return true;
}

NodePtr LocalBackend::nodeAt(std::string_view path) const {
    return Node::find(tree_, path);
}

void LocalBackend::applyWrites(const std::vector<std::string>& paths) {
    hub_->applyAll([&](ListenerHub::View& view) -> std::vector<ViewEngine::Change> {
        const std::string& at = view.spec().path;
        bool whole = false;
        std::vector<std::string> keys;
        for (const auto& written : paths) {
            if (auto rel = path::relative(at, written)) {
                if (rel->empty())
                    whole = true;
                else
                    keys.push_back(path::firstSegment(*rel));
            } else if (path::relative(written, at)) {
                whole = true;
            }
        }
        // The other children are the very nodes of the new tree: nothing to do for them.
        if (whole) return view.reset(nodeAt(at));
        if (keys.empty()) return std::vector<ViewEngine::Change>{};
        return view.refresh(nodeAt(at), keys);
    });
}

void LocalBackend::set(std::string_view where, Json value) {
    std::string at = path::normalize(where);
    NodePtr node = Node::fromJson(value);
    std::lock_guard lock(mutex_);
    tree_ = Node::setAt(tree_, at, std::move(node));
    applyWrites({at});
}

void LocalBackend::update(std::string_view where, const Json& values) {
    if (!values.is_object()) {
        log("an update of /" + path::normalize(where) + " needs an object of values");
        return;
    }
    std::vector<std::string> written;
    std::vector<NodePtr> nodes;
    for (auto it = values.begin(); it != values.end(); ++it)
        nodes.push_back(Node::fromJson(it.value()));
    std::lock_guard lock(mutex_);
    std::size_t i = 0;
    for (auto it = values.begin(); it != values.end(); ++it) {
        std::string at = path::concat(where, it.key());
        tree_ = Node::setAt(tree_, at, std::move(nodes[i++]));
        written.push_back(std::move(at));
    }
    applyWrites(written);
}

void LocalBackend::remove(std::string_view where) {
    set(where, Json());
}

void LocalBackend::cancel(std::string_view pathPrefix, const DatabaseError& error) {
    std::string prefix = path::normalize(pathPrefix);
    std::lock_guard lock(mutex_);
    hub_->cancelWhere(
        [&](const QuerySpec& spec) { return path::relative(prefix, spec.path).has_value(); },
        error);
}

void LocalBackend::setReadFailure(std::optional<DatabaseError> error) {
    std::lock_guard lock(mutex_);
    readFailure_ = std::move(error);
    failedToLoad_ = false;
}

std::optional<DatabaseError> LocalBackend::readFailure() const {
    std::lock_guard lock(mutex_);
    return readFailure_;
}

std::vector<std::string> LocalBackend::waitingLocations() const {
    return describeLocations(hub_->unloadedViews());
}

Json LocalBackend::value(std::string_view where) const {
    NodePtr node;
    {
        std::shared_lock lock(mutex_);
        node = nodeAt(path::normalize(where));
    }
    return Node::toJson(node);
}

Handle LocalBackend::observe(const QuerySpec& spec, EventType type, SnapshotCallback callback,
                             CancelCallback cancel) {
    std::shared_lock lock(mutex_);
    auto attached = hub_->add(spec, type, std::move(callback), std::move(cancel));
    if (loading_) {
        // Loaded with the tree, once it is read.
    } else if (readFailure_) {
        hub_->cancelListener(attached.handle, *readFailure_);
    } else if (attached.newView) {
        // A large location is loaded off the calling thread (the main one, as a rule), so that
        // the screens go on while its children are copied and ordered; they arrive as they
        // would from a server.
        NodePtr node = nodeAt(spec.path);
        std::weak_ptr<LocalBackend> weak = weak_from_this();
        if (node && node->byName() && node->members().size() >= kLoadAside && !weak.expired()) {
            platform::current().background->post(
                [weak, viewId = attached.viewId, serial = attached.serial, spec] {
                    auto self = weak.lock();
                    if (!self) return;
                    // Loaded without a lock (the tree never changes in place), and installed in
                    // one short step, so that other listeners attach and callbacks run meanwhile.
                    NodePtr at;
                    {
                        std::shared_lock lock(self->mutex_);
                        at = self->nodeAt(spec.path);
                    }
                    ViewEngine::View fresh(spec);
                    std::vector<ViewEngine::Change> changes =
                        fresh.reset(at, [] { return platform::ThreadPoolQueue::stopRequested(); });
                    // A quitting app drops the half-loaded view instead of waiting for it.
                    if (platform::ThreadPoolQueue::stopRequested()) return;
                    self->hub_->apply(viewId, serial, [&](ListenerHub::View& view) {
                        // A write loaded it meanwhile, with what the tree holds now.
                        if (view.loaded()) return std::vector<ViewEngine::Change>{};
                        view = std::move(fresh);
                        return std::move(changes);
                    });
                });
        } else {
            hub_->apply(attached.viewId, attached.serial,
                        [&](ListenerHub::View& view) { return view.reset(nodeAt(spec.path)); });
        }
    }
    return attached.handle;
}

void LocalBackend::observeSingleValue(const QuerySpec& spec, SnapshotCallback callback,
                                      CancelCallback cancel) {
    {
        std::lock_guard lock(mutex_);
        if (loading_) {
            waitingReads_.push_back({spec, std::move(callback), std::move(cancel)});
            return;
        }
    }
    std::shared_lock lock(mutex_);
    if (readFailure_) {
        hub_->deliverError(std::move(cancel), *readFailure_);
        return;
    }
    NodePtr node = nodeAt(spec.path);
    // Choosing among the children of a large location takes longer than a frame: it is done off
    // the calling thread (the main one, as a rule), on the tree as it is now, which never
    // changes in place.
    std::weak_ptr<LocalBackend> weak = weak_from_this();
    if (node && node->byName() && node->members().size() >= kLoadAside && !weak.expired()) {
        platform::current().background->post(
            [weak, node = std::move(node), spec, callback = std::move(callback)]() mutable {
                auto self = weak.lock();
                if (!self || platform::ThreadPoolQueue::stopRequested()) return;
                self->hub_->deliverValue(
                    std::move(callback),
                    DataSnapshot(path::lastSegment(spec.path), ViewEngine::select(node, spec)));
            });
        return;
    }
    // The value becomes a Json only when the callback reads it, off the lock.
    hub_->deliverValue(std::move(callback),
                       DataSnapshot(path::lastSegment(spec.path), ViewEngine::select(node, spec)));
}

void LocalBackend::removeObserver(Handle handle) {
    hub_->remove(handle);
}

std::string LocalBackend::locationText(std::string_view where) const {
    std::string base = file_.empty() ? std::string("memory:") : "file://" + file_.string();
    return base + "#/" + path::normalize(where);
}

} // namespace platform::rtdb
