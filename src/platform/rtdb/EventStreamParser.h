#pragma once

#include <cstddef>
#include <functional>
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

    // An event (its line and data together) longer than the cap stops the parser.
    explicit EventStreamParser(std::size_t maxEventBytes) : max_(maxEventBytes) {}

    // Answers false once the sink asked to stop or an event went over the cap.
    bool feed(std::string_view bytes, const Sink& sink);
    bool overflowed() const { return overflowed_; }

private:
    bool line(std::string_view text, const Sink& sink);

    std::size_t max_;
    std::string pending_; // the line read so far
    bool afterCR_ = false;
    std::string type_;
    std::string data_;
    bool hasData_ = false;
    bool overflowed_ = false;
    bool stopped_ = false;
};

} // namespace platform::rtdb
