#include "platform/rtdb/EventStreamParser.h"

#include <algorithm>
#include <cstring>

namespace platform::rtdb {

namespace {

// Field names that mean something are short; an event type is kept up to this many bytes, which
// no type of the protocol reaches.
constexpr std::size_t kNameBytes = 8;
constexpr std::size_t kTypeBytes = 256;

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
        const bool complete = end != std::string_view::npos;
        if (!complete) end = bytes.size();
        // The bytes go straight where they belong: a data line is never held twice.
        if (!take(bytes.substr(at, end - at)) || (complete && !endLine(sink))) {
            stopped_ = true;
            return false;
        }
        if (!complete) return true;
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

bool EventStreamParser::fits(std::size_t more) const {
    return data_.size() + type_.size() + overhead_ + more <= max_;
}

bool EventStreamParser::overflow() {
    overflowed_ = true;
    return false;
}

bool EventStreamParser::take(std::string_view bytes) {
    while (!bytes.empty()) {
        switch (part_) {
        case Part::Start:
            part_ = bytes[0] == ':' ? Part::Skip : Part::Name; // ':' begins a comment
            break;
        case Part::Name: {
            const std::size_t colon = bytes.find(':');
            const std::string_view name = bytes.substr(0, colon);
            if (!fits(name.size() + 1)) return overflow();
            overhead_ += name.size();
            if (name_.size() + name.size() > kNameBytes)
                longName_ = true;
            else
                name_.append(name);
            if (colon == std::string_view::npos) return true;
            ++overhead_;
            startValue();
            bytes.remove_prefix(colon + 1);
            break;
        }
        case Part::Value:
            if (skipSpace_) {
                skipSpace_ = false;
                if (bytes[0] == ' ') {
                    ++overhead_;
                    bytes.remove_prefix(1);
                    break;
                }
            }
            return value(bytes);
        case Part::Skip:
            if (!fits(bytes.size())) return overflow();
            overhead_ += bytes.size();
            return true;
        }
    }
    return true;
}

void EventStreamParser::startValue() {
    part_ = Part::Value;
    skipSpace_ = true;
    target_ = Target::Ignore;
    if (longName_) return;
    if (name_ == "data") {
        target_ = Target::Data;
    } else if (name_ == "event") {
        target_ = Target::Type;
        type_.clear();
    }
}

bool EventStreamParser::value(std::string_view bytes) {
    switch (target_) {
    case Target::Data:
        // One byte more for the line feed that ends the line.
        if (!fits(bytes.size() + 1)) return overflow();
        if (!holdCurrent(bytes.size())) return false;
        reserveData(data_.size() + bytes.size());
        data_.append(bytes);
        return true;
    case Target::Type: {
        if (!fits(bytes.size())) return overflow();
        const std::size_t kept =
            std::min(bytes.size(), kTypeBytes - std::min(kTypeBytes, type_.size()));
        type_.append(bytes.substr(0, kept));
        overhead_ += bytes.size() - kept;
        return holdCurrent();
    }
    case Target::Ignore:
        if (!fits(bytes.size())) return overflow();
        overhead_ += bytes.size();
        return true;
    }
    return true;
}

bool EventStreamParser::endLine(const Sink& sink) {
    const Part part = part_;
    if (part == Part::Start) return dispatch(sink);
    if (part == Part::Name) startValue(); // a field without a colon has an empty value
    if (target_ == Target::Data) {
        if (!fits(1)) return overflow();
        if (!holdCurrent(1)) return false;
        reserveData(data_.size() + 1);
        data_.push_back('\n');
        hasData_ = true;
    }
    part_ = Part::Start;
    target_ = Target::Ignore;
    name_.clear();
    longName_ = false;
    skipSpace_ = false;
    overhead_ = 0;
    return true;
}

bool EventStreamParser::dispatch(const Sink& sink) {
    if (!hasData_) {
        type_.clear();
        return holdCurrent();
    }
    Event event{type_.empty() ? std::string("message") : std::move(type_), std::move(data_)};
    if (!event.data.empty() && event.data.back() == '\n') event.data.pop_back();
    type_.clear();
    data_ = std::string();
    hasData_ = false;
    hold(0);
    return sink(std::move(event));
}

void EventStreamParser::reserveData(std::size_t size) {
    growWithin(data_, size, max_);
}

void EventStreamParser::growWithin(std::string& buffer, std::size_t size, std::size_t cap) {
    if (size <= buffer.capacity()) return;
    // Doubling while small, then the cap at once: a buffer given up on the way may stay with
    // the allocator of its thread (one per stream), so those are kept small; the cap's pages
    // take memory only as the data fills them, and never need a copy.
    const std::size_t small = std::min(kSmallBuffer, cap / 8);
    std::size_t next = std::max(size, buffer.capacity() * 2);
    if (next > small) next = std::max(size, cap);
    // A fresh string takes exactly what it is asked for; reserve() on a full one may double.
    std::string bigger;
    bigger.reserve(next);
    bigger.append(buffer);
    buffer.swap(bigger);
}

bool EventStreamParser::holdCurrent(std::size_t more) {
    if (hold(data_.size() + type_.size() + more)) return true;
    sharedExhausted_ = true;
    return false;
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

} // namespace platform::rtdb
