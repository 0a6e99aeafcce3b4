/*
 * Serves canned HTTP answers to tests with no network. respond() fills a URL-keyed table, and
 * answerFor() records each request and looks up its answer, or builds a 404 error when there is
 * none. download() fixes that answer at once, then wraps it in a closure that posts progress and
 * completion to the main loop. With hold(true) these closures queue until release() runs them. One
 * mutex guards the table, the request log, the hold flag and the queue. readAll() answers directly
 * from the same table.
 */
#include "support/FakeHttpClient.h"

#include "platform/Platform.h"

#include <atomic>

namespace platform::http {

namespace {

class FakeDownload final : public DownloadTask {
public:
    // Only sets the flag; the task posted on the main loop checks it before reporting anything.
    void cancel() override { cancelled = true; }
    bool isCancelled() const override { return cancelled; }
    // Atomic because cancel() and the posted task's check can run on different threads.
    std::atomic<bool> cancelled{false};
};

} // namespace

void FakeHttpClient::respond(const std::string& url, Result<Bytes> answer) {
    std::lock_guard lock(mutex_);
    // A later respond() for the same URL replaces the earlier answer.
    answers_.insert_or_assign(url, std::move(answer));
}

void FakeHttpClient::hold(bool held) {
    std::lock_guard lock(mutex_);
    held_ = held;
}

void FakeHttpClient::release() {
    std::vector<std::function<void()>> waiting;
    {
        std::lock_guard lock(mutex_);
        // The queue is taken under the lock but run outside it, so the mutex is not held while
        // each send posts to a main loop.
        waiting.swap(waiting_);
    }
    for (auto& send : waiting)
        send();
}

std::vector<std::string> FakeHttpClient::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

Result<Bytes> FakeHttpClient::answerFor(const std::string& url) {
    std::lock_guard lock(mutex_);
    // Recorded before the lookup, so requests() lists every call, including those answered 404 and
    // those still held.
    requests_.push_back(url);
    auto it = answers_.find(url);
    if (it != answers_.end()) return it->second;
    return HttpError{ErrorKind::HttpStatus, redactUrl(url) + ": HTTP status 404", 404};
}

DownloadHandle FakeHttpClient::download(const std::string& url, ProgressHandler progress,
                                        CompletionHandler completion) {
    auto task = std::make_shared<FakeDownload>();
    auto main = platform::current().mainLoop;
    // answerFor() runs here, when download() is called: the request is logged and its answer fixed
    // even when held, and a later respond() for the URL does not change it.
    auto send = [task, main, answer = answerFor(url), progress = std::move(progress),
                 completion = std::move(completion)]() mutable {
        main->post([task, answer = std::move(answer), progress = std::move(progress),
                    completion = std::move(completion)]() mutable {
            // Cancelling after download() but before this task runs suppresses both progress and
            // completion.
            if (task->cancelled) return;
            if (answer && progress) {
                auto size = static_cast<std::int64_t>(answer->size());
                // A single report with done equal to total, for example {4, 4} for a 4-byte body;
                // errors get no progress.
                progress(Progress{size, size});
            }
            if (completion) completion(std::move(answer));
        });
    };
    bool held = false;
    {
        std::lock_guard lock(mutex_);
        held = held_;
        // The hold flag is read and the closure queued under one lock, so a concurrent release()
        // either takes this send or leaves it for the next release.
        if (held) waiting_.push_back(std::move(send));
    }
    if (!held) send();
    return task;
}

Result<Bytes> FakeHttpClient::readAll(const std::string& url) {
    return answerFor(url);
}

} // namespace platform::http
