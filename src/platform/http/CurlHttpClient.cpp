/*
 * Performs HTTP downloads: http and https URLs go to one engine thread that drives a curl multi
 * handle, and "bundle:" URLs are read from the resource folder on a queue with one worker.
 * download wraps each request in a CurlDownload, which posts progress and completion to the main
 * loop; readAll blocks on a promise instead. A Transfer is shared between the caller and the
 * engine: the caller fills in the URL and handlers and may set the cancelled flag, while the curl
 * handle, body and abort reason are touched only on the engine thread. The engine takes queued
 * transfers under a mutex, adds them to the multi handle, and ends each one by handing its handler
 * either the body or an HttpError, at most once.
 */
#include "platform/http/CurlHttpClient.h"

#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Platform.h"
#include "platform/http/BundleResource.h"
#include "platform/http/CurlLibrary.h"
#include "platform/http/CurlSetup.h"

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <curl/curl.h>
#include <future>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace platform::http {

namespace {

// The message reads "<shown URL>: <what>"; a status of 0 means no HTTP status applies.
HttpError makeError(ErrorKind kind, const std::string& shownUrl, const std::string& what,
                    int status = 0) {
    return {kind, shownUrl + ": " + what, status};
}

void logFailure(const HttpError& error) {
    // Cancellations are expected, so they are not logged as failures.
    if (error.kind != ErrorKind::Cancelled) platform::log("HttpClient: " + error.message);
}

// How often a blocking read looks whether its pool is stopping.
constexpr std::chrono::milliseconds kStopCheck{50};

// Lower-cases ASCII letters only; other bytes are unchanged.
std::string lower(std::string_view text) {
    std::string out(text);
    for (auto& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Checks an http(s) URL and returns it in the form handed to curl. Blanks and non-ASCII bytes
// are percent-encoded, as a browser would; control characters make it no URL.
Result<std::string> normalizeHttpUrl(const std::string& url) {
    // Messages use the redacted form; the raw URL is only parsed.
    const std::string shown = redactUrl(url);
    if (url.empty()) return makeError(ErrorKind::InvalidUrl, "(empty)", "no URL");
    auto colon = url.find(':');
    bool schemeOk =
        colon != std::string::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(url[0]));
    for (std::size_t i = 0; schemeOk && i < colon; ++i) {
        auto c = static_cast<unsigned char>(url[i]);
        schemeOk = std::isalnum(c) || c == '+' || c == '-' || c == '.';
    }
    if (!schemeOk) return makeError(ErrorKind::InvalidUrl, shown, "not a URL");
    std::string scheme = lower(std::string_view(url).substr(0, colon));
    if (scheme != "http" && scheme != "https")
        return makeError(ErrorKind::UnsupportedScheme, shown,
                         "scheme \"" + scheme + "\" refused: only http, https and bundle");

    static constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(url.size());
    for (char ch : url) {
        auto c = static_cast<unsigned char>(ch);
        // Tab, line feed and DEL are control characters too, so any of them anywhere refuses the
        // whole URL.
        if (c < 0x20 || c == 0x7F) return makeError(ErrorKind::InvalidUrl, shown, "not a URL");
        // Each such byte becomes a percent sign and two upper-case hex digits: a blank becomes
        // %20, and byte 0xC3 becomes %C3 (high nibble C, low nibble 3).
        if (c == ' ' || c >= 0x80) {
            encoded += '%';
            encoded += hex[c >> 4];
            encoded += hex[c & 0xF];
        } else {
            encoded += static_cast<char>(c);
        }
    }

    // A null handle is reported as a library load failure when curlLibraryLoaded() says the
    // library is missing, and as lack of memory otherwise.
    CURLU* handle = curl_url();
    if (!handle)
        return makeError(ErrorKind::Network, shown,
                         curlLibraryLoaded() ? "out of memory"
                                             : "the network library cannot be loaded");
    std::optional<std::string> normalized;
    // curl parses the encoded URL and then returns it in its normalised form; a URL it cannot
    // parse, or a read-back that fails, leaves normalized empty.
    if (curl_url_set(handle, CURLUPART_URL, encoded.c_str(), 0) == CURLUE_OK) {
        char* out = nullptr;
        if (curl_url_get(handle, CURLUPART_URL, &out, 0) == CURLUE_OK && out) normalized = out;
        curl_free(out);
    }
    curl_url_cleanup(handle);
    if (!normalized) return makeError(ErrorKind::InvalidUrl, shown, "not a URL");
    return *normalized;
}

// --- one http(s) transfer ---

struct Transfer {
    std::string url;      // normalised
    std::string shownUrl; // for messages
    // Called on the engine's thread; neither may block.
    std::function<void(std::int64_t received, std::optional<std::int64_t> expected)> onProgress;
    std::function<void(Result<Bytes>)> onDone;
    // Set from any thread by cancel; the engine checks it before it adds, polls or delivers the
    // transfer.
    std::atomic<bool> cancelled{false};

    // Owned by the engine's thread.
    CURL* easy = nullptr;
    // Given to curl when the handle is made; curl writes its detailed error text here, and
    // errorFromCurl prefers that text.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    Bytes body;
    std::optional<std::int64_t> expected;
    // The status is judged once, on the first chunk of body.
    bool responseChecked = false;
    // Set when the write callback refuses data. finish gives it precedence over the generic write
    // error that curl then reports.
    std::optional<HttpError> abortReason;
    // Copied from the engine's options in start, so the callback needs no access to them.
    std::int64_t maxBytes = 0;
};

// curl's write callback: each call brings size * count bytes. Returning anything other than that
// length stops the transfer.
std::size_t onBodyBytes(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    if (!t->responseChecked) {
        // Bodies reach this callback for the final response only (redirects are followed), so
        // the status can be judged before any byte is kept.
        t->responseChecked = true;
        long status = 0;
        curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
        // Any status outside 200–299 stops the transfer before any of its body is kept.
        if (status < 200 || status >= 300) {
            t->abortReason =
                makeError(ErrorKind::HttpStatus, t->shownUrl,
                          "HTTP status " + std::to_string(status), static_cast<int>(status));
            return CURL_WRITEFUNC_ERROR;
        }
        // A length of -1 means the server stated none, and expected stays empty.
        curl_off_t stated = -1;
        curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &stated);
        if (stated >= 0) t->expected = static_cast<std::int64_t>(stated);
    }
    // With maxBytes 1000 and 900 bytes kept, a chunk of 200 (total 1100) stops the transfer, while
    // a chunk of 100 (exactly 1000) is accepted.
    if (static_cast<std::int64_t>(t->body.size() + length) > t->maxBytes) {
        t->abortReason = makeError(ErrorKind::TooLarge, t->shownUrl,
                                   "body larger than " + std::to_string(t->maxBytes) + " bytes");
        return CURL_WRITEFUNC_ERROR;
    }
    t->body.insert(t->body.end(), data, data + length);
    // Called once per chunk on the engine thread, with the running total.
    if (t->onProgress) t->onProgress(static_cast<std::int64_t>(t->body.size()), t->expected);
    return length;
}

// Maps a curl result code to an ErrorKind; detail is curl's error-buffer text, or its generic text
// for the code when the buffer is empty.
HttpError errorFromCurl(const Transfer& t, CURLcode code, long maxRedirects) {
    std::string detail = t.errorBuffer[0] ? std::string(t.errorBuffer) : curl_easy_strerror(code);
    switch (code) {
    // The starting URL was already checked to be http or https, so this code can only come from a
    // redirect.
    case CURLE_UNSUPPORTED_PROTOCOL:
        return makeError(ErrorKind::UnsupportedScheme, t.shownUrl,
                         "redirect to a scheme other than http or https refused (" + detail + ")");
    case CURLE_TOO_MANY_REDIRECTS:
        return makeError(ErrorKind::TooManyRedirects, t.shownUrl,
                         "more than " + std::to_string(maxRedirects) + " redirects");
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
        return makeError(ErrorKind::ConnectFailed, t.shownUrl, detail);
    // A connect time above zero means the connection was made and the time-out came later; zero
    // means it never connected.
    case CURLE_OPERATION_TIMEDOUT: {
        curl_off_t connected = 0;
        curl_easy_getinfo(t.easy, CURLINFO_CONNECT_TIME_T, &connected);
        return makeError(connected > 0 ? ErrorKind::TimedOut : ErrorKind::ConnectFailed, t.shownUrl,
                         detail);
    }
    // Raised by curl itself when the stated size exceeds CURLOPT_MAXFILESIZE_LARGE.
    case CURLE_FILESIZE_EXCEEDED:
        return makeError(ErrorKind::TooLarge, t.shownUrl,
                         "body larger than " + std::to_string(t.maxBytes) + " bytes");
    case CURLE_URL_MALFORMAT:
        return makeError(ErrorKind::InvalidUrl, t.shownUrl, detail);
    default:
        return makeError(ErrorKind::Network, t.shownUrl, detail);
    }
}

} // namespace

// --- the engine: one thread driving a curl multi handle ---

class CurlEngine {
public:
    // The thread starts in the constructor body, after every member is constructed.
    explicit CurlEngine(HttpOptions options) : options_(std::move(options)) {
        thread_ = std::thread([this] { run(); });
    }

    // Stopping is flagged under the mutex, and the engine thread is woken and joined; the multi
    // handle is cleaned up only once that thread has gone.
    ~CurlEngine() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake();
        thread_.join();
        if (CURLM* multi = multi_.load()) curl_multi_cleanup(multi);
    }

    // Callable from any thread; the transfer is only queued here and is added to curl on the
    // engine thread.
    void start(std::shared_ptr<Transfer> t) {
        t->maxBytes = options_.maxBytes;
        {
            std::lock_guard lock(mutex_);
            incoming_.push_back(std::move(t));
        }
        wake();
    }

    // Only flags the transfer and wakes the engine; dropCancelled then removes its handle on the
    // engine thread.
    void cancel(Transfer& t) {
        t.cancelled = true;
        wake();
    }

private:
    // Taking and releasing mutex_ first means a waiter in failWithoutLibrary is either still
    // before its predicate check, and will see the new state, or already waiting, and will get the
    // notify. The multi wake-up ends a pending curl_multi_poll early.
    void wake() {
        { std::lock_guard lock(mutex_); }
        noLibrary_.notify_all();
        if (CURLM* multi = multi_.load()) curl_multi_wakeup(multi);
    }

    void run() {
        // libcurl is opened here, off the thread that asked for the first transfer. A wake-up
        // sent before the handle set exists is not lost: the loop looks at its queue first.
        initCurl();
        // multi_ is atomic because wake reads it from other threads, and may see null before this
        // store.
        multi_ = curl_multi_init();
        if (!multi_.load()) {
            failWithoutLibrary();
            return;
        }
        // Each pass adds queued transfers, drops cancelled ones, lets curl work, reaps finished
        // transfers, and then sleeps in poll.
        for (;;) {
            std::vector<std::shared_ptr<Transfer>> adding;
            bool stopping = false;
            {
                std::lock_guard lock(mutex_);
                adding.swap(incoming_);
                stopping = stopping_;
            }
            // Transfers still queued when stopping are given to shutDown, so they too get their
            // Cancelled result.
            if (stopping) {
                shutDown(adding);
                return;
            }
            for (auto& t : adding)
                add(std::move(t));
            // Done before perform, so a cancelled transfer gets no further callbacks.
            dropCancelled();

            int running = 0;
            curl_multi_perform(multi_, &running);
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi_, &left))
                if (msg->msg == CURLMSG_DONE) finish(msg->easy_handle, msg->data.result);

            // Waits up to 1000 ms for socket activity, or until wake calls curl_multi_wakeup.
            curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
        }
    }

    void add(std::shared_ptr<Transfer> t) {
        // A transfer cancelled while still queued is dropped without any result.
        if (t->cancelled) return;
        const auto& o = options_;
        // Without the scheme restriction the transfer is not safe to run: no handle then.
        CURL* e = makeEasyHandle(t->url, CurlSetup{o.maxRedirects, o.connectTimeout, o.userAgent},
                                 t->errorBuffer);
        if (!e) {
            deliver(*t, makeError(ErrorKind::Network, t->shownUrl,
                                  "cannot start a transfer restricted to http and https"));
            return;
        }
        t->easy = e;
        curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, o.lowSpeedLimit);
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, static_cast<long>(o.lowSpeedTime.count()));
        // Lets curl refuse a body early when its stated length is over the limit.
        curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(o.maxBytes));
        curl_easy_setopt(e, CURLOPT_USERAGENT, o.userAgent.c_str());
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &onBodyBytes);
        // The raw pointer stays valid because active_ holds the shared pointer until release
        // removes the handle.
        curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
        curl_multi_add_handle(multi_, e);
        active_.emplace(e, std::move(t));
    }

    // Cancelled transfers lose their handles here and receive no result.
    void dropCancelled() {
        for (auto it = active_.begin(); it != active_.end();) {
            if (it->second->cancelled) {
                release(*it->second);
                it = active_.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Handles that are no longer in active_, such as one dropped after cancellation, are ignored.
    void finish(CURL* e, CURLcode code) {
        auto it = active_.find(e);
        if (it == active_.end()) return;
        auto t = std::move(it->second);
        active_.erase(it);

        long status = 0;
        curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
        std::optional<HttpError> error;
        // The precedence is: a reason set by the write callback, then curl's own failure, then the
        // status. A response with no body never reaches the write callback, so a 404 with an empty
        // body is caught only by the status check.
        if (t->abortReason) {
            error = std::move(t->abortReason);
        } else if (code != CURLE_OK) {
            error = errorFromCurl(*t, code, options_.maxRedirects);
        } else if (status < 200 || status >= 300) {
            error = makeError(ErrorKind::HttpStatus, t->shownUrl,
                              "HTTP status " + std::to_string(status), static_cast<int>(status));
        }
        // The body is taken before release so it outlives the handle cleanup.
        Bytes body = std::move(t->body);
        release(*t);
        if (error) {
            deliver(*t, std::move(*error));
        } else {
            deliver(*t, std::move(body));
        }
    }

    void release(Transfer& t) {
        // Release can run twice for a transfer; the null handle makes the second call do nothing.
        if (!t.easy) return;
        curl_multi_remove_handle(multi_, t.easy);
        curl_easy_cleanup(t.easy);
        t.easy = nullptr;
    }

    // Nothing is delivered to a cancelled transfer. Moving onDone out makes a second delivery a
    // no-op, and clearing onProgress releases whatever its lambda captured.
    void deliver(Transfer& t, Result<Bytes> result) {
        if (t.cancelled) return;
        if (!result) logFailure(result.error());
        auto done = std::move(t.onDone);
        t.onProgress = nullptr;
        if (done) done(std::move(result));
    }

    // Both running and queued transfers get a Cancelled result; deliver still skips those already
    // cancelled by their callers.
    void shutDown(std::vector<std::shared_ptr<Transfer>>& waiting) {
        for (auto& [e, t] : active_) {
            release(*t);
            deliver(*t, makeError(ErrorKind::Cancelled, t->shownUrl, "the client shut down"));
        }
        active_.clear();
        for (auto& t : waiting)
            deliver(*t, makeError(ErrorKind::Cancelled, t->shownUrl, "the client shut down"));
    }

    // Without libcurl every transfer fails at once, until the engine stops.
    void failWithoutLibrary() {
        // The lock is held only while waiting and swapping the queue.
        std::unique_lock lock(mutex_);
        for (;;) {
            noLibrary_.wait(lock, [this] { return stopping_ || !incoming_.empty(); });
            std::vector<std::shared_ptr<Transfer>> failing;
            failing.swap(incoming_);
            const bool stopping = stopping_;
            // Released before delivering, so handlers may call start without deadlocking.
            lock.unlock();
            if (stopping) {
                shutDown(failing);
                return;
            }
            for (auto& t : failing)
                deliver(*t, makeError(ErrorKind::Network, t->shownUrl,
                                      "the network library cannot be loaded"));
            lock.lock();
        }
    }

    HttpOptions options_;
    std::atomic<CURLM*> multi_{nullptr};
    std::mutex mutex_;
    std::condition_variable noLibrary_;
    std::vector<std::shared_ptr<Transfer>> incoming_;
    bool stopping_ = false;
    // Keyed by easy handle, so the handle in a curl DONE message finds its transfer.
    std::unordered_map<CURL*, std::shared_ptr<Transfer>> active_; // engine thread only
    std::thread thread_;
};

// --- a download seen from the main loop ---

namespace {

// The main-loop face of one request. The handlers are touched only on the main thread, while the
// flags and counts are atomics that any thread may set. shared_from_this keeps the task alive
// inside each posted closure.
class CurlDownload final : public DownloadTask, public std::enable_shared_from_this<CurlDownload> {
public:
    CurlDownload(std::shared_ptr<MainLoop> main, ProgressHandler progress,
                 CompletionHandler completion)
        : main_(std::move(main)), progress_(std::move(progress)),
          completion_(std::move(completion)) {}

    // Links the task to its engine and transfer so cancel can reach them; weak, so neither is kept
    // alive by the task.
    void attach(std::weak_ptr<CurlEngine> engine, std::weak_ptr<Transfer> transfer) {
        std::lock_guard lock(mutex_);
        engine_ = std::move(engine);
        transfer_ = std::move(transfer);
    }

    void cancel() override {
        // exchange lets only the first call go on.
        if (cancelled_.exchange(true)) return;
        std::weak_ptr<CurlEngine> engine;
        std::weak_ptr<Transfer> transfer;
        {
            std::lock_guard lock(mutex_);
            engine = engine_;
            transfer = transfer_;
        }
        auto e = engine.lock();
        auto t = transfer.lock();
        if (e && t) e->cancel(*t);
        // The handlers belong to the main thread; release them there.
        auto main = main_.lock();
        // With no main loop left, or when already on it, the handlers are released here; otherwise
        // the release is posted to the loop.
        if (!main || main->isCurrent()) {
            releaseHandlers();
        } else {
            main->post([self = shared_from_this()] { self->releaseHandlers(); });
        }
    }

    bool isCancelled() const override { return cancelled_; }

    // Any thread. Reports are coalesced: at most one waits on the main loop, and it shows the
    // latest count when it runs.
    void reportProgress(std::int64_t received, std::optional<std::int64_t> expected) {
        // Only the latest values are kept; a report that arrives in between overwrites them.
        received_ = received;
        expected_ = expected.value_or(-1);
        // When a post is already pending it will show these values. For example, reports of 10, 20
        // and 30 bytes before the loop runs give one call showing 30.
        if (progressPosted_.exchange(true)) return;
        auto main = main_.lock();
        if (!main) return;
        main->post([self = shared_from_this()] {
            // Cleared before the values are read, so a report arriving now posts again instead of
            // being lost.
            self->progressPosted_ = false;
            if (self->cancelled_ || self->finished_ || !self->progress_) return;
            Progress p;
            p.received = self->received_;
            // -1 stands for an unknown total and leaves expected unset.
            if (auto e = self->expected_.load(); e >= 0) p.expected = e;
            self->progress_(p);
        });
    }

    // Any thread; the completion runs on the main loop unless cancelled first.
    void complete(Result<Bytes> result) {
        auto main = main_.lock();
        if (!main) return;
        main->post([self = shared_from_this(), result = std::move(result)]() mutable {
            // Checked on the main loop, so a cancel made before the post runs suppresses the
            // completion, and finished_ keeps it to one run.
            if (self->cancelled_ || self->finished_) return;
            self->finished_ = true;
            // Taken out before the handlers are released, so it can still be called.
            auto completion = std::move(self->completion_);
            self->releaseHandlers();
            if (completion) completion(std::move(result));
        });
    }

private:
    void releaseHandlers() {
        progress_ = nullptr;
        completion_ = nullptr;
    }

    // Weak: a completion still waiting on the loop holds this task, and a strong link back would
    // keep the loop, and all it holds, alive past its owner.
    std::weak_ptr<MainLoop> main_;
    ProgressHandler progress_;     // main thread only
    CompletionHandler completion_; // main thread only
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> progressPosted_{false};
    std::atomic<std::int64_t> received_{0};
    std::atomic<std::int64_t> expected_{-1};
    std::mutex mutex_;
    std::weak_ptr<CurlEngine> engine_;
    std::weak_ptr<Transfer> transfer_;
};

} // namespace

// --- the client ---

CurlHttpClient::CurlHttpClient(HttpOptions options)
    : options_(std::move(options)), engine_(std::make_shared<CurlEngine>(options_)),
      files_(std::make_unique<ThreadPoolQueue>(1)) {
    // Empty resources fall back to Paths::resources(); only the bundle reads in this class use
    // that path.
    if (options_.resources.empty()) options_.resources = Paths::resources();
}

CurlHttpClient::~CurlHttpClient() {
    files_.reset(); // finishes queued resource reads
    // Destroying the engine stops its thread, which gives unfinished transfers a Cancelled result.
    engine_.reset();
}

DownloadHandle CurlHttpClient::download(const std::string& url, ProgressHandler progress,
                                        CompletionHandler completion) {
    auto task = std::make_shared<CurlDownload>(platform::current().mainLoop, std::move(progress),
                                               std::move(completion));
    if (isBundleUrl(url)) {
        // Bundle reads run on the one-worker file queue; the closure captures copies of the root
        // and the limit.
        files_->post([task, url, root = options_.resources, max = options_.maxBytes] {
            // A download cancelled while it waited in the queue is not read at all.
            if (task->isCancelled()) return;
            auto result = readBundleUrl(root, url, max);
            if (result) {
                auto size = static_cast<std::int64_t>(result->size());
                // A bundle read reports its progress once, with the full size as both counts.
                task->reportProgress(size, size);
            } else {
                logFailure(result.error());
            }
            task->complete(std::move(result));
        });
        return task;
    }
    auto target = normalizeHttpUrl(url);
    if (!target) {
        logFailure(target.error());
        // The failure still goes through the main loop, so the completion never runs inside
        // download.
        task->complete(target.error());
        return task;
    }
    auto transfer = std::make_shared<Transfer>();
    transfer->url = std::move(target).value();
    transfer->shownUrl = redactUrl(url);
    // The transfer keeps the download alive until it ends; the download only observes it.
    transfer->onProgress = [task](std::int64_t received, std::optional<std::int64_t> expected) {
        task->reportProgress(received, expected);
    };
    transfer->onDone = [task](Result<Bytes> result) { task->complete(std::move(result)); };
    // Attached before start, so a cancel right after download returns already reaches the
    // transfer.
    task->attach(engine_, transfer);
    engine_->start(std::move(transfer));
    return task;
}

// Blocks the calling thread until the body or an error is ready; no progress is reported.
Result<Bytes> CurlHttpClient::readAll(const std::string& url) {
    if (isBundleUrl(url)) {
        auto result = readBundleUrl(options_.resources, url, options_.maxBytes);
        if (!result) logFailure(result.error());
        return result;
    }
    auto target = normalizeHttpUrl(url);
    if (!target) {
        logFailure(target.error());
        return target.error();
    }
    // Held in a shared pointer because the std::function that captures it must be copyable.
    auto promise = std::make_shared<std::promise<Result<Bytes>>>();
    auto future = promise->get_future();
    auto transfer = std::make_shared<Transfer>();
    transfer->url = std::move(target).value();
    transfer->shownUrl = redactUrl(url);
    transfer->onDone = [promise](Result<Bytes> result) { promise->set_value(std::move(result)); };
    engine_->start(transfer);
    // A quit stops the background pool: a read on one of its workers is abandoned then, so the
    // quit does not wait for a slow server or a connect time-out.
    while (future.wait_for(kStopCheck) != std::future_status::ready) {
        // Checked every kStopCheck (50 ms) while waiting.
        if (ThreadPoolQueue::stopRequested()) {
            // Once cancelled, deliver skips this transfer and the promise is never set, so the
            // error is returned here instead.
            engine_->cancel(*transfer);
            return makeError(ErrorKind::Cancelled, transfer->shownUrl, "the app is quitting");
        }
    }
    return future.get();
}

} // namespace platform::http
