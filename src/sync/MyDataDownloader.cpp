/*
 * Runs one download on the shared HTTP client and reports progress and the result. The completion
 * closure holds a shared pointer to the downloader. mutex_ guards task_ and finished_ between the
 * starting thread, the completion and cancel.
 */
#include "sync/MyDataDownloader.h"

#include "platform/Log.h"
#include "util/MyUtils.h"

#include <mutex>

std::shared_ptr<MyDataDownloader> MyDataDownloader::instance() {
    static std::shared_ptr<MyDataDownloader> shared = create();
    return shared;
}

std::shared_ptr<MyDataDownloader> MyDataDownloader::create() {
    auto downloader = std::shared_ptr<MyDataDownloader>(new MyDataDownloader());
    downloader->initialize();
    return downloader;
}

void MyDataDownloader::downloadDataFromUrl(const std::string& url, Completion completion,
                                           Progress progress) {
    MyUtils::logCurrentMethod("MyDataDownloader:downloadDataFromUrl");
    auto self = shared_from_this();
    auto onProgress = [progress = std::move(progress)](const platform::http::Progress& p) {
        // Percent goes through as given, nullopt included, and is dropped when no progress
        // callback was supplied.
        if (progress) progress(p.percent());
    };
    // The completion holds the downloader, so it lives for exactly one download.
    auto onDone = [self, completion = std::move(completion)](platform::http::Result<Bytes> result) {
        MyUtils::logCurrentMethod("MyDataDownloader:URLSession:task");
        {
            // The handle is dropped and the download marked finished before the caller's
            // completion runs, so a cancel from inside it finds nothing to stop.
            std::lock_guard lock(self->mutex_);
            self->finished_ = true;
            self->task_.reset();
        }
        if (!completion) return;
        if (result.ok()) {
            completion(std::move(result).value(), std::nullopt);
        } else {
            platform::log("MyDataDownloader: " + result.error().message);
            completion(std::nullopt, result.error().toGenericError());
        }
    };
    auto task = platform::http::HttpClient::shared()->download(url, std::move(onProgress),
                                                               std::move(onDone));
    std::lock_guard lock(mutex_);
    // A completion that already ran on the main thread leaves nothing to keep.
    if (!finished_) task_ = std::move(task);
}

void MyDataDownloader::cancel() {
    platform::http::DownloadHandle task;
    {
        std::lock_guard lock(mutex_);
        // The handle is taken out under the lock and cancelled outside it, so a callback that
        // locks mutex_ never waits on this thread. A second cancel finds it empty.
        task = std::move(task_);
    }
    if (task) task->cancel();
}
