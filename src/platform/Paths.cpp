#include "platform/Paths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform {

namespace {
fs::path envPath(const char* name) {
    const char* v = std::getenv(name);
    if (v && *v) return fs::path(v);
    return {};
}
fs::path home() {
    auto h = envPath("HOME");
    return h.empty() ? fs::temp_directory_path() : h;
}
constexpr const char* kAppFolder = "ecm-catalogue";
} // namespace

Paths Paths::fromEnvironment() {
    auto root = envPath("ECM_CATALOGUE_HOME");
    if (!root.empty()) return Paths(root);
    auto data = envPath("XDG_DATA_HOME");
    if (data.empty()) data = home() / ".local" / "share";
    auto cache = envPath("XDG_CACHE_HOME");
    if (cache.empty()) cache = home() / ".cache";
    auto config = envPath("XDG_CONFIG_HOME");
    if (config.empty()) config = home() / ".config";
    return Paths(data / kAppFolder / "documents", cache / kAppFolder, data / kAppFolder / "support",
                 config / kAppFolder);
}

Paths::Paths(const fs::path& root)
    : Paths(root / "documents", root / "caches", root / "support", root / "config") {}

Paths::Paths(fs::path documents, fs::path caches, fs::path applicationSupport, fs::path config)
    : documents_(std::move(documents)), caches_(std::move(caches)),
      support_(std::move(applicationSupport)), config_(std::move(config)) {}

fs::path Paths::ensure(const fs::path& p) {
    std::error_code ec;
    fs::create_directories(p, ec);
    return p;
}

fs::path Paths::documents() const { return ensure(documents_); }
fs::path Paths::caches() const { return ensure(caches_); }
fs::path Paths::applicationSupport() const { return ensure(support_); }
fs::path Paths::config() const { return ensure(config_); }

fs::path Paths::resources() {
    auto dir = envPath("ECM_CATALOGUE_RESOURCES");
    if (!dir.empty()) return dir;
    return fs::path(ECM_RESOURCE_DIR);
}

std::optional<std::string> writeFileAtomically(const fs::path& target, std::string_view bytes) {
    std::error_code ec;
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    fs::path temp = target;
    temp += ".tmp-" + std::to_string(rng());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return "cannot create " + temp.string() + ": " + std::strerror(errno);
    const char* p = bytes.data();
    std::size_t left = bytes.size();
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
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        std::string err = std::strerror(errno);
        ::unlink(temp.c_str());
        return "cannot flush " + temp.string() + ": " + err;
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        std::string err = std::strerror(errno);
        ::unlink(temp.c_str());
        return "cannot rename to " + target.string() + ": " + err;
    }
    // Make the rename itself durable.
    if (target.has_parent_path()) {
        int dfd = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dfd >= 0) {
            ::fsync(dfd);
            ::close(dfd);
        }
    }
    return std::nullopt;
}

std::optional<std::string> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(out).str();
}

} // namespace platform
