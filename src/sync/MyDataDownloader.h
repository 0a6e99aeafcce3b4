#pragma once

#include "platform/GenericError.h"
#include "platform/http/HttpClient.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// One HTTP download with a progress and a completion callback; a fresh downloader serves each
// download and keeps itself alive until its completion has run. Callbacks run on the main loop.
class MyDataDownloader : public std::enable_shared_from_this<MyDataDownloader> {
public:
    using Bytes = platform::http::Bytes;
    // The bytes, or an error: a transport failure, or an answer whose status is not 2xx.
    using Completion =
        std::function<void(std::optional<Bytes> data, std::optional<platform::GenericError> error)>;
    // Percent received, 0 to 100, or nullopt while the length is not known.
    using Progress = std::function<void(std::optional<int> percent)>;

    // A shared downloader; nothing in the app uses it, every download makes its own.
    static std::shared_ptr<MyDataDownloader> instance();
    static std::shared_ptr<MyDataDownloader> create();

    void initialize() {}

    // Starts the download of `url` with the shared HTTP client.
    void downloadDataFromUrl(const std::string& url, Completion completion, Progress progress);
    // Stops a running download; neither callback runs afterwards.
    void cancel();

private:
    MyDataDownloader() = default;

    std::mutex mutex_;
    platform::http::DownloadHandle task_;
    bool finished_ = false;
};
