#pragma once

#include "platform/GenericError.h"
#include "platform/Result.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace platform::http {

// A response body, the byte buffer type of the stored media.
using Bytes = std::vector<std::uint8_t>;

// Conversions for text bodies (JSON answers) and for tests.
Bytes toBytes(std::string_view text);
std::string toText(const Bytes& bytes);

enum class ErrorKind {
    InvalidUrl,        // no text, or a text that is not a URL
    UnsupportedScheme, // anything but http, https and bundle (also as a redirect target)
    OutsideResources,  // a bundle path that would leave the resource folder
    NotFound,          // a bundle resource that does not exist or is not a file
    ConnectFailed,     // host not found, connection refused or connect time-out
    TimedOut,          // the transfer stalled below the low-speed limit
    HttpStatus,        // the final response was not 2xx
    TooLarge,          // the body passed the size cap
    TooManyRedirects,
    Cancelled, // the client shut down while the transfer ran
    Network,   // any other transport failure (TLS, reset connection, ...)
};

std::string_view toString(ErrorKind kind);

struct HttpError {
    ErrorKind kind = ErrorKind::Network;
    std::string message; // for logs: says what failed and where (the URL without query)
    int status = 0;      // the HTTP status for ErrorKind::HttpStatus, else 0

    // The error handed to the app's callers: domain "platform.http", the HTTP status as code
    // for a status error, otherwise a negative code per kind (-1 - the kind's number).
    GenericError toGenericError() const;
};

template <class T> using Result = platform::Result<T, HttpError>;

// How far a download has come.
struct Progress {
    std::int64_t received = 0;
    std::optional<std::int64_t> expected; // the stated body length; nullopt when not stated

    // 0 to 100 when the length is known (truncated; 100 once every byte arrived), else nullopt.
    std::optional<int> percent() const;
};

using ProgressHandler = std::function<void(const Progress&)>;
using CompletionHandler = std::function<void(Result<Bytes>)>;

// A running download. cancel() is idempotent; once it has returned on the main thread neither
// the progress nor the completion handler runs again, and both are released. Dropping the
// handle does not cancel.
class DownloadTask {
public:
    virtual ~DownloadTask() = default;
    virtual void cancel() = 0;
    virtual bool isCancelled() const = 0;
};
using DownloadHandle = std::shared_ptr<DownloadTask>;

// Downloads over http and https, and reads the app's resources through "bundle:<relative path>".
class HttpClient {
public:
    virtual ~HttpClient() = default;

    // Starts a download. Progress reports and the completion (exactly once, unless cancelled)
    // run on the main loop installed when the download starts, never inside this call.
    virtual DownloadHandle download(const std::string& url, ProgressHandler progress,
                                    CompletionHandler completion) = 0;

    // Reads all bytes, blocking the calling thread until the read is over. The transfer itself
    // runs on the client's own thread. On a worker of a pool that is stopping (a quit), the read
    // is abandoned within a moment and ends with ErrorKind::Cancelled.
    virtual Result<Bytes> readAll(const std::string& url) = 0;

    // The instance the app uses; a CurlHttpClient with default options on first use.
    static std::shared_ptr<HttpClient> shared();
    // Replaces it (tests); null restores the default on next use. Returns the previous one.
    static std::shared_ptr<HttpClient> setShared(std::shared_ptr<HttpClient> client);
};

// Installs a client as the shared one for a scope and restores the previous one after it.
class ScopedHttpClient {
public:
    explicit ScopedHttpClient(std::shared_ptr<HttpClient> client);
    ~ScopedHttpClient();
    ScopedHttpClient(const ScopedHttpClient&) = delete;
    ScopedHttpClient& operator=(const ScopedHttpClient&) = delete;

private:
    std::shared_ptr<HttpClient> previous_;
};

// Percent-encodes everything but the unreserved characters (RFC 3986) and those in `keep`, for a
// query value or a path segment built from outside text.
std::string encodeComponent(std::string_view text, std::string_view keep = {});

// The URL as it may appear in a log line: scheme, host, port and path; user information,
// query and fragment (which can hold tokens) are left out.
std::string redactUrl(const std::string& url);

} // namespace platform::http
