/*
 * Guards a year and its list of events with one mutex. Each accessor and each copy takes the lock,
 * and the getters return copies rather than references.
 */
#include "model/MyEventYear.h"

// Only the source's mutex is locked, because the object under construction is not yet shared.
MyEventYear::MyEventYear(const MyEventYear& other) {
    std::lock_guard lock(other.mutex_);
    year_ = other.year_;
    events_ = other.events_;
}

MyEventYear& MyEventYear::operator=(const MyEventYear& other) {
    // This return is needed because scoped_lock would otherwise lock the same mutex twice.
    if (this == &other) return *this;
    // scoped_lock takes both mutexes with deadlock avoidance, so two threads assigning a and b in
    // opposite directions do not block each other.
    std::scoped_lock lock(mutex_, other.mutex_);
    year_ = other.year_;
    events_ = other.events_;
    return *this;
}

std::int32_t MyEventYear::year() const {
    std::lock_guard lock(mutex_);
    return year_;
}

void MyEventYear::setYear(std::int32_t year) {
    std::lock_guard lock(mutex_);
    year_ = year;
}

std::vector<MyEvent> MyEventYear::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

void MyEventYear::setEvents(std::vector<MyEvent> events) {
    std::lock_guard lock(mutex_);
    events_ = std::move(events);
}
