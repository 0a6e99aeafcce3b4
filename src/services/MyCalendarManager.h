#pragma once

#include "platform/Clock.h"
#include "platform/calendar/EventStore.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Puts catalogue events into the application's own calendar, titled "QuorvelEducation", through
// one event store; also fuller operations (alarms, recurrence, listing, deleting, reminders).
class MyCalendarManager {
public:
    using Calendar = platform::calendar::Calendar;
    using Event = platform::calendar::Event;

    // What became of a request, for the screen that made it.
    struct Result {
        enum class Status {
            Saved,
            CalendarUnavailable, // the application's calendar could not be found nor saved
            EventNotSaved,
        };
        // Why it failed, for the user: a folder that cannot be written, or a course whose
        // dates cannot be read; Other leaves the reason to the log.
        enum class Cause { None, FolderNotWritable, MissingDate, Other };
        Status status = Status::Saved;
        std::string eventIdentifier; // when saved
        std::string error;           // the service's description otherwise
        Cause cause = Cause::None;
        std::filesystem::path folder; // the calendars' folder, when it cannot be written
        // Where the course went: the calendar's title and the file that holds it (when saved).
        std::string calendarTitle;
        std::filesystem::path calendarFile;
        bool ok() const { return status == Status::Saved; }
    };

    static constexpr const char* kCalendarTitle = "QuorvelEducation";

    // The one instance, over an event store in the data folder.
    static MyCalendarManager& instance();

    // Calls initialize(); no store given: one in the data folder's "calendars".
    explicit MyCalendarManager(std::shared_ptr<platform::calendar::EventStore> store = nullptr);

    void initialize();

    Result createEvent(const std::string& title, std::optional<platform::TimePoint> startDate,
                       std::optional<platform::TimePoint> endDate);
    Result createEventOnCalendar(const std::optional<Calendar>& calendar, const std::string& title,
                                 std::optional<platform::TimePoint> startDate,
                                 std::optional<platform::TimePoint> endDate,
                                 const std::optional<std::vector<platform::TimePoint>>& alarmDates,
                                 const std::optional<std::string>& frequency);
    Result modifyEvent(Event& event, const std::string& title,
                       std::optional<platform::TimePoint> startDate,
                       std::optional<platform::TimePoint> endDate,
                       const std::optional<std::vector<platform::TimePoint>>& alarmDates,
                       const std::optional<std::string>& frequency);

    // The application's calendar: the one kept in memory while it still exists, else the one
    // with the stored identifier, else the first titled "QuorvelEducation", else a new one.
    // Nothing when a new one cannot be saved.
    std::optional<Calendar> getDefaultCalendar();
    // A new calendar with that title in the local source, saved at once; its error otherwise.
    struct Creation {
        Calendar calendar;
        std::optional<std::string> error;
    };
    Creation createCalendar(const std::string& title);

    void setCalendarID(const std::string& identifier);
    void setAccessGranted(bool granted);
    bool accessGranted() const;
    std::optional<std::string> calendarID() const;

    std::vector<Calendar> getCalendars() const;
    std::optional<std::vector<Event>> getEvents();
    std::optional<std::vector<Event>> getEventsOfCalendar(const std::optional<Calendar>& calendar);
    // True when the event was found and removed.
    bool deleteEvent(const std::string& eventIdentifier);
    void addReminderWithTitle(const std::string& title);

    // The saved event alone as an iCalendar file in the caches folder, for the user's calendar
    // program to import; nothing when it cannot be written (logged).
    std::optional<std::filesystem::path> exportEvent(const std::string& eventIdentifier);

    std::string getStringFromDate(platform::TimePoint date) const;
    std::string getFrequencyIDFromEvent(const Event& event) const;

    std::shared_ptr<platform::calendar::EventStore> eventStore() const;
    void setEventStore(std::shared_ptr<platform::calendar::EventStore> store);

private:
    struct Lookup {
        std::optional<Calendar> calendar;
        std::string error;
    };
    Lookup findDefaultCalendar();
    // A failure with its cause.
    Result failure(Result::Status status, const std::string& error, bool datesMissing) const;

    mutable std::recursive_mutex mutex_;
    std::optional<Calendar> calendar_;
    bool accessGranted_ = false;
    std::optional<std::string> calendarID_;
    std::shared_ptr<platform::calendar::EventStore> eventStore_;
};
