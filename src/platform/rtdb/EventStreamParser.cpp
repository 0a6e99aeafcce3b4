#include "platform/rtdb/EventStreamParser.h"

#include <cstring>

namespace platform::rtdb {

namespace {

// Where the line from `at` ends (its CR or LF), or npos. Lines of an event's data can be
// megabytes long: searched with memchr rather than a byte-by-byte set lookup.
std::size_t lineEnd(std::string_view bytes, std::size_t at) {
    const char* begin = bytes.data() + at;
    const std::size_t n = bytes.size() - at;
    const void* lf = std::memchr(begin, '\n', n);
    const std::size_t limit = lf ? std::size_t(static_cast<const char*>(lf) - begin) : n;
    if (const void* cr = std::memchr(begin, '\r', limit))
        return at + std::size_t(static_cast<const char*>(cr) - begin);
    return lf ? at + limit : std::string_view::npos;
}

} // namespace

bool EventStreamParser::feed(std::string_view bytes, const Sink& sink) {
    if (stopped_) return false;
    std::size_t at = 0;
    if (afterCR_ && !bytes.empty()) {
        // The LF of a CRLF that the previous chunk cut.
        if (bytes[0] == '\n') at = 1;
        afterCR_ = false;
    }
    while (at < bytes.size()) {
        std::size_t end = lineEnd(bytes, at);
        if (end == std::string_view::npos) {
            if (pending_.size() + data_.size() + (bytes.size() - at) > max_) {
                overflowed_ = stopped_ = true;
                return false;
            }
            if (!hold(pending_.size() + data_.size() + (bytes.size() - at))) {
                stopped_ = true;
                return false;
            }
            pending_.append(bytes.substr(at));
            return true;
        }
        bool ok;
        if (pending_.empty()) {
            ok = line(bytes.substr(at, end - at), sink);
        } else {
            pending_.append(bytes.substr(at, end - at));
            std::string whole = std::move(pending_);
            pending_.clear();
            ok = line(whole, sink);
        }
        if (!ok) {
            stopped_ = true;
            return false;
        }
        hold(pending_.size() + data_.size());
        if (bytes[end] == '\r') {
            if (end + 1 < bytes.size()) {
                if (bytes[end + 1] == '\n') ++end;
            } else {
                afterCR_ = true;
            }
        }
        at = end + 1;
    }
    return true;
}

bool EventStreamParser::hold(std::size_t bytes) {
    if (!shared_) return true;
    if (bytes > held_) {
        const std::size_t more = bytes - held_;
        if (shared_->used.fetch_add(more) + more > shared_->cap) {
            shared_->used.fetch_sub(more);
            sharedExhausted_ = true;
            return false;
        }
    } else {
        shared_->used.fetch_sub(held_ - bytes);
    }
    held_ = bytes;
    return true;
}

bool EventStreamParser::line(std::string_view text, const Sink& sink) {
    if (text.empty()) {
        if (!hasData_) {
            type_.clear();
            return true;
        }
        Event event{type_.empty() ? std::string("message") : std::move(type_), std::move(data_)};
        if (!event.data.empty() && event.data.back() == '\n') event.data.pop_back();
        type_.clear();
        data_.clear();
        hasData_ = false;
        return sink(std::move(event));
    }
    if (text[0] == ':') return true; // a comment
    std::string_view field = text;
    std::string_view value;
    if (auto colon = text.find(':'); colon != std::string_view::npos) {
        field = text.substr(0, colon);
        value = text.substr(colon + 1);
        if (!value.empty() && value[0] == ' ') value.remove_prefix(1);
    }
    if (field == "event") {
        type_ = std::string(value);
    } else if (field == "data") {
        if (data_.size() + value.size() + 1 > max_) {
            overflowed_ = true;
            return false;
        }
        if (!hold(data_.size() + value.size() + 1)) return false;
        data_.append(value);
        data_.push_back('\n');
        hasData_ = true;
    }
    return true;
}

} // namespace platform::rtdb
