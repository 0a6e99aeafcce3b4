#pragma once

#include "platform/Clock.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::calendar {

// Where calendars are kept. The desktop has one source, local to this machine.
enum class SourceType { Local, Other };

struct Source {
    std::string sourceIdentifier;
    std::string title;
    SourceType sourceType = SourceType::Local;
    bool operator==(const Source&) const = default;
};

struct Calendar {
    std::string calendarIdentifier;
    std::string title;
    // A calendar without a source cannot be saved.
    std::optional<std::string> sourceIdentifier;
    bool operator==(const Calendar&) const = default;
};

enum class RecurrenceFrequency { Daily, Weekly, Monthly, Yearly };

struct RecurrenceRule {
    RecurrenceFrequency frequency = RecurrenceFrequency::Daily;
    int interval = 1;
    // The last instant an occurrence may start at; none: no end.
    std::optional<TimePoint> endDate;
    bool operator==(const RecurrenceRule&) const = default;
};

// An alarm at an absolute instant.
struct Alarm {
    TimePoint absoluteDate;
    bool operator==(const Alarm&) const = default;
};

struct Event {
    // Empty until the event is saved the first time; then the same for every occurrence.
    std::string eventIdentifier;
    std::string calendarIdentifier;
    std::string title;
    std::optional<TimePoint> startDate;
    std::optional<TimePoint> endDate;
    std::vector<Alarm> alarms;
    std::vector<RecurrenceRule> recurrenceRules;

    bool hasRecurrenceRules() const { return !recurrenceRules.empty(); }
};

// A to-do item kept in a calendar.
struct Reminder {
    std::string calendarItemIdentifier; // empty until saved
    std::string calendarIdentifier;
    std::string title;
};

// The calendar service. Every calendar is one iCalendar file (RFC 5545) named after its
// identifier in the store's folder, so any calendar program can import it; each write replaces
// the file atomically. Nothing is cached: every call reads the folder, so a calendar whose file
// was removed by the user is gone at once. Errors are returned as readable texts. Thread-safe.
class EventStore {
public:
    // `timeZoneId` (an Olson name) is the zone that local times are written in; empty: the
    // installed platform calendar's zone. A zone the iCalendar library does not know is written
    // as UTC.
    explicit EventStore(std::filesystem::path folder, std::string timeZoneId = {},
                        std::vector<Source> sources = {localSource()});

    static Source localSource();
    const std::filesystem::path& folder() const { return folder_; }

    std::vector<Source> sources() const { return sources_; }
    // Whether a file can be made in the folder now (made first when missing): what a failed
    // save is asked, to tell a folder that cannot be written from other failures.
    bool canWrite() const;

    // Calendars in the store's order (their creation order).
    std::vector<Calendar> calendars() const;
    std::optional<Calendar> calendarWithIdentifier(const std::string& identifier) const;
    // A new calendar with a fresh identifier, no title and no source; not saved.
    Calendar newCalendar() const;
    // Creates or updates the calendar's file; the events in it are kept.
    std::optional<std::string> saveCalendar(const Calendar& calendar);
    std::optional<std::string> removeCalendar(const std::string& identifier);

    // Writes the event with all its occurrences into its calendar, giving it an identifier
    // when it has none. A zero-length event (start equal to end) is written without an end.
    std::optional<std::string> saveEvent(Event& event);
    // The event as saved: its first occurrence.
    std::optional<Event> eventWithIdentifier(const std::string& identifier) const;
    // Removes the event with every occurrence.
    std::optional<std::string> removeEvent(const std::string& identifier);
    // Writes the event alone, in a calendar of its own, to `file`: what a calendar program
    // imports when it is handed the file.
    std::optional<std::string> exportEvent(const std::string& identifier,
                                           const std::filesystem::path& file) const;
    // The file that holds the calendar, named after its title ("QuorvelEducation.ics"); the
    // identifier is kept inside it.
    std::filesystem::path calendarFile(const std::string& calendarIdentifier) const;
    // Occurrences of the calendars' events that overlap [from, to], each with its own start and
    // end and its event's identifier, in file order.
    std::vector<Event> events(const std::vector<std::string>& calendarIdentifiers, TimePoint from,
                              TimePoint to) const;

    std::optional<std::string> saveReminder(Reminder& reminder);
    std::vector<Reminder> reminders(const std::string& calendarIdentifier) const;
    std::optional<std::string> removeReminder(const std::string& identifier);

private:
    std::filesystem::path folder_;
    std::string zone_;
    std::vector<Source> sources_;
    mutable std::mutex mutex_;
};

// The comparison of two events by start date; an event without a start comes first.
bool compareStartDate(const Event& a, const Event& b);

} // namespace platform::calendar
