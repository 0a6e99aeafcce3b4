#pragma once

#include "platform/http/HttpClient.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::http {

// A client for tests that answers from a table, without any network. Downloads report their
// answer on the installed main loop like the real client (one progress report for a body, then
// the completion); with hold(true) answers wait until release() so a test can cancel first.
// Every URL asked for is recorded.
class FakeHttpClient final : public HttpClient {
public:
    // The answer for one URL; URLs without one answer HTTP status 404.
    void respond(const std::string& url, Result<Bytes> answer);
    void hold(bool held);
    // Sends every held answer (to the main loop of each download).
    void release();

    std::vector<std::string> requests() const;

    DownloadHandle download(const std::string& url, ProgressHandler progress,
                            CompletionHandler completion) override;
    Result<Bytes> readAll(const std::string& url) override;

private:
    Result<Bytes> answerFor(const std::string& url);

    mutable std::mutex mutex_;
    std::map<std::string, Result<Bytes>> answers_;
    std::vector<std::string> requests_;
    bool held_ = false;
    std::vector<std::function<void()>> waiting_;
};

} // namespace platform::http
