/*
 * Provides the parts of the HTTP layer not tied to libcurl: error names and codes, progress
 * percentages, a mutex-guarded process-wide client slot, and helpers for bytes, percent-encoding
 * and URL redaction. shared() fills an empty slot with a CurlHttpClient on its first call;
 * setShared swaps in a client and returns the old one, which ScopedHttpClient puts back when it is
 * destroyed.
 */
#include "platform/http/HttpClient.h"

#include "platform/http/CurlHttpClient.h"

#include <algorithm>
#include <mutex>

namespace platform::http {

std::string_view toString(ErrorKind kind) {
    switch (kind) {
    case ErrorKind::InvalidUrl:
        return "invalid URL";
    case ErrorKind::UnsupportedScheme:
        return "unsupported scheme";
    case ErrorKind::OutsideResources:
        return "outside the resources";
    case ErrorKind::NotFound:
        return "not found";
    case ErrorKind::ConnectFailed:
        return "connect failed";
    case ErrorKind::TimedOut:
        return "timed out";
    case ErrorKind::HttpStatus:
        return "HTTP status";
    case ErrorKind::TooLarge:
        return "too large";
    case ErrorKind::TooManyRedirects:
        return "too many redirects";
    case ErrorKind::Cancelled:
        return "cancelled";
    case ErrorKind::Network:
        return "network error";
    }
    // Reached only for a value outside the listed enumerators, such as one cast from an integer.
    return "network error";
}

GenericError HttpError::toGenericError() const {
    if (kind == ErrorKind::HttpStatus) return {"platform.http", status};
    // Other kinds get negative codes so they cannot collide with HTTP statuses: a kind whose value
    // is 0 gives -1, and one whose value is 3 gives -4.
    return {"platform.http", -1 - static_cast<int>(kind)};
}

std::optional<int> Progress::percent() const {
    if (!expected) return std::nullopt;
    // An expected size of zero or less counts as complete; received 50 of expected 200 gives 25,
    // and results are clamped into 0..100.
    if (*expected <= 0) return 100;
    auto p = received * 100 / *expected;
    return static_cast<int>(std::clamp<std::int64_t>(p, 0, 100));
}

// --- the shared instance ---

namespace {
std::mutex sharedMutex;
std::shared_ptr<HttpClient>& sharedSlot() {
    static std::shared_ptr<HttpClient> client;
    return client;
}
} // namespace

std::shared_ptr<HttpClient> HttpClient::shared() {
    std::lock_guard lock(sharedMutex);
    auto& slot = sharedSlot();
    if (!slot) slot = std::make_shared<CurlHttpClient>();
    return slot;
}

std::shared_ptr<HttpClient> HttpClient::setShared(std::shared_ptr<HttpClient> client) {
    std::shared_ptr<HttpClient> previous;
    {
        std::lock_guard lock(sharedMutex);
        previous = std::exchange(sharedSlot(), std::move(client));
    }
    // The old client is returned after the lock is released, so if this was its last reference,
    // its destruction happens outside the lock.
    return previous;
}

ScopedHttpClient::ScopedHttpClient(std::shared_ptr<HttpClient> client)
    : previous_(HttpClient::setShared(std::move(client))) {}

ScopedHttpClient::~ScopedHttpClient() {
    // The replaced client may be the last reference; let it shut down outside the lock.
    auto replaced = HttpClient::setShared(std::move(previous_));
}

// --- text helpers ---

Bytes toBytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

std::string toText(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

std::string encodeComponent(std::string_view text, std::string_view keep) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
        // Characters listed in keep pass through unchanged; every other byte becomes %XX in
        // upper-case hex, so a space becomes %20.
        if (unreserved || keep.find(ch) != std::string_view::npos) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

std::string redactUrl(const std::string& url) {
    std::string out = url.substr(0, url.find_first_of("?#"));
    auto schemeEnd = out.find("://");
    if (schemeEnd == std::string::npos) return out;
    auto authorityStart = schemeEnd + 3;
    auto authorityEnd = out.find('/', authorityStart);
    if (authorityEnd == std::string::npos) authorityEnd = out.size();
    auto at = out.rfind('@', authorityEnd);
    if (at != std::string::npos && at >= authorityStart)
        out.erase(authorityStart, at + 1 - authorityStart);
    return out;
}

} // namespace platform::http
