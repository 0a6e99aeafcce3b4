#pragma once

#include "model/MyEvent.h"

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

// A year with its events. Its accessors are safe to call from several threads.
class MyEventYear {
public:
    MyEventYear() = default;
    MyEventYear(const MyEventYear& other);
    MyEventYear& operator=(const MyEventYear& other);

    std::int32_t year() const;
    void setYear(std::int32_t year);
    std::vector<MyEvent> events() const;
    void setEvents(std::vector<MyEvent> events);

private:
    mutable std::mutex mutex_;
    std::int32_t year_ = 0;
    std::vector<MyEvent> events_;
};
