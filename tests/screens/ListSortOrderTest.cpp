// The shared events of a list sort by their start-date text as plain text comparison does, and
// equal texts keep their order, whatever the texts hold.
#include "screens/MyEventsListViewController.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

MyEventList eventsStarting(const std::vector<std::string>& dates) {
    MyEventList events;
    for (std::size_t i = 0; i < dates.size(); ++i) {
        MyEvent e;
        e.details.eventId = std::to_string(i);
        e.customFields.start_date = dates[i];
        events.push_back(std::make_shared<const MyEvent>(std::move(e)));
    }
    return events;
}

std::vector<std::string> ids(const MyEventList& events) {
    std::vector<std::string> out;
    for (const auto& e : events)
        out.push_back(e->details.eventId);
    return out;
}

TEST(ListSortOrder, MatchesAStableTextSort) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"20240601"},
        {"20240601", "20240515", "20240601", "20240515", "20240101"},
        // Empty, "null", shorter, longer and equal first eight bytes.
        {"20240601", "", "null", "2024", "202406011", "20240601", "2024060", "", "null"},
        {"202406010", "20240601", "2024060100", "20240601x", "20240601"},
        // Bytes above 127 and zero bytes compare as unsigned text.
        {"2024\xc3\xa9", "2024e", "2024", std::string("2024\0a", 6), std::string("2024\0", 5),
         "2024\x7f"},
    };
    for (const auto& dates : cases) {
        MyEventList events = eventsStarting(dates);
        MyEventList expected = events;
        std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
            return a->customFields.start_date < b->customFields.start_date;
        });
        MyEventsListViewController::sortByStartDate(events);
        EXPECT_EQ(ids(events), ids(expected)) << ::testing::PrintToString(dates);
    }
}

} // namespace
