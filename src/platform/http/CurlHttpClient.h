#pragma once

#include "platform/Dispatch.h"
#include "platform/http/HttpClient.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace platform::http {

struct HttpOptions {
    std::chrono::milliseconds connectTimeout{15000};
    // A transfer slower than lowSpeedLimit bytes per second for lowSpeedTime is abandoned.
    long lowSpeedLimit = 1;
    std::chrono::seconds lowSpeedTime{30};
    // Bodies above this size are refused (a stated length at once, others when they pass it).
    std::int64_t maxBytes = 64 * 1024 * 1024;
    long maxRedirects = 5;
    std::string userAgent = "ecm-catalogue/0.1";
    // The folder behind "bundle:"; empty: Paths::resources().
    std::filesystem::path resources;
};

class CurlEngine;

// The libcurl client. One thread drives every http(s) transfer through a curl multi handle; a
// second reads "bundle:" resources. Both are the client's own; neither runs caller code.
// Destroying the client stops both threads: transfers still running end with
// ErrorKind::Cancelled.
class CurlHttpClient final : public HttpClient {
public:
    explicit CurlHttpClient(HttpOptions options = {});
    ~CurlHttpClient() override;
    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

    DownloadHandle download(const std::string& url, ProgressHandler progress,
                            CompletionHandler completion) override;
    Result<Bytes> readAll(const std::string& url) override;

    const HttpOptions& options() const { return options_; }

private:
    HttpOptions options_;
    std::shared_ptr<CurlEngine> engine_;
    std::unique_ptr<ThreadPoolQueue> files_;
};

} // namespace platform::http
