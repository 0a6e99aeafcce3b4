#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace platform::rtdb {

// Splits a server-sent event stream into events, whatever the chunk boundaries: lines end with
// LF, CRLF or CR; several "data:" lines join with LF; a blank line ends an event.
class EventStreamParser {
public:
    struct Event {
        std::string type; // "message" when the stream names none
        std::string data;
    };
    // Answers false to stop parsing.
    using Sink = std::function<bool(Event&&)>;

    // The bytes of unfinished events that several parsers may hold together.
    struct SharedBudget {
        explicit SharedBudget(std::size_t cap) : cap(cap) {}
        const std::size_t cap;
        std::atomic<std::size_t> used{0};
    };

    // An event (its line and data together) longer than the cap stops the parser; so does an
    // event that would take the parsers sharing `shared` above its cap together.
    explicit EventStreamParser(std::size_t maxEventBytes,
                               std::shared_ptr<SharedBudget> shared = nullptr)
        : max_(maxEventBytes), shared_(std::move(shared)) {}
    ~EventStreamParser() { hold(0); }
    EventStreamParser(const EventStreamParser&) = delete;
    EventStreamParser& operator=(const EventStreamParser&) = delete;

    // Answers false once the sink asked to stop or an event went over a cap.
    bool feed(std::string_view bytes, const Sink& sink);
    bool overflowed() const { return overflowed_; }
    bool sharedExhausted() const { return sharedExhausted_; }

    // Makes room for `size` bytes in a buffer that never holds more than `cap`, so that its
    // resident memory stays near what it holds, without a copy of a large buffer.
    static void growWithin(std::string& buffer, std::size_t size, std::size_t cap);
    static constexpr std::size_t kSmallBuffer = std::size_t(256) << 10;

private:
    // Where the parser is in the current line.
    enum class Part { Start, Name, Value, Skip };
    // What the value of the current line feeds.
    enum class Target { Ignore, Type, Data };

    // Bytes of a line without its end.
    bool take(std::string_view bytes);
    bool value(std::string_view bytes);
    void startValue();
    bool endLine(const Sink& sink);
    bool dispatch(const Sink& sink);
    // Makes room for `size` bytes of data without ever holding much more than the cap.
    void reserveData(std::size_t size);
    bool fits(std::size_t more) const;
    bool overflow();
    // Sets the bytes this parser holds in the shared budget; false when they do not fit.
    bool hold(std::size_t bytes);
    bool holdCurrent(std::size_t more = 0);

    std::size_t max_;
    bool afterCR_ = false;
    Part part_ = Part::Start;
    Target target_ = Target::Ignore;
    std::string name_; // the field name read so far, its first bytes only
    bool longName_ = false;
    bool skipSpace_ = false;
    std::size_t overhead_ = 0; // bytes of the current line that the event does not keep
    std::string type_;
    std::string data_;
    bool hasData_ = false;
    bool overflowed_ = false;
    bool stopped_ = false;
    std::shared_ptr<SharedBudget> shared_;
    std::size_t held_ = 0;
    bool sharedExhausted_ = false;
};

} // namespace platform::rtdb
