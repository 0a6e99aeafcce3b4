/*
 * Reads and listens to a remote JSON tree over its REST interface with libcurl. Each listened view
 * gets a Stream, which runs a server-sent event stream on its own TransferThread, applies put and
 * patch events to a Node tree, hands the changes to the ListenerHub, reconnects with a doubling
 * back-off and, with persistence on, mirrors the tree to a cache file. Each one-time read gets a
 * Read, a single GET on its own thread. RestBackend owns both under mutex_, starts them when a
 * listener attaches, and parks stopped streams in stopping_ to be joined later, so no caller joins
 * a thread while holding the lock.
 */
#include "platform/rtdb/RestBackend.h"

#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Platform.h"
#include "platform/http/CurlSetup.h"
#include "platform/http/HttpClient.h"
#include "platform/rtdb/EventStreamParser.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <curl/curl.h>
#include <functional>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace platform::rtdb {

namespace {

// Cap on the error body kept for messages, 64 KiB; bytes beyond it are read and dropped.
constexpr std::size_t kMaxErrorBody = 64 * 1024;

// Sixteen lowercase hex digits, most significant first and padded with zeros; for example 255
// gives 00000000000000ff.
std::string hex64(std::uint64_t v) {
    static const char* hex = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i, v >>= 4)
        out[std::size_t(i)] = hex[v & 15];
    return out;
}

// The 64-bit FNV-1a hash of the text, byte by byte; it names cache files, so the same location and
// ordering always map to the same file name.
std::uint64_t fnv1a(std::string_view text) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (unsigned char c : text) {
        h ^= c;
        h *= 0x100000001b3ULL;
    }
    return h;
}

// A short, printable excerpt of outside text for messages.
std::string excerpt(std::string_view text, std::size_t max = 200) {
    std::string out;
    for (char c : text.substr(0, max))
        out.push_back(std::iscntrl(static_cast<unsigned char>(c)) ? ' ' : c);
    // Control characters became spaces so a message stays on one line; the ellipsis marks a cut.
    if (text.size() > max) out += "…";
    return out;
}

// https, or plain http that never leaves this machine.
bool isEncryptedOrLoopback(std::string_view base) {
    std::string lower;
    for (char c : base)
        lower.push_back(char(std::tolower(static_cast<unsigned char>(c))));
    if (lower.rfind("https://", 0) == 0) return true;
    std::string_view host = std::string_view(lower).substr(7);
    for (std::string_view local : {"127.0.0.1", "localhost", "[::1]"})
        if (host.rfind(local, 0) == 0 &&
            (host.size() == local.size() || host[local.size()] == ':' || host[local.size()] == '/'))
            return true;
    return false;
}

// HTTP results that may be retried: server errors, 408, 429 and anything below 400, including 0
// when no answer came; any other 4xx ends a listener.
bool retriable(long status) {
    return status >= 500 || status == 408 || status == 429 || status < 400;
}

// Status plus the server's "error" string when the body is JSON holding one; 401 and 403 map to
// permission denied, 404 to not found, 5xx and below 400 to network error, any other status to bad
// request.
DatabaseError httpError(long status, const std::string& body) {
    std::string message = "HTTP " + std::to_string(status);
    if (auto text = json::stringAt(json::parseOrNull(body), "error"))
        message += ": " + excerpt(*text);
    ErrorCode code = ErrorCode::BadRequest;
    if (status == 401 || status == 403)
        code = ErrorCode::PermissionDenied;
    else if (status == 404)
        code = ErrorCode::NotFound;
    else if (status >= 500 || status < 400)
        code = ErrorCode::NetworkError;
    return DatabaseError{code, message};
}

// Text of an event's data: the string it holds as JSON, or the raw text.
std::string eventText(const std::string& data) {
    // A cancel event's data may be a JSON string or bare text; either way it is shortened for the
    // message.
    Json parsed = json::parseOrNull(data);
    if (parsed.is_string()) return excerpt(parsed.get<std::string>());
    return excerpt(data);
}

CURL* makeEasy(const std::string& url, const RestOptions& options, curl_slist* headers,
               char* errorBuffer) {
    CURL* easy = http::makeEasyHandle(
        url, http::CurlSetup{5L, options.connectTimeout, "ecm-catalogue"}, errorBuffer);
    if (!easy) return nullptr;
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    // TCP keep-alive is asked for on every handle, streams and reads alike.
    curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
    return easy;
}

std::string curlMessage(CURLcode code, const char* buffer) {
    // curl fills errorBuffer with a detailed message when it has one; otherwise the generic text
    // of the code is used.
    return buffer[0] ? std::string(buffer) : std::string(curl_easy_strerror(code));
}

// The thread of one transfer and its curl handle set. Stopping wakes the thread from a curl
// wait or a back-off wait; the object stops and joins the thread when it goes, so a transfer
// declares it last, to be joined before its own members go.
class TransferThread {
public:
    TransferThread() = default;
    // Stops and joins before freeing the handle set, so the thread never uses a cleaned-up multi
    // handle.
    ~TransferThread() {
        stop();
        join();
        if (CURLM* multi = multi_.load()) curl_multi_cleanup(multi);
    }
    TransferThread(const TransferThread&) = delete;
    TransferThread& operator=(const TransferThread&) = delete;

    void start(std::function<void()> body) {
        thread_ = std::thread([this, body = std::move(body)] {
            // libcurl is opened here, not on the thread that made the transfer. A stop that came
            // before the handle set existed is seen by the body, which looks before it waits.
            http::initCurl();
            multi_ = curl_multi_init();
            body();
            finished_ = true;
        });
    }
    void stop() {
        stop_ = true;
        { std::lock_guard lock(waitMutex_); }
        waitCv_.notify_all();
        // A thread blocked in curl_multi_poll returns early; before the handle set exists this
        // does nothing, and the body sees stop_ itself.
        if (CURLM* multi = multi_.load()) curl_multi_wakeup(multi);
    }
    void join() {
        if (thread_.joinable()) thread_.join();
    }
    bool finished() const { return finished_; }
    bool stopping() const { return stop_; }
    CURLM* multi() const { return multi_; }
    // Waits unless told to stop; false when told.
    bool waitFor(milliseconds d) {
        std::unique_lock lock(waitMutex_);
        // The predicate makes a stop that came before the wait, or a spurious wake, return at once
        // with the right answer.
        waitCv_.wait_for(lock, d, [this] { return stop_.load(); });
        return !stop_;
    }

private:
    // Made on the worker thread and read by stop() from other threads, hence atomic.
    std::atomic<CURLM*> multi_{nullptr};
    std::atomic<bool> stop_{false};
    std::atomic<bool> finished_{false};
    std::mutex waitMutex_;
    std::condition_variable waitCv_;
    std::thread thread_;
};

} // namespace

// --- Stream: one server-sent event stream feeding one view ---

class RestBackend::Stream {
public:
    Stream(RestBackend& owner, QuerySpec spec, std::string viewId, std::uint64_t serial,
           bool persistence)
        : owner_(owner), spec_(std::move(spec)), viewId_(std::move(viewId)), serial_(serial),
          persistence_(persistence) {}

    void start() {
        worker_.start([this] { run(); });
    }
    void stop() { worker_.stop(); }
    void join() { worker_.join(); }
    bool finished() const { return worker_.finished(); }
    const std::string& viewId() const { return viewId_; }
    std::uint64_t serial() const { return serial_; }

private:
    // Outcome of one connection: Retry reconnects after a back-off, Stop ends quietly, Cancel
    // reports an error to the listeners and ends.
    enum class Next { Retry, Stop, Cancel };
    // State of one connection attempt, rebuilt by connect() each time so a stale parser, body or
    // error never reaches the next attempt.
    struct Connection {
        Connection(std::size_t max, std::shared_ptr<EventStreamParser::SharedBudget> shared)
            : parser(max, std::move(shared)) {}
        EventStreamParser parser;
        CURL* easy = nullptr;
        long status = 0;
        std::string body; // of an error answer
        // Set by a callback or the pump loop to end the transfer early; connect() returns it in
        // place of what curl reports.
        std::optional<Next> decided;
        std::string reason;
        DatabaseError error;
        SteadyClock::time_point lastActivity = SteadyClock::now();
        bool gotPut = false;
        bool catchUp = false; // ended to get a full snapshot after a malformed event
    };

    // Shows the cached tree first, then connects until stopped or cancelled. Example with
    // reconnectDelay 1000 ms and a maximum of 8000 ms: failures wait 1000, 2000, 4000, 8000, 8000
    // ms, and a connection that received a put restarts the series at 1000 ms.
    void run() {
        replayCache();
        milliseconds delay = owner_.options_.reconnectDelay;
        while (!worker_.stopping()) {
            Next next = connect();
            // A stop asked for during connect() ends the loop whatever connect() decided.
            if (next == Next::Stop || worker_.stopping()) break;
            if (next == Next::Cancel) {
                owner_.logLine("listener of " + location() +
                               " cancelled: " + conn_->error.description());
                // The last tree is written before listeners hear of the cancel.
                flushCache(true);
                owner_.streamCancelled(*this, conn_->error);
                break;
            }
            if (conn_->catchUp) {
                // The wait was spent before the reconnection was asked for.
                owner_.logLine("stream of " + location() + ": " + conn_->reason);
                continue;
            }
            if (conn_->gotPut) delay = owner_.options_.reconnectDelay;
            owner_.logLine("stream of " + location() + ": " + conn_->reason + "; reconnecting in " +
                           std::to_string(delay.count()) + " ms");
            // The wait ends early when stopped, and then no further connection is made.
            if (!worker_.waitFor(delay)) break;
            delay = std::min(delay * 2, owner_.options_.reconnectDelayMax);
        }
        // Forced, so a change still held back by the write interval reaches disk when the thread
        // ends.
        flushCache(true);
    }

    std::string location() const {
        std::string text = owner_.locationText(spec_.path);
        if (!spec_.isPlainLocation()) text += " (query)";
        return text;
    }

    // Opens one event stream and pumps it until a callback decides, curl finishes, the server goes
    // silent, a catch-up falls due or a stop is asked for; then it frees the handle and maps what
    // happened to Next.
    Next connect() {
        // A fresh parser per connection, sharing owner_.budget_ with every other stream, so the
        // unfinished events of all streams together stay under one cap.
        conn_ = std::make_unique<Connection>(owner_.options_.maxEventBytes, owner_.budget_);
        catchUpAt_.reset();
        std::string url = owner_.requestUrl(spec_, true);
        curl_slist* headers = curl_slist_append(nullptr, "Accept: text/event-stream");
        char errorBuffer[CURL_ERROR_SIZE];
        CURL* easy = makeEasy(url, owner_.options_, headers, errorBuffer);
        // A missing handle set (curl_multi_init failed on the thread) counts as a passing failure
        // and is retried.
        if (!easy || !worker_.multi()) {
            curl_slist_free_all(headers);
            if (easy) curl_easy_cleanup(easy);
            conn_->reason = "cannot start a transfer";
            return Next::Retry;
        }
        conn_->easy = easy;
        // Callbacks get this Stream and reach the connection through conn_, which stays alive
        // until the next connect().
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Stream::onWrite);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Stream::onHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
        owner_.logLine("listening to " + url);
        curl_multi_add_handle(worker_.multi(), easy);

        const milliseconds silence = owner_.options_.silenceTimeout;
        std::optional<CURLcode> result;
        for (;;) {
            int running = 0;
            curl_multi_perform(worker_.multi(), &running);
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(worker_.multi(), &left))
                if (message->msg == CURLMSG_DONE) result = message->data.result;
            // running drops to 0 once the transfer has left the set, even when no DONE message was
            // read.
            if (conn_->decided || result || running == 0 || worker_.stopping()) break;
            auto idle =
                std::chrono::duration_cast<milliseconds>(SteadyClock::now() - conn_->lastActivity);
            // Headers, body bytes and keep-alive events all reset lastActivity, so only real
            // silence trips this.
            if (idle >= silence) {
                conn_->decided = Next::Retry;
                conn_->reason = "nothing received for " + std::to_string(silence.count()) + " ms";
                break;
            }
            if (catchUpAt_ && catchUpNow() >= *catchUpAt_) {
                conn_->decided = Next::Retry;
                conn_->catchUp = true;
                conn_->reason = std::to_string(skipped_) +
                                " malformed event(s) skipped; reconnecting for a full snapshot";
                skipped_ = 0;
                break;
            }
            // Periodic cache write while the stream is open; it returns at once unless
            // cacheWriteInterval has passed.
            flushCache(false);
            // Polls no longer than the silence left, between 1 and 250 ms; with a 30000 ms timeout
            // and 29900 ms idle it waits 100 ms, so the timeout is checked soon after it falls
            // due.
            auto wait = std::clamp(silence - idle, milliseconds(1), milliseconds(250));
            curl_multi_poll(worker_.multi(), nullptr, 0, int(wait.count()), nullptr);
        }
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        curl_multi_remove_handle(worker_.multi(), easy);
        curl_easy_cleanup(easy);
        curl_slist_free_all(headers);
        conn_->easy = nullptr;

        // A stop wins over anything decided, a callback's decision wins over curl's result (a
        // write callback returning 0 makes curl report an error), and a curl error wins over the
        // status.
        if (worker_.stopping()) return Next::Stop;
        if (conn_->decided) return *conn_->decided;
        if (result && *result != CURLE_OK) {
            conn_->reason = curlMessage(*result, errorBuffer);
            return Next::Retry;
        }
        // A 200 whose body ended is a normal close by the server, reconnected after the back-off.
        if (status == 200) {
            conn_->reason = "the server ended the stream";
            return Next::Retry;
        }
        DatabaseError error = httpError(status, conn_->body);
        // Redacted because the server's text goes into logs and into the error listeners receive.
        error.message = owner_.redact(error.message);
        if (retriable(status)) {
            conn_->reason = error.message;
            return Next::Retry;
        }
        conn_->error = error;
        return Next::Cancel;
    }

    // Any header line counts as activity, so a slow start of the body is not taken for silence.
    static std::size_t onHeader(char*, std::size_t size, std::size_t count, void* self) {
        static_cast<Stream*>(self)->conn_->lastActivity = SteadyClock::now();
        return size * count;
    }

    static std::size_t onWrite(char* data, std::size_t size, std::size_t count, void* self) {
        return static_cast<Stream*>(self)->received(std::string_view(data, size * count));
    }

    // Passes event-stream bytes to the parser while the status is 200; any other status keeps up
    // to kMaxErrorBody of its body for the error message and swallows the rest, so curl reads the
    // answer to its end.
    std::size_t received(std::string_view bytes) {
        Connection& c = *conn_;
        c.lastActivity = SteadyClock::now();
        // Read at the first body bytes of a connection, once the headers are done, and kept for
        // the rest of it.
        if (c.status == 0) curl_easy_getinfo(c.easy, CURLINFO_RESPONSE_CODE, &c.status);
        if (c.status != 200) {
            if (c.body.size() < kMaxErrorBody)
                c.body.append(bytes.substr(0, kMaxErrorBody - c.body.size()));
            return bytes.size();
        }
        // The parser calls event() for each complete event; event() returning false for a cancel
        // makes feed fail with neither limit hit, leaving the decision event() already set.
        bool ok = c.parser.feed(bytes, [this](EventStreamParser::Event&& e) { return event(e); });
        if (ok) return bytes.size();
        if (c.parser.sharedExhausted()) {
            // Other streams hold the rest of the cap: this one lets go and comes back later.
            c.decided = Next::Retry;
            c.reason = "unfinished events of all streams exceed " +
                       std::to_string(owner_.options_.maxEventBytes) + " bytes";
        } else if (c.parser.overflowed()) {
            c.decided = Next::Cancel;
            c.error = DatabaseError{ErrorCode::TooLarge,
                                    "an event exceeds " +
                                        std::to_string(owner_.options_.maxEventBytes) + " bytes"};
        }
        return 0; // stops the transfer
    }

    // A malformed event is skipped, so one bad event costs neither the stream nor a reload per
    // event: the view catches up with the full snapshot of a reconnection, asked for after a
    // wait that doubles with every catching up of this stream.
    bool malformed(const std::string& what, const std::string& data) {
        // Counted for the message at the catch-up; only the first malformed event before a
        // catch-up schedules one. With reconnectDelay 1000 ms the first catch-up comes 1000 ms
        // after the bad event, the next one 2000 ms, then 4000, up to reconnectDelayMax; the log
        // line is written once per stream.
        ++skipped_;
        if (!catchUpAt_) {
            catchUpAt_ = catchUpNow() + catchUpDelay_;
            if (!toldMalformed_)
                owner_.logLine("stream of " + location() + ": skipped a malformed " + what +
                               " event (" + owner_.redact(excerpt(data, 80)) +
                               "); catching up in " + std::to_string(catchUpDelay_.count()) +
                               " ms");
            toldMalformed_ = true;
            catchUpDelay_ = std::min(catchUpDelay_ * 2, owner_.options_.reconnectDelayMax);
        }
        // True keeps the parser reading past the bad event.
        return true;
    }

    // Time source for catch-ups; options_.catchUpClock replaces the steady clock when set.
    std::chrono::nanoseconds catchUpNow() const {
        if (const auto& clock = owner_.options_.catchUpClock)
            return clock->now().time_since_epoch();
        return SteadyClock::now().time_since_epoch();
    }

    // Returns false only for cancel and auth_revoked, which ends the transfer; put and patch are
    // applied to node_ and passed on, and unknown types are ignored.
    bool event(EventStreamParser::Event& e) {
        Connection& c = *conn_;
        if (e.type == "keep-alive") return true;
        if (e.type == "put" || e.type == "patch") {
            const bool isPut = e.type == "put";
            std::string type = std::move(e.type);
            auto text = std::make_shared<std::string>(std::move(e.data));
            // Invalid UTF-8 is repaired before any node points into the text, since the nodes keep
            // spans of this buffer.
            if (auto repaired = json::repairedText(*text)) *text = std::move(*repaired);
            std::shared_ptr<const std::string> buffer = text;
            auto message = readMessage(buffer, !isPut);
            // An unreadable message or path is skipped rather than applied, and a catch-up is
            // scheduled.
            if (!message || path::isMalformed(message->path)) return malformed(type, *buffer);
            if (isPut) {
                put(path::normalize(message->path), std::move(message->data));
                c.gotPut = true;
            } else {
                if (!message->patch) return malformed(type, *buffer);
                // Every patch key must be a valid, non-empty relative path; one bad key rejects
                // the whole patch before anything is applied, so node_ never holds half a patch.
                for (const auto& [key, value] : *message->patch)
                    if (path::isMalformed(key) || path::normalize(key).empty())
                        return malformed(type, *buffer);
                patch(path::normalize(message->path), *message->patch);
            }
            return true;
        }
        if (e.type == "cancel" || e.type == "auth_revoked") {
            c.decided = Next::Cancel;
            bool revoked = e.type == "auth_revoked";
            std::string text = owner_.redact(eventText(e.data));
            c.error = DatabaseError{revoked ? ErrorCode::AuthRevoked : ErrorCode::Cancelled, text};
            return false;
        }
        return true; // other events are not part of the protocol; skip them
    }

    struct Message {
        std::string path;
        NodePtr data;
        // The values of a patch by relative path, in key order; null removes.
        std::optional<std::vector<std::pair<std::string, NodePtr>>> patch;
    };

    // The path and data of a "put" or "patch" event. The data becomes nodes over the event's
    // own text, without a parsed copy of the whole.
    static std::optional<Message> readMessage(const std::shared_ptr<const std::string>& text,
                                              bool isPatch) {
        // Reads the event's top level as fields whose nodes share the buffer. The path must be a
        // JSON string literal; a missing path or data, or a path of any other type, makes the
        // event malformed.
        Message out;
        auto fields = Node::readObject(text, *text);
        // readObject gives nullopt for text that is not an object or is nested too deeply, and the
        // JSON library then decides.
        if (!fields) return readMessageParsed(*text, isPatch);
        const Node::Field* path = nullptr;
        const Node::Field* data = nullptr;
        for (const auto& f : *fields) {
            if (f.key == "path") path = &f;
            if (f.key == "data") data = &f;
        }
        if (!path || !data || path->text.empty() || path->text.front() != '"') return std::nullopt;
        Json where = Json::parse(path->text.begin(), path->text.end(), nullptr, false);
        if (!where.is_string()) return std::nullopt;
        out.path = where.get<std::string>();
        out.data = data->node;
        // A patch whose data is not an object leaves patch empty, which event() treats as
        // malformed.
        if (isPatch && !data->text.empty() && data->text.front() == '{') {
            auto members = Node::readObject(text, data->text);
            if (!members) return readMessageParsed(*text, isPatch);
            out.patch.emplace();
            for (auto& m : *members)
                out.patch->emplace_back(std::move(m.key), std::move(m.node));
        }
        return out;
    }

    // The same through the JSON library: for text nested deeper than nodes are read.
    static std::optional<Message> readMessageParsed(const std::string& text, bool isPatch) {
        // A put keeps its data as nodes built from the parsed value; a patch keeps only its
        // members, and its data stays null.
        Json message = json::parseOrNull(text);
        auto where = json::stringAt(message, "path");
        if (!where || !message.contains("data")) return std::nullopt;
        Message out;
        out.path = *where;
        const Json& data = message["data"];
        if (!isPatch) out.data = Node::fromJson(data);
        if (isPatch && data.is_object()) {
            out.patch.emplace();
            for (auto it = data.begin(); it != data.end(); ++it)
                out.patch->emplace_back(it.key(), Node::fromJson(it.value()));
        }
        return out;
    }

    // A put at the location replaces node_ and resets the view; a put below it rebuilds node_ with
    // setAt and refreshes only the top-level child it falls under. Example: a put of null at a/b/c
    // removes c, drops b and a if they are left empty, and refreshes key a.
    void put(const std::string& where, NodePtr data) {
        if (where.empty()) {
            node_ = std::move(data);
            owner_.hub_->apply(viewId_, serial_,
                               [this](ListenerHub::View& view) { return view.reset(node_); });
        } else {
            node_ = Node::setAt(node_, where, std::move(data));
            std::vector<std::string> keys{path::firstSegment(where)};
            owner_.hub_->apply(viewId_, serial_,
                               [&](ListenerHub::View& view) { return view.refresh(node_, keys); });
        }
        dirty_ = true;
    }

    // Applies the members in key order to node_, then tells the view once: a member landing on the
    // location itself resets the view, otherwise each touched top-level key is refreshed.
    void patch(const std::string& where,
               const std::vector<std::pair<std::string, NodePtr>>& values) {
        bool whole = false;
        std::vector<std::string> keys;
        for (const auto& [key, value] : values) {
            std::string at = path::concat(where, key);
            if (at.empty())
                whole = true;
            else
                keys.push_back(path::firstSegment(at));
            node_ = Node::setAt(node_, at, value);
        }
        owner_.hub_->apply(viewId_, serial_, [&](ListenerHub::View& view) {
            return whole ? view.reset(node_) : view.refresh(node_, keys);
        });
        dirty_ = true;
    }

    // With persistence on, shows the last cached tree before the first connection. The file is
    // used only when its location and orderBy strings equal this stream's; an unreadable file has
    // neither and is ignored.
    void replayCache() {
        if (!persistence_) return;
        auto text = readFile(owner_.cacheFile(spec_));
        if (!text) return;
        if (auto repaired = json::repairedText(*text)) *text = std::move(*repaired);
        auto buffer = std::make_shared<const std::string>(std::move(*text));
        auto fields = Node::readObject(buffer, *buffer);
        std::optional<std::string> cachedLocation, cachedOrderBy;
        NodePtr children;
        for (const auto& f : fields ? *fields : std::vector<Node::Field>{}) {
            if (f.key == "children") children = f.node;
            if (f.key != "location" && f.key != "orderBy") continue;
            Json value = Json::parse(f.text.begin(), f.text.end(), nullptr, false);
            if (value.is_string())
                (f.key == "location" ? cachedLocation : cachedOrderBy) = value.get<std::string>();
        }
        // An empty orderByChild still needs a cached "orderBy" string, which flushCache writes as
        // "".
        if (cachedLocation != owner_.locationText(spec_.path) ||
            cachedOrderBy != spec_.orderByChild) {
            owner_.logLine("ignoring an unreadable disk cache of " + location());
            return;
        }
        node_ = std::move(children);
        std::size_t shown = 0;
        owner_.hub_->apply(viewId_, serial_, [&](ListenerHub::View& view) {
            auto changes = view.reset(node_);
            shown = view.size();
            return changes;
        });
        owner_.logLine("showing " + std::to_string(shown) + " children of " + location() +
                       " from the disk cache");
        // Starts the write interval here, so the first periodic write comes a full
        // cacheWriteInterval after the replay.
        lastFlush_ = SteadyClock::now();
    }

    // Writes node_ with its location and ordering when it has changed; unforced writes keep
    // cacheWriteInterval between them. dirty_ is cleared even when the write fails, so the next
    // attempt follows the next change.
    void flushCache(bool force) {
        if (!persistence_ || !dirty_) return;
        auto now = SteadyClock::now();
        if (!force && now - lastFlush_ < owner_.options_.cacheWriteInterval) return;
        // Written piece by piece: a document holding the children would be a second copy of
        // the whole location.
        std::string content = "{\"children\":";
        Node::dump(node_, content);
        content += ",\"location\":" + json::dump(owner_.locationText(spec_.path)) +
                   ",\"orderBy\":" + json::dump(spec_.orderByChild) + "}";
        if (auto error = writeFileAtomically(owner_.cacheFile(spec_), content))
            owner_.logLine("cannot write the disk cache: " + *error);
        dirty_ = false;
        lastFlush_ = now;
    }

    RestBackend& owner_;
    const QuerySpec spec_;
    const std::string viewId_;
    const std::uint64_t serial_;
    const bool persistence_;
    // Owned by the stream's thread.
    std::unique_ptr<Connection> conn_;
    NodePtr node_; // the location as the server last described it
    bool dirty_ = false;
    SteadyClock::time_point lastFlush_{};
    std::optional<std::chrono::nanoseconds> catchUpAt_; // on catchUpNow()
    // Wait before the next catch-up; it starts at reconnectDelay, doubles with each catch-up and
    // is never reset.
    milliseconds catchUpDelay_ = owner_.options_.reconnectDelay;
    std::size_t skipped_ = 0;
    bool toldMalformed_ = false;
    TransferThread worker_;
};

// --- Read: one plain GET ---

class RestBackend::Read {
public:
    Read(RestBackend& owner, QuerySpec spec, SnapshotCallback callback, CancelCallback cancel)
        : owner_(owner), spec_(std::move(spec)), callback_(std::move(callback)),
          cancel_(std::move(cancel)) {}
    void start() {
        worker_.start([this] { deliver(); });
    }
    void stop() { worker_.stop(); }
    void join() { worker_.join(); }
    bool finished() const { return worker_.finished(); }

private:
    // Logs the error and posts it to the cancel callback through the hub; each failing path of
    // deliver() ends here.
    void fail(DatabaseError error) {
        owner_.logLine("read of " + owner_.locationText(spec_.path) +
                       " failed: " + error.description());
        owner_.hub_->deliverError(std::move(cancel_), std::move(error));
    }

    // Caps the whole answer at maxEventBytes; returning 0 makes curl abort, and deliver() reports
    // TooLarge. With a 1000-byte cap an announced length of 1200 is refused at the first chunk,
    // and with no length a 600-byte chunk after 500 bytes trips the first check.
    static std::size_t onWrite(char* data, std::size_t size, std::size_t count, void* self) {
        auto* read = static_cast<Read*>(self);
        const std::size_t n = size * count;
        const std::size_t cap = read->owner_.options_.maxEventBytes;
        if (read->body_.size() + n > cap) {
            read->tooLarge_ = true;
            return 0;
        }
        if (read->body_.empty()) {
            // An announced length takes its room at once; a larger one is refused unread.
            curl_off_t length = -1;
            curl_easy_getinfo(read->easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
            if (length > 0 && std::uintmax_t(length) > cap) {
                read->tooLarge_ = true;
                return 0;
            }
            if (length > 0) read->body_.reserve(std::size_t(length));
        }
        EventStreamParser::growWithin(read->body_, read->body_.size() + n, cap);
        read->body_.append(data, n);
        return n;
    }

    // Fetches the query once, parses the answer as nodes and posts the matching part to the
    // callback through the hub.
    void deliver() {
        std::string url = owner_.requestUrl(spec_, true);
        curl_slist* headers = curl_slist_append(nullptr, "Accept: application/json");
        char errorBuffer[CURL_ERROR_SIZE];
        CURL* easy = makeEasy(url, owner_.options_, headers, errorBuffer);
        if (!easy || !worker_.multi()) {
            curl_slist_free_all(headers);
            if (easy) curl_easy_cleanup(easy);
            fail(DatabaseError{ErrorCode::NetworkError, "cannot start a transfer"});
            return;
        }
        // readStallTimeout rounded up to whole seconds, at least 1: 1500 ms becomes 2 s. With a
        // low-speed limit of 1 byte per second, curl gives up when no bytes arrive for that long.
        auto stall = std::chrono::duration_cast<std::chrono::seconds>(
            owner_.options_.readStallTimeout + std::chrono::milliseconds(999));
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, long(std::max<long>(1, stall.count())));
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Read::onWrite);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        easy_ = easy;
        curl_multi_add_handle(worker_.multi(), easy);
        std::optional<CURLcode> result;
        while (!worker_.stopping()) {
            int running = 0;
            curl_multi_perform(worker_.multi(), &running);
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(worker_.multi(), &left))
                if (message->msg == CURLMSG_DONE) result = message->data.result;
            if (result || running == 0) break;
            // No silence timer here; curl's low-speed limit ends a stalled read.
            curl_multi_poll(worker_.multi(), nullptr, 0, 250, nullptr);
        }
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        curl_multi_remove_handle(worker_.multi(), easy);
        curl_easy_cleanup(easy);
        easy_ = nullptr;
        curl_slist_free_all(headers);

        // A stopped read delivers nothing, neither a value nor an error.
        if (worker_.stopping()) return;
        // Checked before the curl result, which is an error when onWrite refused the bytes.
        if (tooLarge_) {
            fail(DatabaseError{ErrorCode::TooLarge,
                               "the answer exceeds " +
                                   std::to_string(owner_.options_.maxEventBytes) + " bytes"});
            return;
        }
        // Without a DONE message (the set emptied without one), the text of an aborted transfer is
        // reported.
        if (!result || *result != CURLE_OK) {
            fail(DatabaseError{ErrorCode::NetworkError,
                               owner_.redact(curlMessage(result.value_or(CURLE_ABORTED_BY_CALLBACK),
                                                         errorBuffer))});
            return;
        }
        // Any 2xx is accepted; other statuses become errors built from their body.
        if (status < 200 || status >= 300) {
            DatabaseError error = httpError(status, body_);
            error.message = owner_.redact(error.message);
            fail(std::move(error));
            return;
        }
        // body_ is moved into the node buffer, so the nodes span the answer's own text.
        auto value = Node::parse(std::move(body_));
        if (!value) {
            fail(DatabaseError{ErrorCode::InvalidData, "the answer is not JSON"});
            return;
        }
        // The snapshot's key is the last path segment; select applies the spec to the whole
        // answer.
        owner_.hub_->deliverValue(
            std::move(callback_),
            DataSnapshot(path::lastSegment(spec_.path), ViewEngine::select(*value, spec_)));
    }

    RestBackend& owner_;
    const QuerySpec spec_;
    SnapshotCallback callback_;
    CancelCallback cancel_;
    CURL* easy_ = nullptr;
    // The answer, parsed where it lies once complete.
    std::string body_;
    bool tooLarge_ = false;
    TransferThread worker_;
};

// --- RestBackend ---

RestBackend::RestBackend(std::string baseUrl, RestOptions options)
    : options_(std::move(options)),
      hub_(std::make_shared<ListenerHub>(platform::current().mainLoop)),
      budget_(std::make_shared<EventStreamParser::SharedBudget>(options_.maxEventBytes)) {
    // Trailing slashes are removed so requestUrl can join with a single '/'; a base ending in two
    // slashes loses both.
    while (!baseUrl.empty() && baseUrl.back() == '/')
        baseUrl.pop_back();
    base_ = std::move(baseUrl);
    // A bad address is only logged; construction goes on.
    if (auto problem = checkBaseUrl(base_))
        logLine("unusable database address: " + *problem);
    else if (!options_.authToken.empty() && !isEncryptedOrLoopback(base_))
        logLine("the auth token travels unencrypted to " + base_ + "; use an https:// address");
    // Default cache directory under the platform's caches path.
    if (options_.cacheDirectory.empty())
        options_.cacheDirectory = platform::current().paths->caches() / "rtdb";
}

// Takes every task out under the lock, then stops all of them before joining any, so their threads
// wind down together; joining happens outside the lock because a stream's thread may be in
// streamCancelled, which takes mutex_.
RestBackend::~RestBackend() {
    std::map<std::string, std::shared_ptr<Stream>> streams;
    std::vector<std::shared_ptr<Stream>> stopping;
    std::vector<std::shared_ptr<Read>> reads;
    {
        std::lock_guard lock(mutex_);
        streams.swap(streams_);
        stopping.swap(stopping_);
        reads.swap(reads_);
    }
    for (auto& [id, s] : streams)
        s->stop();
    for (auto& r : reads)
        r->stop();
    for (auto& [id, s] : streams)
        s->join();
    for (auto& s : stopping)
        s->join();
    for (auto& r : reads)
        r->join();
}

std::optional<std::string> RestBackend::checkBaseUrl(std::string_view url) {
    std::string lower;
    for (char c : url.substr(0, 8))
        lower.push_back(char(std::tolower(static_cast<unsigned char>(c))));
    std::size_t hostStart = 0;
    if (lower.rfind("https://", 0) == 0)
        hostStart = 8;
    else if (lower.rfind("http://", 0) == 0)
        hostStart = 7;
    else
        return "not an http:// or https:// address";
    if (url.size() <= hostStart || url[hostStart] == '/') return "no host";
    for (char c : url)
        if (std::isspace(static_cast<unsigned char>(c)) ||
            std::iscntrl(static_cast<unsigned char>(c)) || c == '?' || c == '#')
            return "a base address has no spaces, query or fragment";
    return std::nullopt;
}

// Builds base/segments.json with each segment percent-encoded, then orderBy as a JSON string
// ("$key" when a window has no child ordering), startAt and endAt as JSON strings, and auth when
// asked for and a token is set. Example: path a/b ordered by x from 5 gives base/a/b.json with
// orderBy and startAt holding the encoded texts "x" and "5".
std::string RestBackend::requestUrl(const QuerySpec& spec, bool withAuth) const {
    std::string url = base_ + "/";
    bool first = true;
    for (const auto& segment : path::split(spec.path)) {
        if (!first) url += '/';
        url += http::encodeComponent(segment);
        first = false;
    }
    url += ".json";
    std::vector<std::string> params;
    auto quoted = [](std::string_view v) { return http::encodeComponent(json::dump(Json(v))); };
    if (!spec.orderByChild.empty())
        params.push_back("orderBy=" + quoted(spec.orderByChild));
    else if (spec.hasWindow())
        params.push_back("orderBy=" + quoted("$key"));
    if (spec.startAt) params.push_back("startAt=" + quoted(*spec.startAt));
    if (spec.endAt) params.push_back("endAt=" + quoted(*spec.endAt));
    if (withAuth && !options_.authToken.empty())
        params.push_back("auth=" + http::encodeComponent(options_.authToken));
    for (std::size_t i = 0; i < params.size(); ++i)
        url += (i == 0 ? "?" : "&") + params[i];
    return url;
}

// The base for the root, otherwise base/normalised path; used in logs and in the cache identity.
std::string RestBackend::locationText(std::string_view where) const {
    std::string p = path::normalize(where);
    return p.empty() ? base_ : base_ + "/" + p;
}

// One file per location and ordering; the window bounds do not enter the name.
fs::path RestBackend::cacheFile(const QuerySpec& spec) const {
    return options_.cacheDirectory /
           (hex64(fnv1a(locationText(spec.path) + "\n" + spec.orderByChild)) + ".json");
}

// Replaces the token and its percent-encoded form with <redacted>. The search goes on 10
// characters past each hit, the length of <redacted>, so the replacement itself is not searched
// again; an empty token returns early.
std::string RestBackend::redact(std::string text) const {
    const std::string& token = options_.authToken;
    if (token.empty()) return text;
    for (const std::string& secret : {token, http::encodeComponent(token)}) {
        for (std::size_t at = text.find(secret); at != std::string::npos;
             at = text.find(secret, at + 10))
            text.replace(at, secret.size(), "<redacted>");
    }
    return text;
}

void RestBackend::logLine(const std::string& text) const {
    log(redact(text));
}

// Affects streams started after this call; running streams keep the setting they were made with.
void RestBackend::setPersistenceEnabled(bool enabled) {
    std::lock_guard lock(mutex_);
    persistence_ = enabled;
}

// Joins and drops finished reads and stopped streams; unfinished ones stay for a later call or the
// destructor. Called with mutex_ held.
void RestBackend::reapLocked() {
    auto done = [](const auto& task) {
        if (!task->finished()) return false;
        task->join();
        return true;
    };
    stopping_.erase(std::remove_if(stopping_.begin(), stopping_.end(), done), stopping_.end());
    reads_.erase(std::remove_if(reads_.begin(), reads_.end(), done), reads_.end());
}

// The hub decides whether the spec needs a new view, and only then is a stream started, so the
// listeners of one view share one connection.
Handle RestBackend::observe(const QuerySpec& spec, EventType type, SnapshotCallback callback,
                            CancelCallback cancel) {
    std::lock_guard lock(mutex_);
    reapLocked();
    auto attached = hub_->add(spec, type, std::move(callback), std::move(cancel));
    if (attached.newView) {
        auto stream =
            std::make_shared<Stream>(*this, spec, attached.viewId, attached.serial, persistence_);
        streams_[attached.viewId] = stream;
        stream->start();
    }
    return attached.handle;
}

void RestBackend::observeSingleValue(const QuerySpec& spec, SnapshotCallback callback,
                                     CancelCallback cancel) {
    std::lock_guard lock(mutex_);
    reapLocked();
    auto read = std::make_shared<Read>(*this, spec, std::move(callback), std::move(cancel));
    reads_.push_back(read);
    read->start();
}

// When the last listener of a view goes, its stream is told to stop and parked in stopping_, to be
// joined later and never here under the lock.
void RestBackend::removeObserver(Handle handle) {
    std::lock_guard lock(mutex_);
    reapLocked();
    auto emptied = hub_->remove(handle);
    if (!emptied) return;
    auto it = streams_.find(*emptied);
    if (it == streams_.end()) return;
    it->second->stop();
    stopping_.push_back(std::move(it->second));
    streams_.erase(it);
}

// Called from the stream's own thread. The identity check leaves alone a newer stream under the
// same view id; the cancelled one is parked for reapLocked or the destructor to join.
void RestBackend::streamCancelled(Stream& stream, const DatabaseError& error) {
    std::lock_guard lock(mutex_);
    hub_->cancel(stream.viewId(), stream.serial(), error);
    auto it = streams_.find(stream.viewId());
    if (it != streams_.end() && it->second.get() == &stream) {
        stopping_.push_back(std::move(it->second));
        streams_.erase(it);
    }
}

// Reads the hub without taking mutex_.
std::vector<std::string> RestBackend::waitingLocations() const {
    return describeLocations(hub_->unloadedViews());
}

std::size_t RestBackend::streamCount() const {
    std::lock_guard lock(mutex_);
    return streams_.size();
}

} // namespace platform::rtdb
