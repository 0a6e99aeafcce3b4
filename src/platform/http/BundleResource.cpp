/*
 * Turns "bundle:" URLs into files under a resource folder and reads them. Resolution matches the
 * scheme without regard to case and percent-decodes the rest. It then refuses empty paths, NULs,
 * absolute paths and ".." components, canonicalizes both the folder and the target so that every
 * symbolic link is followed, and checks that the target still lies inside the folder. Reading
 * resolves first, then opens the file without following a final link, requires a regular file, and
 * enforces the size limit both against the size fstat reports and while reading. Every failure is
 * an HttpError carrying the redacted URL and status 0.
 */
#include "platform/http/BundleResource.h"

#include "platform/Text.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform::http {

namespace {

constexpr std::string_view kScheme = "bundle:";

// The message reads "bundle resource <redacted URL>: <what>"; the status is 0 because no HTTP
// exchange takes place.
HttpError bundleError(ErrorKind kind, std::string_view url, std::string_view what) {
    return {kind, "bundle resource " + redactUrl(std::string(url)) + ": " + std::string(what), 0};
}

// True when `path` is `root` or lies beneath it; both are canonical.
bool isWithin(const fs::path& path, const fs::path& root) {
    // Compares whole components, not characters: root /a/b accepts /a/b/c (the components /, a and
    // b all match) but refuses /a/bc, because "bc" differs from "b". A plain string-prefix test
    // would accept /a/bc.
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p) {
        if (r->empty()) continue; // a trailing separator of the root
        if (p == path.end() || *p != *r) return false;
    }
    return true;
}

} // namespace

bool isBundleUrl(std::string_view url) {
    // Each URL character is lower-cased before it is compared with the lower-case scheme, so
    // "BUNDLE:x" is accepted. A bare "bundle:" passes here and is refused later as having no path.
    if (url.size() < kScheme.size()) return false;
    for (std::size_t i = 0; i < kScheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i]) return false;
    return true;
}

Result<fs::path> resolveBundleUrl(const fs::path& resources, std::string_view url) {
    if (!isBundleUrl(url))
        return bundleError(ErrorKind::UnsupportedScheme, url, "not a bundle URL");
    // Decoding comes before the path checks, so an escaped ".." or an escaped leading slash is
    // still caught.
    auto decoded = text::percentDecoded(url.substr(kScheme.size()));
    if (!decoded) return bundleError(ErrorKind::InvalidUrl, url, "bad percent escape");
    const std::string& rel = *decoded;
    if (rel.empty()) return bundleError(ErrorKind::InvalidUrl, url, "no path");
    // A NUL would cut the path short once it is handed to the system as a C string.
    if (rel.find('\0') != std::string::npos)
        return bundleError(ErrorKind::InvalidUrl, url, "NUL in the path");
    if (rel.front() == '/')
        return bundleError(ErrorKind::OutsideResources, url, "absolute paths are refused");
    // Any ".." component is refused, even one that would stay inside the folder, such as "a/../b".
    for (const auto& part : fs::path(rel))
        if (part == "..") return bundleError(ErrorKind::OutsideResources, url, "\"..\" is refused");

    std::error_code ec;
    // canonical requires the path to exist, so a missing folder fails here.
    fs::path root = fs::canonical(resources, ec);
    if (ec) return bundleError(ErrorKind::NotFound, url, "the resource folder is missing");
    // Following links here is what lets the next check see where a link really leads.
    fs::path target = fs::canonical(root / rel, ec);
    if (ec) return bundleError(ErrorKind::NotFound, url, "no such resource");
    if (!isWithin(target, root))
        return bundleError(ErrorKind::OutsideResources, url, "a link leads out of the resources");
    return target;
}

Result<Bytes> readBundleUrl(const fs::path& resources, std::string_view url,
                            std::int64_t maxBytes) {
    auto resolved = resolveBundleUrl(resources, url);
    if (!resolved) return resolved.error();

    // O_NOFOLLOW makes the open fail if the final component is a symbolic link at this moment,
    // such as one put there after resolution.
    int fd = ::open(resolved->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return bundleError(ErrorKind::NotFound, url, std::strerror(errno));
    struct stat st {};
    // Directories, devices and other non-regular files are all reported as NotFound.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return bundleError(ErrorKind::NotFound, url, "not a file");
    }
    // This first check refuses a file that is already too large, before any byte is read.
    if (st.st_size > maxBytes) {
        ::close(fd);
        return bundleError(ErrorKind::TooLarge, url,
                           "larger than " + std::to_string(maxBytes) + " bytes");
    }
    Bytes bytes;
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    // The file is read in 64 KiB chunks.
    char buffer[64 * 1024];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is retried.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int err = errno;
            ::close(fd);
            return bundleError(ErrorKind::NotFound, url, std::strerror(err));
        }
        // A read of 0 bytes is the end of the file.
        if (n == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + n);
        // The file may grow after fstat.
        if (static_cast<std::int64_t>(bytes.size()) > maxBytes) {
            ::close(fd);
            // Failing as soon as the running total passes maxBytes bounds memory even when the
            // file keeps growing.
            return bundleError(ErrorKind::TooLarge, url,
                               "larger than " + std::to_string(maxBytes) + " bytes");
        }
    }
    ::close(fd);
    return bytes;
}

} // namespace platform::http
