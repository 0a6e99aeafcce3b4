/*
 * Decides where the application's folders and read-only resources live, and reads and writes whole
 * files. Folder roots come from ECM_CATALOGUE_HOME or else the XDG variables with home-based
 * defaults, and each getter creates its folder. Writes go through a temporary named
 * "<target>.tmp-<pid>-<random>" that is flushed and renamed over the target.
 * removeStaleTemporaries parses the pid out of that same name to decide whether its writer is
 * still running.
 */
#include "platform/Paths.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <pwd.h>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace platform {

namespace {
// An unset and an empty variable both give an empty path.
fs::path envPath(const char* name) {
    const char* v = std::getenv(name);
    if (v && *v) return fs::path(v);
    return {};
}
// The XDG variables count only when they hold an absolute path.
fs::path xdgPath(const char* name) {
    auto p = envPath(name);
    return p.is_absolute() ? p : fs::path();
}
// Falls back from HOME to the password entry of the current user, and then to the temporary
// directory.
fs::path home() {
    auto h = envPath("HOME");
    if (!h.empty()) return h;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir)
        return fs::path(pw->pw_dir);
    return fs::temp_directory_path();
}
constexpr const char* kAppFolder = "ecm-catalogue";
constexpr const char* kInstalledResources = "share/ecm-catalogue";
constexpr const char* kBuildTreeMarker = "ecm-catalogue-resources.txt";
} // namespace

// ECM_CATALOGUE_HOME overrides every XDG variable. With XDG_DATA_HOME=/d, documents are
// /d/ecm-catalogue/documents and support is /d/ecm-catalogue/support.
Paths Paths::fromEnvironment() {
    auto root = envPath("ECM_CATALOGUE_HOME");
    if (!root.empty()) return Paths(root);
    auto data = xdgPath("XDG_DATA_HOME");
    if (data.empty()) data = home() / ".local" / "share";
    auto cache = xdgPath("XDG_CACHE_HOME");
    if (cache.empty()) cache = home() / ".cache";
    auto config = xdgPath("XDG_CONFIG_HOME");
    if (config.empty()) config = home() / ".config";
    return Paths(data / kAppFolder / "documents", cache / kAppFolder, data / kAppFolder / "support",
                 config / kAppFolder);
}

Paths::Paths(const fs::path& root)
    : Paths(root / "documents", root / "caches", root / "support", root / "config") {}

Paths::Paths(fs::path documents, fs::path caches, fs::path applicationSupport, fs::path config)
    : documents_(std::move(documents)), caches_(std::move(caches)),
      support_(std::move(applicationSupport)), config_(std::move(config)) {}

// Creation errors are ignored: the path is returned anyway, and a failure shows when the folder is
// used.
fs::path Paths::ensure(const fs::path& p) {
    std::error_code ec;
    fs::create_directories(p, ec);
    return p;
}

fs::path Paths::documents() const {
    return ensure(documents_);
}
fs::path Paths::caches() const {
    return ensure(caches_);
}
fs::path Paths::applicationSupport() const {
    return ensure(support_);
}
fs::path Paths::config() const {
    return ensure(config_);
}

fs::path Paths::resources() {
    auto dir = envPath("ECM_CATALOGUE_RESOURCES");
    if (!dir.empty()) return dir;
    // The environment variable is checked on each call, but the search runs once per process.
    static const fs::path found = findResources();
    return found;
}

fs::path Paths::findResources() {
    std::error_code ec;
    fs::path exeDir = fs::read_symlink("/proc/self/exe", ec).parent_path();
    // Without /proc/self/exe the relative path is resolved against the current directory.
    if (ec || exeDir.empty()) return fs::path(kInstalledResources);
    // Installed: <prefix>/bin/<program> beside <prefix>/share/ecm-catalogue.
    fs::path installed = (exeDir / ".." / kInstalledResources).lexically_normal();
    if (fs::is_directory(installed / "strings", ec)) return installed;
    // In a build tree the build folder names the source tree's resources in a marker file; the
    // programs sit a few folders below it.
    fs::path at = exeDir;
    // Checks the program's folder and up to five parents, stopping at the root: for
    // build/bin/tests/prog it checks build/bin/tests, build/bin, build, and so on. An empty marker
    // file is passed over.
    for (int up = 0; up < 6 && !at.empty(); ++up, at = at.parent_path()) {
        if (auto text = readFile(at / kBuildTreeMarker)) {
            while (!text->empty() && (text->back() == '\n' || text->back() == '\r'))
                text->pop_back();
            if (!text->empty()) return fs::path(*text);
        }
        if (at == at.root_path()) break;
    }
    // Returned even when it does not exist.
    return installed;
}

std::optional<std::string> writeFileAtomically(const fs::path& target, std::string_view bytes) {
    std::error_code ec;
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
    // Each thread has its own generator. Together with the pid this keeps concurrent writers off
    // the same temporary, and O_EXCL fails rather than reuse one.
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    fs::path temp = target;
    temp += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(rng());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return "cannot create " + temp.string() + ": " + std::strerror(errno);
    // A file the user made private stays private after the rewrite.
    if (struct stat st{}; ::stat(target.c_str(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    // write may store fewer bytes than asked, so the loop advances and retries, including after
    // EINTR.
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            std::string err = std::strerror(errno);
            ::close(fd);
            ::unlink(temp.c_str());
            return "cannot write " + temp.string() + ": " + err;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // The data is flushed before the rename, and close is checked as well. Both failures remove
    // the temporary and leave the target untouched.
    int syncError = ::fsync(fd) != 0 ? errno : 0;
    int closeError = ::close(fd) != 0 ? errno : 0;
    if (syncError || closeError) {
        ::unlink(temp.c_str());
        return "cannot flush " + temp.string() + ": " +
               std::strerror(syncError ? syncError : closeError);
    }
    // The temporary sits in the target's folder, so rename replaces the target in one step on the
    // same file system.
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        std::string err = std::strerror(errno);
        ::unlink(temp.c_str());
        return "cannot rename to " + target.string() + ": " + err;
    }
    // Make the rename itself durable.
    if (target.has_parent_path()) {
        // A failure to open or sync the folder is ignored, and the write still counts as done.
        int dfd = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dfd >= 0) {
            ::fsync(dfd);
            ::close(dfd);
        }
    }
    return std::nullopt;
}

std::optional<std::string> readFile(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    // Read into a buffer of the file's size: a growing one would hold up to twice the text.
    std::string text;
    // One byte more than the size lets the final zero-length read at end of file fit without
    // doubling the buffer. Files that are not regular start at 65536 bytes and double.
    if (struct stat st{}; ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        text.reserve(std::size_t(st.st_size) + 1);
    for (;;) {
        std::size_t used = text.size();
        if (text.capacity() == used) text.reserve(std::max<std::size_t>(2 * used, 65536));
        // The string grows to its capacity for read to fill, then shrinks back to the bytes
        // actually read.
        text.resize(text.capacity());
        ssize_t n = ::read(fd, text.data() + used, text.size() - used);
        text.resize(used + std::size_t(std::max<ssize_t>(n, 0)));
        if (n > 0) continue;
        if (n < 0 && errno == EINTR) continue;
        ::close(fd);
        // A read error gives nullopt, while an empty file gives an empty string.
        if (n < 0) return std::nullopt;
        return text;
    }
}

void removeStaleTemporaries(const fs::path& target) {
    std::error_code ec;
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const std::string prefix = target.filename().string() + ".tmp-";
    std::vector<fs::path> stale;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.rfind(prefix, 0) != 0) continue;
        // A name with no digits after the prefix gives pid 0, which counts as dead, so the file is
        // removed.
        long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
        // kill with signal 0 only probes. EPERM means that the process exists under another user,
        // so its file is kept.
        bool alive = pid > 0 && (pid == ::getpid() || ::kill(static_cast<pid_t>(pid), 0) == 0 ||
                                 errno == EPERM);
        if (!alive) stale.push_back(it->path());
    }
    // Removal happens after the walk so the directory iterator never sees its own deletions.
    // Errors are ignored.
    for (const auto& p : stale)
        fs::remove(p, ec);
}

} // namespace platform
