/*
 * Keeps one calendar for the application inside an event store and writes course events into it,
 * all under one recursive mutex so that public methods may call each other, as getEvents() does
 * through getDefaultCalendar() and findDefaultCalendar() through createCalendar(). The calendar
 * comes from findDefaultCalendar(), which caches it in calendar_ and persists a newly made one's
 * identifier to settings. createEventOnCalendar() and modifyEvent() fill an event, turn a
 * frequency identifier into a recurrence rule through kFrequencies, save it and report the outcome
 * as a Result. Access and the calendar identifier are read from settings by initialize() and
 * written back by their setters.
 */
#include "services/MyCalendarManager.h"

#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/calendar/LocalizedText.h"

#include <algorithm>
#include <cctype>

using platform::TimePoint;
using platform::calendar::EventStore;
using platform::calendar::RecurrenceFrequency;
using platform::calendar::RecurrenceRule;

namespace {

constexpr const char* kCalendarIdKey = "KEY_CALENDAR_ID";
constexpr const char* kCalendarAccessKey = "KEY_CALENDAR_ACCESS";
// An event 400 days ahead or behind falls outside this window and is not listed.
constexpr auto kListingSpan = std::chrono::seconds(31536000); // 365 days each way

struct Frequency {
    const char* id;
    RecurrenceFrequency frequency;
    int interval;
};

// modifyEvent() reads this table from identifier to rule and getFrequencyIDFromEvent() from rule
// to identifier, the first match winning, so each pair of frequency and interval should appear
// once.
constexpr Frequency kFrequencies[] = {
    {"FREQUENCY_1_DAY", RecurrenceFrequency::Daily, 1},
    {"FREQUENCY_3_DAY", RecurrenceFrequency::Daily, 3},
    {"FREQUENCY_1_WEEK", RecurrenceFrequency::Weekly, 1},
    {"FREQUENCY_2_WEEK", RecurrenceFrequency::Weekly, 2},
    {"FREQUENCY_1_MONTH", RecurrenceFrequency::Monthly, 1},
    {"FREQUENCY_6_MONTH", RecurrenceFrequency::Monthly, 6},
};

constexpr const char* kFrequencyNever = "FREQUENCY_NEVER";

} // namespace

MyCalendarManager& MyCalendarManager::instance() {
    static MyCalendarManager* shared = new MyCalendarManager(); // kept for the process
    return *shared;
}

MyCalendarManager::MyCalendarManager(std::shared_ptr<EventStore> store)
    : eventStore_(std::move(store)) {
    initialize();
}

void MyCalendarManager::initialize() {
    std::lock_guard lock(mutex_);
    auto& p = platform::current();
    // A store given to the constructor or set earlier is kept; only a missing one is made, so
    // calling initialize() again just re-reads the settings.
    if (!eventStore_)
        eventStore_ = std::make_shared<EventStore>(p.paths->applicationSupport() / "calendars");
    accessGranted_ = p.settings->boolean(kCalendarAccessKey).value_or(false);
    calendarID_ = p.settings->string(kCalendarIdKey);
}

MyCalendarManager::Result MyCalendarManager::createEvent(const std::string& title,
                                                         std::optional<TimePoint> startDate,
                                                         std::optional<TimePoint> endDate) {
    return createEventOnCalendar(std::nullopt, title, startDate, endDate, std::nullopt,
                                 std::nullopt);
}

MyCalendarManager::Result MyCalendarManager::createEventOnCalendar(
    const std::optional<Calendar>& calendar, const std::string& title,
    std::optional<TimePoint> startDate, std::optional<TimePoint> endDate,
    const std::optional<std::vector<TimePoint>>& alarmDates,
    const std::optional<std::string>& frequency) {
    std::lock_guard lock(mutex_);
    std::optional<Calendar> target = calendar;
    // Without a calendar the application's own is used; a lookup failure returns
    // CalendarUnavailable with the creation error, and the dates are not checked.
    if (!target) {
        auto found = findDefaultCalendar();
        if (!found.calendar)
            return failure(Result::Status::CalendarUnavailable, found.error, false);
        target = found.calendar;
    }
    Event event;
    event.calendarIdentifier = target->calendarIdentifier;
    return modifyEvent(event, title, startDate, endDate, alarmDates, frequency);
}

MyCalendarManager::Result
MyCalendarManager::modifyEvent(Event& event, const std::string& title,
                               std::optional<TimePoint> startDate, std::optional<TimePoint> endDate,
                               const std::optional<std::vector<TimePoint>>& alarmDates,
                               const std::optional<std::string>& frequency) {
    std::lock_guard lock(mutex_);
    event.title = title;
    event.startDate = startDate;
    event.endDate = endDate;
    // Alarms are appended to those the event already has, while recurrence rules are replaced: an
    // unknown identifier or "FREQUENCY_NEVER" leaves the event without one.
    if (alarmDates)
        for (const auto& d : *alarmDates)
            event.alarms.push_back({d});
    event.recurrenceRules.clear();
    if (frequency)
        for (const auto& f : kFrequencies)
            if (*frequency == f.id)
                event.recurrenceRules.push_back({f.frequency, f.interval, endDate});
    if (auto error = eventStore_->saveEvent(event)) {
        platform::log(*error);
        return failure(Result::Status::EventNotSaved, *error, !startDate || !endDate);
    }
    // The identifier is read from the event after saveEvent(), and the calendar title stays empty
    // when no calendar matches the event's calendar identifier.
    Result saved{Result::Status::Saved, event.eventIdentifier, ""};
    if (auto c = eventStore_->calendarWithIdentifier(event.calendarIdentifier))
        saved.calendarTitle = c->title;
    saved.calendarFile = eventStore_->calendarFile(event.calendarIdentifier);
    return saved;
}

MyCalendarManager::Result MyCalendarManager::failure(Result::Status status,
                                                     const std::string& error,
                                                     bool datesMissing) const {
    Result out{status, "", error};
    // Causes are chosen in this order: with a start but no end date the cause is MissingDate even
    // if the folder cannot be written; only with both dates does an unwritable folder give
    // FolderNotWritable and its path.
    if (datesMissing) {
        out.cause = Result::Cause::MissingDate;
    } else if (!eventStore_->canWrite()) {
        out.cause = Result::Cause::FolderNotWritable;
        out.folder = eventStore_->folder();
    } else {
        out.cause = Result::Cause::Other;
    }
    return out;
}

std::optional<std::filesystem::path>
MyCalendarManager::exportEvent(const std::string& eventIdentifier) {
    std::lock_guard lock(mutex_);
    // The name comes from the identifier only when it is safe as a file name.
    const bool safe =
        !eventIdentifier.empty() && eventIdentifier.size() <= 64 &&
        std::all_of(eventIdentifier.begin(), eventIdentifier.end(),
                    [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '_'; });
    const auto folder = platform::current().paths->caches() / "calendar";
    std::error_code ec;
    // The error code keeps create_directories from throwing, and its value is not checked.
    std::filesystem::create_directories(folder, ec);
    const auto file = folder / ((safe ? eventIdentifier : std::string("course")) + ".ics");
    if (auto error = eventStore_->exportEvent(eventIdentifier, file)) {
        platform::log("MyCalendarManager: the course could not be exported: " + *error);
        return std::nullopt;
    }
    return file;
}

std::optional<MyCalendarManager::Calendar> MyCalendarManager::getDefaultCalendar() {
    std::lock_guard lock(mutex_);
    return findDefaultCalendar().calendar;
}

// Callers hold mutex_; a calendar found again replaces calendar_ with the store's copy, so its
// title is current.
MyCalendarManager::Lookup MyCalendarManager::findDefaultCalendar() {
    // The kept calendar is used while it exists; one the user removed is looked for again.
    if (calendar_) {
        if (auto still = eventStore_->calendarWithIdentifier(calendar_->calendarIdentifier)) {
            calendar_ = still;
            return {calendar_, ""};
        }
        calendar_.reset();
    }
    auto all = eventStore_->calendars();
    // A calendar found through the stored identifier is preferred over any other with the same
    // title.
    if (calendarID_) {
        for (const auto& c : all)
            if (c.calendarIdentifier == *calendarID_) {
                calendar_ = c;
                return {calendar_, ""};
            }
    }
    // Found by title, the stored identifier stays as it is.
    for (const auto& c : all)
        if (c.title == kCalendarTitle) {
            calendar_ = c;
            return {calendar_, ""};
        }
    // Only here can the lookup fail: the creation error is returned and calendar_ stays empty, so
    // the next call searches again.
    auto created = createCalendar(kCalendarTitle);
    if (created.error) return {std::nullopt, *created.error};
    calendar_ = created.calendar;
    // The new identifier is persisted so that the next start finds this calendar before searching
    // by title.
    setCalendarID(created.calendar.calendarIdentifier);
    return {calendar_, ""};
}

MyCalendarManager::Creation MyCalendarManager::createCalendar(const std::string& title) {
    std::lock_guard lock(mutex_);
    Creation out;
    out.calendar = eventStore_->newCalendar();
    out.calendar.title = title;
    // The first local source is taken; with none the calendar keeps whatever source newCalendar()
    // gave it.
    for (const auto& s : eventStore_->sources())
        if (s.sourceType == platform::calendar::SourceType::Local) {
            out.calendar.sourceIdentifier = s.sourceIdentifier;
            break;
        }
    out.error = eventStore_->saveCalendar(out.calendar);
    // The calendar is returned even when saving failed, so callers must check error first.
    if (out.error) platform::log(*out.error);
    return out;
}

void MyCalendarManager::setCalendarID(const std::string& identifier) {
    std::lock_guard lock(mutex_);
    calendarID_ = identifier;
    platform::current().settings->setString(kCalendarIdKey, identifier);
}

void MyCalendarManager::setAccessGranted(bool granted) {
    std::lock_guard lock(mutex_);
    accessGranted_ = granted;
    platform::current().settings->setBoolean(kCalendarAccessKey, granted);
}

bool MyCalendarManager::accessGranted() const {
    std::lock_guard lock(mutex_);
    return accessGranted_;
}

std::optional<std::string> MyCalendarManager::calendarID() const {
    std::lock_guard lock(mutex_);
    return calendarID_;
}

std::vector<MyCalendarManager::Calendar> MyCalendarManager::getCalendars() const {
    std::lock_guard lock(mutex_);
    return eventStore_->calendars();
}

std::optional<std::vector<MyCalendarManager::Event>> MyCalendarManager::getEvents() {
    std::lock_guard lock(mutex_);
    return getEventsOfCalendar(getDefaultCalendar());
}

std::optional<std::vector<MyCalendarManager::Event>>
MyCalendarManager::getEventsOfCalendar(const std::optional<Calendar>& calendar) {
    // Nothing, rather than an empty list, means there was no calendar to read.
    if (!calendar) return std::nullopt;
    std::lock_guard lock(mutex_);
    auto now = platform::current().clock->now();
    auto found =
        eventStore_->events({calendar->calendarIdentifier}, now - kListingSpan, now + kListingSpan);
    std::vector<Event> out;
    for (auto& e : found) {
        // Recurring events that share an identifier are kept once, the first met; non-recurring
        // events are all kept.
        if (e.hasRecurrenceRules()) {
            bool listed = false;
            for (const auto& o : out)
                listed = listed || o.eventIdentifier == e.eventIdentifier;
            if (listed) continue;
        }
        out.push_back(std::move(e));
    }
    // The stable sort keeps the store's order among events with equal start dates.
    std::stable_sort(out.begin(), out.end(), platform::calendar::compareStartDate);
    return out;
}

bool MyCalendarManager::deleteEvent(const std::string& eventIdentifier) {
    std::lock_guard lock(mutex_);
    if (auto error = eventStore_->removeEvent(eventIdentifier)) {
        platform::log(*error);
        return false;
    }
    return true;
}

void MyCalendarManager::addReminderWithTitle(const std::string& title) {
    std::lock_guard lock(mutex_);
    // Without access or a calendar the reminder is dropped without a log.
    if (!accessGranted_) return;
    auto calendar = getDefaultCalendar();
    if (!calendar) return;
    platform::calendar::Reminder reminder{"", calendar->calendarIdentifier, title};
    if (auto error = eventStore_->saveReminder(reminder)) platform::log(*error);
}

std::string MyCalendarManager::getStringFromDate(TimePoint date) const {
    const auto& calendar = *platform::current().calendar;
    // Formatted as day, full month name, year and 24-hour time, then capitalized for the
    // calendar's locale.
    return platform::calendar::capitalizedString(
        calendar.formatLocalized(date, "dd MMMM yyyy, HH:mm"), calendar.localeId());
}

std::string MyCalendarManager::getFrequencyIDFromEvent(const Event& event) const {
    if (event.recurrenceRules.empty()) return kFrequencyNever;
    // Only the first rule counts, and only exact pairs match: weekly with interval 2 gives
    // "FREQUENCY_2_WEEK", daily with interval 2 gives "FREQUENCY_NEVER".
    const RecurrenceRule& rule = event.recurrenceRules.front();
    for (const auto& f : kFrequencies)
        if (rule.frequency == f.frequency && rule.interval == f.interval) return f.id;
    return kFrequencyNever;
}

std::shared_ptr<EventStore> MyCalendarManager::eventStore() const {
    std::lock_guard lock(mutex_);
    return eventStore_;
}

void MyCalendarManager::setEventStore(std::shared_ptr<EventStore> store) {
    std::lock_guard lock(mutex_);
    // calendar_ is kept; the next lookup checks it against the new store and drops it if that
    // store lacks it.
    eventStore_ = std::move(store);
}
