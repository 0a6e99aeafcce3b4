/*
 * Stores calendars as iCalendar files in one folder, one VCALENDAR per file, and reads and writes
 * events and reminders in them through libical. Every public call takes the store's mutex and the
 * libical lock, builds a Files helper and reloads the files it needs from disk, so nothing is
 * cached between calls. Writes go through Files::write, which embeds a trimmed time-zone
 * definition, stores the calendar identifier inside the file and names the file after the
 * calendar's title. eventFrom turns each VEVENT into an Event, and appendOccurrences expands it
 * over a time window using the first recurrence rule and its exclusion dates.
 */
#include "platform/calendar/EventStore.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <random>
#include <set>
#include <unistd.h>

extern "C" {
#include <libical/ical.h>
}

#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Platform.h"

namespace fs = std::filesystem;

namespace platform::calendar {

namespace {

// The calendar's title is kept in this property on the VCALENDAR and read back as Calendar::title.
constexpr const char* kCalendarNameProperty = "X-WR-CALNAME";
// The calendar's identifier, kept inside its file: the file itself is named after its title.
constexpr const char* kCalendarIdProperty = "X-ECM-CALENDAR-ID";
// Written only when the store has a zone, so a UTC store leaves it out (see newRoot).
constexpr const char* kCalendarZoneProperty = "X-WR-TIMEZONE";
constexpr const char* kProductId = "-//ecm-catalogue//EventStore 1.0//EN";
// 16 MiB. load() checks the size before reading, so a larger file is skipped without reaching the
// parser.
constexpr std::uintmax_t kMaxFileSize = 16u * 1024 * 1024;
// A hostile rule (every day for ever, or a huge interval span) must not stall a listing.
constexpr int kMaxOccurrences = 100000;

// libical keeps its time-zone cache and its error state per process: one lock for every call.
std::mutex& libicalMutex() {
    static std::mutex m;
    return m;
}

void prepareLibical() {
    static std::once_flag once;
    // Runs once per process. With errors not fatal, a bad file is reported through libical's
    // return values instead of ending the process, and the null and validity checks below depend
    // on those results.
    std::call_once(once, [] { icalerror_set_errors_are_fatal(0); });
}

// Owning pointer for a libical component. Freeing a parent frees its children, so only roots and
// detached components belong in one.
struct ComponentDeleter {
    void operator()(icalcomponent* c) const {
        if (c) icalcomponent_free(c);
    }
};
using ComponentPtr = std::unique_ptr<icalcomponent, ComponentDeleter>;

// One calendar file in memory. The root owns every event and to-do in it. The path is where the
// file was read from or, once written, where it now lives; an empty path means the file has not
// been written yet.
struct CalendarFile {
    Calendar calendar;
    fs::path path;
    ComponentPtr root; // a VCALENDAR
};

// Identifiers become file names. Only letters, digits, '-', '_' and '.' pass, at most 128 of them.
// A leading dot is refused, so the name cannot start a hidden file or be '..'. Example: 'a/b'
// fails on '/', and '.x' fails on its first character.
bool isSafeIdentifier(const std::string& id) {
    if (id.empty() || id.size() > 128) return false;
    return std::all_of(id.begin(), id.end(),
                       [](unsigned char c) {
                           return std::isalnum(c) || c == '-' || c == '_' || c == '.';
                       }) &&
           id.front() != '.';
}

// Writes v as exactly `digits` upper-case hex digits, lowest digit last; bits beyond that width
// are dropped. Example: hex(255, 4) gives 00FF, and hex(0x12345, 4) gives 2345.
std::string hex(std::uint64_t v, int digits) {
    std::string s(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, v >>= 4)
        s[static_cast<std::size_t>(i)] = "0123456789ABCDEF"[v & 0xF];
    return s;
}

// A UUID text whose first part is the creation time and a process-wide counter, so identifiers
// sort in creation order (the layout of UUID version 7).
std::string newIdentifier() {
    // The counter's low 12 bits follow the version digit 7 in the third group. This way up to 4096
    // identifiers made in the same millisecond still differ and rise.
    static std::atomic<std::uint32_t> counter{0};
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    // Milliseconds since the epoch from the platform clock, clamped at zero. The first two groups
    // hold their low 48 bits: 32 bits, then 16.
    auto millis =
        static_cast<std::uint64_t>(std::max<std::int64_t>(0, current().clock->nowMillis()));
    std::uint64_t seq = counter.fetch_add(1) & 0xFFF;
    std::uint64_t r = rng();
    // The fourth group is 0x8000 plus 14 random bits, which gives the variant bits 10. The last
    // group holds 48 more random bits.
    return hex(millis >> 16, 8) + "-" + hex(millis & 0xFFFF, 4) + "-" + hex(0x7000 | seq, 4) + "-" +
           hex(0x8000 | ((r >> 48) & 0x3FFF), 4) + "-" + hex(r & 0xFFFFFFFFFFFFull, 12);
}

// Random UUID text used as the UID of new events and reminders. The third group starts with the
// version digit 4, and the fourth group starts with the variant bits 10.
std::string randomUid() {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    std::uint64_t a = rng(), b = rng();
    return hex(a >> 32, 8) + "-" + hex((a >> 16) & 0xFFFF, 4) + "-" +
           hex(0x4000 | (a & 0x0FFF), 4) + "-" + hex(0x8000 | (b >> 50), 4) + "-" +
           hex(b & 0xFFFFFFFFFFFFull, 12);
}

// --- times ---

icaltimezone* zoneNamed(const std::string& name) {
    // A null zone stands for UTC. With it, zonedTime writes UTC times, withZone adds no TZID,
    // refreshZone embeds nothing and newRoot leaves out the zone property.
    if (name.empty() || name == "UTC" || name == "Etc/UTC" || name == "GMT") return nullptr;
    return icaltimezone_get_builtin_timezone(name.c_str());
}

std::time_t toSeconds(TimePoint t) {
    // floor, not a cast: a time half a second before the epoch becomes -1, not 0, so sub-second
    // parts always round toward the past.
    return static_cast<std::time_t>(
        std::chrono::floor<std::chrono::seconds>(t.time_since_epoch()).count());
}

TimePoint fromSeconds(std::time_t s) {
    return TimePoint(std::chrono::seconds(static_cast<std::int64_t>(s)));
}

icaltimetype utcTime(TimePoint t) {
    // The UTC form used for DTSTAMP, UNTIL and alarm triggers.
    return icaltime_from_timet_with_zone(toSeconds(t), 0, icaltimezone_get_utc_timezone());
}

// Local time in the zone; the library leaves its zone at UTC, so it is set again here.
icaltimetype zonedTime(TimePoint t, icaltimezone* zone) {
    if (!zone) return utcTime(t);
    icaltimetype tt = icaltime_from_timet_with_zone(toSeconds(t), 0, zone);
    icaltime_set_timezone(&tt, zone);
    return tt;
}

// A date-time property in the zone (TZID, the plain Olson name that importers recognise) or in
// UTC.
icalproperty* withZone(icalproperty* p, icaltimezone* zone) {
    // Uses the location name, which refreshZone also gives the embedded VTIMEZONE, so the TZID
    // parameter and the definition match.
    if (zone)
        icalproperty_add_parameter(p, icalparameter_new_tzid(icaltimezone_get_location(zone)));
    return p;
}

std::optional<TimePoint> toTimePoint(icaltimetype tt, icaltimezone* fallbackZone) {
    // A missing or malformed time gives nullopt rather than some default instant.
    if (icaltime_is_null_time(tt) || !icaltime_is_valid_time(tt)) return std::nullopt;
    // A floating time, one with no zone of its own, is read in the calendar's zone, or in UTC when
    // the store has none.
    const icaltimezone* zone = tt.zone ? tt.zone : fallbackZone;
    if (!zone) zone = icaltimezone_get_utc_timezone();
    return fromSeconds(icaltime_as_timet_with_zone(tt, zone));
}

std::optional<TimePoint> propertyTime(icalcomponent* comp, icalproperty_kind kind,
                                      icaltimezone* fallbackZone, bool* isDate = nullptr) {
    icalproperty* p = icalcomponent_get_first_property(comp, kind);
    if (!p) return std::nullopt;
    icaltimetype tt = icalproperty_get_datetime_with_component(p, comp);
    // isDate reports a whole-day value, which eventFrom uses to give an event with no end a
    // 24-hour length.
    if (isDate) *isDate = tt.is_date != 0;
    return toTimePoint(tt, fallbackZone);
}

// --- text properties ---

std::optional<std::string> xProperty(icalcomponent* comp, const char* name) {
    // Returns the value of the first X property with this exact name. A matching property with no
    // value reads as empty text.
    for (icalproperty* p = icalcomponent_get_first_property(comp, ICAL_X_PROPERTY); p;
         p = icalcomponent_get_next_property(comp, ICAL_X_PROPERTY)) {
        const char* n = icalproperty_get_x_name(p);
        if (n && std::string(n) == name) {
            const char* v = icalproperty_get_x(p);
            return std::string(v ? v : "");
        }
    }
    return std::nullopt;
}

void setXProperty(icalcomponent* comp, const char* name, const std::string& value) {
    // Matches are collected first and removed after the walk, because removing a property while
    // the component's own iterator walks them would disturb that walk. Every old copy goes, so
    // exactly one remains.
    std::vector<icalproperty*> old;
    for (icalproperty* p = icalcomponent_get_first_property(comp, ICAL_X_PROPERTY); p;
         p = icalcomponent_get_next_property(comp, ICAL_X_PROPERTY)) {
        const char* n = icalproperty_get_x_name(p);
        if (n && std::string(n) == name) old.push_back(p);
    }
    for (auto* p : old) {
        icalcomponent_remove_property(comp, p);
        icalproperty_free(p);
    }
    icalproperty* p = icalproperty_new_x(value.c_str());
    icalproperty_set_x_name(p, name);
    icalcomponent_add_property(comp, p);
}

std::string text(const char* s) {
    return s ? std::string(s) : std::string();
}

// A snapshot of the children of one kind. Callers remove or re-add components while going through
// it, which the component's internal iterator would not survive.
std::vector<icalcomponent*> children(icalcomponent* root, icalcomponent_kind kind) {
    std::vector<icalcomponent*> out;
    for (icalcomponent* c = icalcomponent_get_first_component(root, kind); c;
         c = icalcomponent_get_next_component(root, kind))
        out.push_back(c);
    return out;
}

// Removes and frees every child of that kind with the UID, not only the first, and reports whether
// any went. An empty UID also matches components that have none.
bool removeWithUid(icalcomponent* root, icalcomponent_kind kind, const std::string& uid) {
    bool removed = false;
    for (icalcomponent* c : children(root, kind)) {
        if (text(icalcomponent_get_uid(c)) != uid) continue;
        icalcomponent_remove_component(root, c);
        icalcomponent_free(c);
        removed = true;
    }
    return removed;
}

// --- recurrence ---

std::optional<RecurrenceFrequency> frequencyFrom(icalrecurrencetype_frequency f) {
    // Maps only the four frequencies the Event model has. Secondly, minutely and hourly rules give
    // nullopt, and eventFrom drops them.
    switch (f) {
    case ICAL_DAILY_RECURRENCE:
        return RecurrenceFrequency::Daily;
    case ICAL_WEEKLY_RECURRENCE:
        return RecurrenceFrequency::Weekly;
    case ICAL_MONTHLY_RECURRENCE:
        return RecurrenceFrequency::Monthly;
    case ICAL_YEARLY_RECURRENCE:
        return RecurrenceFrequency::Yearly;
    default:
        return std::nullopt;
    }
}

icalrecurrencetype_frequency frequencyTo(RecurrenceFrequency f) {
    switch (f) {
    case RecurrenceFrequency::Daily:
        return ICAL_DAILY_RECURRENCE;
    case RecurrenceFrequency::Weekly:
        return ICAL_WEEKLY_RECURRENCE;
    case RecurrenceFrequency::Monthly:
        return ICAL_MONTHLY_RECURRENCE;
    case RecurrenceFrequency::Yearly:
        return ICAL_YEARLY_RECURRENCE;
    }
    // Reached only for a value outside the enumeration; daily is the fallback.
    return ICAL_DAILY_RECURRENCE;
}

// --- events ---

Event eventFrom(icalcomponent* ev, const std::string& calendarId, icaltimezone* zone) {
    Event e;
    // A missing UID or SUMMARY becomes empty text.
    e.eventIdentifier = text(icalcomponent_get_uid(ev));
    e.calendarIdentifier = calendarId;
    e.title = text(icalcomponent_get_summary(ev));
    bool isDate = false;
    e.startDate = propertyTime(ev, ICAL_DTSTART_PROPERTY, zone, &isDate);
    e.endDate = propertyTime(ev, ICAL_DTEND_PROPERTY, zone);
    // The end is derived only when DTEND is missing and a start exists, and DURATION wins over the
    // default. Example: DTSTART 09:00 with DURATION PT1H30M gives 10:30.
    if (!e.endDate && e.startDate) {
        if (icalproperty* d = icalcomponent_get_first_property(ev, ICAL_DURATION_PROPERTY)) {
            int secs = icaldurationtype_as_int(icalproperty_get_duration(d));
            e.endDate = *e.startDate + std::chrono::seconds(secs);
        } else {
            // Without an end a dated event lasts its day; a timed one is an instant.
            e.endDate = isDate ? *e.startDate + std::chrono::hours(24) : *e.startDate;
        }
    }
    for (icalproperty* p = icalcomponent_get_first_property(ev, ICAL_RRULE_PROPERTY); p;
         p = icalcomponent_get_next_property(ev, ICAL_RRULE_PROPERTY)) {
        icalrecurrencetype r = icalproperty_get_rrule(p);
        auto f = frequencyFrom(r.freq);
        if (!f) continue;
        RecurrenceRule rule;
        rule.frequency = *f;
        // The interval is taken as parsed; validate() checks it only when the event is saved
        // again.
        rule.interval = r.interval;
        // Without UNTIL, rule.endDate stays empty.
        if (!icaltime_is_null_time(r.until)) rule.endDate = toTimePoint(r.until, zone);
        e.recurrenceRules.push_back(rule);
    }
    // Alarms become absolute instants. A fixed trigger time is used as it is. A relative trigger
    // is added to the start, or to the end when RELATED=END. Example: a start of 09:00 and a
    // trigger of -PT15M give 08:45.
    for (icalcomponent* a : children(ev, ICAL_VALARM_COMPONENT)) {
        icalproperty* tp = icalcomponent_get_first_property(a, ICAL_TRIGGER_PROPERTY);
        if (!tp) continue;
        icaltriggertype trig = icalproperty_get_trigger(tp);
        if (!icaltime_is_null_time(trig.time)) {
            if (auto t = toTimePoint(trig.time, zone)) e.alarms.push_back({*t});
            continue;
        }
        icalparameter* rel = icalproperty_get_first_parameter(tp, ICAL_RELATED_PARAMETER);
        // Without a RELATED parameter, the trigger counts from the start.
        bool fromEnd = rel && icalparameter_get_related(rel) == ICAL_RELATED_END;
        auto base = fromEnd ? e.endDate : e.startDate;
        // A relative trigger with no start or end to count from is dropped.
        if (base)
            e.alarms.push_back(
                {*base + std::chrono::seconds(icaldurationtype_as_int(trig.duration))});
    }
    return e;
}

icalcomponent* eventComponent(const Event& e, icaltimezone* zone) {
    // Builds a new VEVENT that the caller owns until it is added to a calendar. startDate and
    // endDate must be set; saveEvent ensures this by calling validate() first.
    icalcomponent* ev = icalcomponent_new_vevent();
    icalcomponent_add_property(ev, icalproperty_new_uid(e.eventIdentifier.c_str()));
    // DTSTAMP is the time of writing, so each save changes it.
    icalcomponent_add_property(ev, icalproperty_new_dtstamp(utcTime(current().clock->now())));
    icalcomponent_add_property(ev, icalproperty_new_summary(e.title.c_str()));
    // Times are written as local time with a TZID in the store's zone, or in UTC when the store
    // has no zone.
    icalcomponent_add_property(
        ev, withZone(icalproperty_new_dtstart(zonedTime(*e.startDate, zone)), zone));
    // An end equal to the start is not allowed; an event without one lasts no time.
    if (*e.endDate != *e.startDate)
        icalcomponent_add_property(
            ev, withZone(icalproperty_new_dtend(zonedTime(*e.endDate, zone)), zone));
    for (const auto& rule : e.recurrenceRules) {
        icalrecurrencetype r;
        icalrecurrencetype_clear(&r);
        r.freq = frequencyTo(rule.frequency);
        // saveEvent keeps the interval within 1 to 1000 through validate(), so the value fits in a
        // short.
        r.interval = static_cast<short>(rule.interval);
        // UNTIL is always written in UTC.
        if (rule.endDate) r.until = utcTime(*rule.endDate);
        icalcomponent_add_property(ev, icalproperty_new_rrule(r));
    }
    // Every alarm is written back as an absolute UTC trigger. A trigger that was relative when
    // read stays fixed at the instant it had then, and moving the event does not move it.
    for (const auto& alarm : e.alarms) {
        icalcomponent* a = icalcomponent_new_valarm();
        icalcomponent_add_property(a, icalproperty_new_action(ICAL_ACTION_DISPLAY));
        icalcomponent_add_property(
            a, icalproperty_new_description(e.title.empty() ? "Reminder" : e.title.c_str()));
        icaltriggertype trig;
        trig.time = utcTime(alarm.absoluteDate);
        trig.duration = icaldurationtype_null_duration();
        icalcomponent_add_property(a, icalproperty_new_trigger(trig));
        icalcomponent_add_component(ev, a);
    }
    return ev;
}

// Returns the first problem as user-facing text, or nullopt when the event can be saved. An end
// equal to the start passes, and such an event is written without DTEND.
std::optional<std::string> validate(const Event& e) {
    if (!e.startDate) return "The event has no start date.";
    if (!e.endDate) return "The event has no end date.";
    if (*e.endDate < *e.startDate) return "The start date must be before the end date.";
    for (const auto& r : e.recurrenceRules)
        if (r.interval < 1 || r.interval > 1000) return "The recurrence interval is not valid.";
    return std::nullopt;
}

// --- files ---

class Files {
public:
    // Files is built afresh inside each locked call and reads the folder every time. sources_ is a
    // reference, so a Files object is valid only while the EventStore that made it exists.
    Files(const fs::path& folder, const std::string& zoneName, const std::vector<Source>& sources)
        : folder_(folder), zone_(zoneNamed(zoneName)), zoneName_(zoneName), sources_(sources) {}

    icaltimezone* zone() const { return zone_; }

    // The default file name for an identifier. write() names a calendar after its title instead,
    // so load(id) falls back to a scan.
    fs::path pathFor(const std::string& id) const { return folder_ / (id + ".ics"); }

    // Reads one file. A file that is missing, too large, unreadable or not iCalendar gives
    // nullopt; the too-large and non-iCalendar cases also write a log line.
    std::optional<CalendarFile> load(const fs::path& path) const {
        std::error_code ec;
        auto size = fs::file_size(path, ec);
        if (ec) return std::nullopt;
        if (size > kMaxFileSize) {
            log("EventStore: " + path.filename().string() + " is too large, skipped");
            return std::nullopt;
        }
        auto bytes = readFile(path);
        if (!bytes) return std::nullopt;
        // Parsing may give a VCALENDAR itself or a wrapper around one. For a wrapper, the first
        // VCALENDAR is detached and kept, and the rest is freed along with parsed.
        ComponentPtr parsed(icalparser_parse_string(bytes->c_str()));
        icalcomponent* cal = nullptr;
        if (parsed && icalcomponent_isa(parsed.get()) == ICAL_VCALENDAR_COMPONENT) {
            cal = parsed.release();
        } else if (parsed) {
            icalcomponent* inner =
                icalcomponent_get_first_component(parsed.get(), ICAL_VCALENDAR_COMPONENT);
            if (inner) {
                icalcomponent_remove_component(parsed.get(), inner);
                cal = inner;
            }
        }
        if (!cal) {
            log("EventStore: " + path.filename().string() + " is not an iCalendar file, skipped");
            return std::nullopt;
        }
        CalendarFile f;
        f.root.reset(cal);
        f.path = path;
        // A file written before names its calendar by its own name, as other programs' files do.
        const auto stored = xProperty(cal, kCalendarIdProperty);
        // A stored identifier that fails isSafeIdentifier is ignored, and the file name is used
        // instead.
        f.calendar.calendarIdentifier =
            stored && isSafeIdentifier(*stored) ? *stored : path.stem().string();
        f.calendar.title = xProperty(cal, kCalendarNameProperty).value_or("");
        // Every calendar is credited to the first source; with no sources, sourceIdentifier stays
        // empty.
        if (!sources_.empty()) f.calendar.sourceIdentifier = sources_.front().sourceIdentifier;
        return f;
    }

    std::optional<CalendarFile> load(const std::string& id) const {
        // The fast path accepts <id>.ics only if the identifier inside it agrees. Otherwise every
        // file is read, and the first with that identifier, in identifier order, wins.
        if (!isSafeIdentifier(id)) return std::nullopt;
        if (auto f = load(pathFor(id)); f && f->calendar.calendarIdentifier == id) return f;
        for (auto& f : loadAll())
            if (f.calendar.calendarIdentifier == id) return std::move(f);
        return std::nullopt;
    }

    // The file a calendar of that title is written to: its title, cut to letters, digits and
    // "-_.", and numbered when another calendar's file has the name; `own` is the calendar's
    // file now, which it may keep.
    fs::path pathForTitle(const std::string& title, const std::string& id,
                          const fs::path& own = {}) const {
        // Only the first 64 bytes of the title count. Every other byte becomes '_', including each
        // byte of a multi-byte character.
        std::string base;
        for (unsigned char c : title.substr(0, 64))
            base +=
                std::isalnum(c) || c == '-' || c == '_' || c == '.' ? static_cast<char>(c) : '_';
        // Leading dots and underscores are removed so the name passes isSafeIdentifier and loadAll
        // still sees the file. Example: '.My Plans' gives My_Plans. A title made only of such
        // characters falls back to the identifier.
        while (!base.empty() && (base.front() == '.' || base.front() == '_'))
            base.erase(base.begin());
        if (base.empty() || std::all_of(base.begin(), base.end(), [](char c) { return c == '_'; }))
            base = id;
        // Tries base.ics, then base-2.ics, base-3.ics and so on, until a name is free or is the
        // calendar's own file. Example: with Work.ics taken by another calendar, a second calendar
        // titled Work gets Work-2.ics.
        for (int n = 1;; ++n) {
            const fs::path p =
                folder_ / ((n == 1 ? base : base + "-" + std::to_string(n)) + ".ics");
            std::error_code ec;
            if (p == own || !fs::exists(p, ec)) return p;
        }
    }

    std::vector<CalendarFile> loadAll() const {
        std::vector<fs::path> paths;
        std::error_code ec;
        // An error while listing stops the walk and keeps what was found, so a missing folder
        // gives no calendars.
        for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
            const auto& p = it->path();
            // Only regular .ics files whose name would pass as an identifier are read; anything
            // else in the folder is ignored.
            if (p.extension() == ".ics" && isSafeIdentifier(p.stem().string()) &&
                it->is_regular_file(ec))
                paths.push_back(p);
        }
        std::vector<CalendarFile> out;
        for (const auto& p : paths)
            if (auto f = load(p)) out.push_back(std::move(*f));
        // In the order of their identifiers, which follow their creation.
        std::sort(out.begin(), out.end(), [](const CalendarFile& a, const CalendarFile& b) {
            return a.calendar.calendarIdentifier < b.calendar.calendarIdentifier;
        });
        return out;
    }

    // Serialises the root and writes it atomically; on success, f.path is the file that now holds
    // it. The root is changed in place (zone definition, identifier) before writing, and callers
    // hold both locks.
    std::optional<std::string> write(CalendarFile& f) const {
        refreshZone(f.root.get());
        // A calendar of the folder is named after its title, for the user who looks for it; its
        // identifier goes inside. A file written elsewhere (an export) is written as asked.
        const bool own = f.path.empty() || f.path.parent_path() == (folder_ / "x").parent_path();
        if (own) setXProperty(f.root.get(), kCalendarIdProperty, f.calendar.calendarIdentifier);
        const fs::path target =
            own ? pathForTitle(f.calendar.title, f.calendar.calendarIdentifier, f.path) : f.path;
        char* raw = icalcomponent_as_ical_string_r(f.root.get());
        if (!raw) return "The calendar could not be written.";
        std::string bytes(raw);
        icalmemory_free_buffer(raw);
        // The new file is written before the old one is removed, so a failed write leaves the
        // calendar where it was.
        if (auto err = writeFileAtomically(target, bytes))
            return "The calendar could not be saved: " + *err;
        // When a new title changed the file name, the old file is removed. If that fails, the old
        // file stays and the failure is only logged.
        if (target != f.path && !f.path.empty()) {
            std::error_code ec;
            fs::remove(f.path, ec);
            if (ec) log("EventStore: " + f.path.filename().string() + " stays: " + ec.message());
        }
        f.path = target;
        return std::nullopt;
    }

    // A fresh VCALENDAR with VERSION, PRODID, CALSCALE and the title. It has no identifier yet;
    // write() adds one for files in the folder.
    ComponentPtr newRoot(const Calendar& c) const {
        ComponentPtr root(icalcomponent_new_vcalendar());
        icalcomponent_add_property(root.get(), icalproperty_new_version("2.0"));
        icalcomponent_add_property(root.get(), icalproperty_new_prodid(kProductId));
        icalcomponent_add_property(root.get(), icalproperty_new_calscale("GREGORIAN"));
        setXProperty(root.get(), kCalendarNameProperty, c.title);
        if (zone_) setXProperty(root.get(), kCalendarZoneProperty, zoneName_);
        return root;
    }

private:
    // Our zone's definition goes with the file, cut to the span its events need, so a program
    // that does not know the zone still reads the times right.
    void refreshZone(icalcomponent* root) const {
        // With no zone, times are in UTC and no VTIMEZONE is written.
        if (!zone_) return;
        std::string tzid = icaltimezone_get_location(zone_);
        std::string libraryTzid = icaltimezone_get_tzid(zone_);
        // Old copies are removed whether they carry the location name or the library's own TZID,
        // so a rewrite never leaves two definitions.
        for (icalcomponent* tz : children(root, ICAL_VTIMEZONE_COMPONENT)) {
            icalproperty* p = icalcomponent_get_first_property(tz, ICAL_TZID_PROPERTY);
            std::string id = p ? text(icalproperty_get_tzid(p)) : std::string();
            if (id == tzid || id == libraryTzid) {
                icalcomponent_remove_component(root, tz);
                icalcomponent_free(tz);
            }
        }
        // The definition is cut to begin 366 days before the earliest event start, or before now
        // if every event starts later.
        TimePoint earliest = current().clock->now();
        for (icalcomponent* ev : children(root, ICAL_VEVENT_COMPONENT))
            if (auto s = propertyTime(ev, ICAL_DTSTART_PROPERTY, zone_))
                earliest = std::min(earliest, *s);
        earliest -= std::chrono::hours(24 * 366);
        icalcomponent* def = icaltimezone_get_component(zone_);
        if (!def) return;
        // Works on a clone, so truncating never touches the library's own definition of the zone.
        icalcomponent* copy = icalcomponent_new_clone(def);
        icaltimezone_truncate_vtimezone(copy, utcTime(earliest), icaltime_null_time(), 0);
        // Renamed to the location so that it matches the TZID parameters withZone writes.
        if (icalproperty* p = icalcomponent_get_first_property(copy, ICAL_TZID_PROPERTY))
            icalproperty_set_tzid(p, tzid.c_str());
        // The zone goes before the components that use it.
        icalcomponent* first = icalcomponent_get_first_component(root, ICAL_ANY_COMPONENT);
        if (!first) {
            icalcomponent_add_component(root, copy);
            return;
        }
        // Adding only appends, so every child is detached and re-added after the zone, keeping the
        // children in their order.
        std::vector<icalcomponent*> rest;
        for (icalcomponent* c = first; c;
             c = icalcomponent_get_next_component(root, ICAL_ANY_COMPONENT))
            rest.push_back(c);
        for (auto* c : rest)
            icalcomponent_remove_component(root, c);
        icalcomponent_add_component(root, copy);
        for (auto* c : rest)
            icalcomponent_add_component(root, c);
    }

    fs::path folder_;
    icaltimezone* zone_;
    std::string zoneName_;
    const std::vector<Source>& sources_;
};

// Tells whether an occurrence meets the window from `from` to `to`, inclusive. One that starts
// after `to` never does, and one that ends exactly at `from` does not. One of zero length counts
// when it starts at or after `from`. Example: 10:00 to 11:00 against a window from 11:00 gives
// false, and an instant at 11:00 gives true.
bool overlaps(TimePoint start, TimePoint end, TimePoint from, TimePoint to) {
    if (start > to) return false;
    if (end == start) return start >= from;
    return end > from;
}

void appendOccurrences(icalcomponent* ev, const Event& master, icaltimezone* zone, TimePoint from,
                       TimePoint to, std::vector<Event>& out) {
    // length is the master's duration, reused for every occurrence.
    if (!master.startDate || !master.endDate) return;
    auto length = *master.endDate - *master.startDate;
    icalproperty* rp = icalcomponent_get_first_property(ev, ICAL_RRULE_PROPERTY);
    // A one-off event is tested once against the window.
    if (!rp) {
        if (overlaps(*master.startDate, *master.endDate, from, to)) out.push_back(master);
        return;
    }
    // EXDATEs are compared in whole seconds, the same reckoning used for the occurrence starts
    // below, so an excluded start matches exactly.
    std::set<std::time_t> excluded;
    for (icalproperty* p = icalcomponent_get_first_property(ev, ICAL_EXDATE_PROPERTY); p;
         p = icalcomponent_get_next_property(ev, ICAL_EXDATE_PROPERTY))
        if (auto t = toTimePoint(icalproperty_get_datetime_with_component(p, ev), zone))
            excluded.insert(toSeconds(*t));
    icalproperty* sp = icalcomponent_get_first_property(ev, ICAL_DTSTART_PROPERTY);
    icaltimetype dtstart = icalproperty_get_datetime_with_component(sp, ev);
    // The iterator steps from the raw DTSTART. Each result is converted using DTSTART's own zone,
    // else the store's zone, else UTC.
    const icaltimezone* startZone = dtstart.zone ? dtstart.zone : zone;
    if (!startZone) startZone = icaltimezone_get_utc_timezone();
    // Only the first RRULE is expanded here.
    icalrecur_iterator* it = icalrecur_iterator_new(icalproperty_get_rrule(rp), dtstart);
    if (!it) return;
    // At most kMaxOccurrences steps, counting skipped ones. The loop also stops at the end of the
    // rule or at the first start after `to`, which relies on the starts rising.
    for (int n = 0; n < kMaxOccurrences; ++n) {
        icaltimetype next = icalrecur_iterator_next(it);
        if (icaltime_is_null_time(next)) break;
        TimePoint start = fromSeconds(icaltime_as_timet_with_zone(next, startZone));
        if (start > to) break;
        if (excluded.count(toSeconds(start))) continue;
        if (!overlaps(start, start + length, from, to)) continue;
        // Each occurrence is a copy of the master with the same identifier; only its dates are
        // moved.
        Event occurrence = master;
        occurrence.startDate = start;
        occurrence.endDate = start + length;
        out.push_back(std::move(occurrence));
    }
    icalrecur_iterator_free(it);
}

} // namespace

// An empty zone name takes the platform calendar's zone. The folder is created here; an error is
// ignored and shows up later as failed writes or an empty list.
EventStore::EventStore(fs::path folder, std::string timeZoneId, std::vector<Source> sources)
    : folder_(std::move(folder)), zone_(std::move(timeZoneId)), sources_(std::move(sources)) {
    prepareLibical();
    if (zone_.empty()) zone_ = current().calendar->timeZoneId();
    std::error_code ec;
    fs::create_directories(folder_, ec);
}

bool EventStore::canWrite() const {
    std::error_code ec;
    fs::create_directories(folder_, ec);
    std::string probe = (folder_ / ".write-probe-XXXXXX").string();
    // mkostemp replaces XXXXXX with a unique suffix and creates the file, so the probe never
    // overwrites an existing file. Success means a file could be created and removed in the
    // folder.
    const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

Source EventStore::localSource() {
    // The single built-in source for calendars kept on this computer.
    return Source{"local", "On this computer", SourceType::Local};
}

std::vector<Calendar> EventStore::calendars() const {
    // std::scoped_lock takes both mutexes together with deadlock avoidance, whatever order other
    // callers lock them in.
    std::scoped_lock lock(mutex_, libicalMutex());
    std::vector<Calendar> out;
    // Every call reads and parses every file in the folder.
    for (auto& f : Files(folder_, zone_, sources_).loadAll())
        out.push_back(f.calendar);
    return out;
}

std::optional<Calendar> EventStore::calendarWithIdentifier(const std::string& identifier) const {
    std::scoped_lock lock(mutex_, libicalMutex());
    if (auto f = Files(folder_, zone_, sources_).load(identifier)) return f->calendar;
    return std::nullopt;
}

Calendar EventStore::newCalendar() const {
    Calendar c;
    // Only an identifier is set; nothing is written until saveCalendar.
    c.calendarIdentifier = newIdentifier();
    return c;
}

std::optional<std::string> EventStore::saveCalendar(const Calendar& calendar) {
    // Checked before locking, because the identifier is stored inside the file and load() would
    // reject an unsafe one anyway.
    if (!isSafeIdentifier(calendar.calendarIdentifier)) return "The calendar has no identifier.";
    // The calendar must name one of the store's sources.
    bool known = calendar.sourceIdentifier &&
                 std::any_of(sources_.begin(), sources_.end(), [&](const Source& s) {
                     return s.sourceIdentifier == *calendar.sourceIdentifier;
                 });
    if (!known) return "The calendar has no source.";
    std::scoped_lock lock(mutex_, libicalMutex());
    Files files(folder_, zone_, sources_);
    auto f = files.load(calendar.calendarIdentifier);
    // An unknown identifier creates a new file named after the title. A known one keeps its events
    // and only takes the new title, which may rename its file.
    if (!f) {
        CalendarFile fresh;
        fresh.root = files.newRoot(calendar);
        fresh.calendar = calendar;
        return files.write(fresh);
    }
    setXProperty(f->root.get(), kCalendarNameProperty, calendar.title);
    f->calendar.title = calendar.title;
    return files.write(*f);
}

std::optional<std::string> EventStore::removeCalendar(const std::string& identifier) {
    std::scoped_lock lock(mutex_, libicalMutex());
    auto f = Files(folder_, zone_, sources_).load(identifier);
    if (!f) return "The calendar does not exist.";
    std::error_code ec;
    // fs::remove returns false without an error when the file is already gone, and that is
    // reported as the calendar not existing.
    if (!fs::remove(f->path, ec))
        return ec ? "The calendar could not be removed: " + ec.message()
                  : std::string("The calendar does not exist.");
    return std::nullopt;
}

std::optional<std::string> EventStore::saveEvent(Event& event) {
    // Validated before taking the locks, so an invalid event is never written.
    if (auto err = validate(event)) return err;
    std::scoped_lock lock(mutex_, libicalMutex());
    Files files(folder_, zone_, sources_);
    auto target = files.load(event.calendarIdentifier);
    if (!target) return "The event's calendar does not exist.";
    if (event.eventIdentifier.empty()) {
        // A new event gets a random UID, written back into the caller's Event.
        event.eventIdentifier = randomUid();
    } else {
        // An event moved to another calendar leaves its old one.
        for (auto& f : files.loadAll()) {
            if (f.calendar.calendarIdentifier == event.calendarIdentifier) continue;
            if (removeWithUid(f.root.get(), ICAL_VEVENT_COMPONENT, event.eventIdentifier))
                if (auto err = files.write(f)) return err;
        }
        // The old version in the target is removed so the new one replaces it rather than
        // repeating the UID.
        removeWithUid(target->root.get(), ICAL_VEVENT_COMPONENT, event.eventIdentifier);
    }
    // The root takes ownership of the new component.
    icalcomponent_add_component(target->root.get(), eventComponent(event, files.zone()));
    return files.write(*target);
}

std::optional<Event> EventStore::eventWithIdentifier(const std::string& identifier) const {
    std::scoped_lock lock(mutex_, libicalMutex());
    Files files(folder_, zone_, sources_);
    // Searches calendars in identifier order and returns the first match as stored, without
    // expanding its recurrences.
    for (auto& f : files.loadAll())
        for (icalcomponent* ev : children(f.root.get(), ICAL_VEVENT_COMPONENT))
            if (text(icalcomponent_get_uid(ev)) == identifier)
                return eventFrom(ev, f.calendar.calendarIdentifier, files.zone());
    return std::nullopt;
}

std::optional<std::string> EventStore::removeEvent(const std::string& identifier) {
    std::scoped_lock lock(mutex_, libicalMutex());
    Files files(folder_, zone_, sources_);
    for (auto& f : files.loadAll())
        if (removeWithUid(f.root.get(), ICAL_VEVENT_COMPONENT, identifier)) return files.write(f);
    return "The event does not exist.";
}

std::optional<std::string> EventStore::exportEvent(const std::string& identifier,
                                                   const fs::path& file) const {
    std::scoped_lock lock(mutex_, libicalMutex());
    Files files(folder_, zone_, sources_);
    for (auto& f : files.loadAll())
        for (icalcomponent* ev : children(f.root.get(), ICAL_VEVENT_COMPONENT)) {
            if (text(icalcomponent_get_uid(ev)) != identifier) continue;
            CalendarFile out;
            out.calendar = f.calendar;
            // For a path outside the folder, write() keeps the given name and adds no identifier
            // property.
            out.path = file;
            out.root = files.newRoot(f.calendar);
            // The export gets METHOD:PUBLISH and a copy of the event, under the same calendar name
            // and zone as its source calendar.
            icalcomponent_add_property(out.root.get(),
                                       icalproperty_new_method(ICAL_METHOD_PUBLISH));
            // out.root owns the clone, so the stored calendar is not changed.
            icalcomponent_add_component(out.root.get(), icalcomponent_new_clone(ev));
            return files.write(out);
        }
    return "The event does not exist.";
}

fs::path EventStore::calendarFile(const std::string& calendarIdentifier) const {
    std::scoped_lock lock(mutex_, libicalMutex());
    if (auto f = Files(folder_, zone_, sources_).load(calendarIdentifier)) return f->path;
    // Without such a calendar, the default name is returned; that file need not exist.
    return folder_ / (calendarIdentifier + ".ics");
}

std::vector<Event> EventStore::events(const std::vector<std::string>& calendarIdentifiers,
                                      TimePoint from, TimePoint to) const {
    std::scoped_lock lock(mutex_, libicalMutex());
    Files files(folder_, zone_, sources_);
    std::vector<Event> out;
    // Unknown identifiers are skipped. Results follow the order of the identifiers given and of
    // the events in each file, unsorted; compareStartDate can order them.
    for (const auto& id : calendarIdentifiers) {
        auto f = files.load(id);
        if (!f) continue;
        for (icalcomponent* ev : children(f->root.get(), ICAL_VEVENT_COMPONENT))
            appendOccurrences(ev, eventFrom(ev, id, files.zone()), files.zone(), from, to, out);
    }
    return out;
}

std::optional<std::string> EventStore::saveReminder(Reminder& reminder) {
    // Unlike saveEvent, nothing is validated and other calendars are not searched for the same
    // reminder.
    std::scoped_lock lock(mutex_, libicalMutex());
    Files files(folder_, zone_, sources_);
    auto target = files.load(reminder.calendarIdentifier);
    if (!target) return "The reminder's calendar does not exist.";
    if (reminder.calendarItemIdentifier.empty()) reminder.calendarItemIdentifier = randomUid();
    // Replacing by UID makes saving an existing reminder an update.
    removeWithUid(target->root.get(), ICAL_VTODO_COMPONENT, reminder.calendarItemIdentifier);
    // Only UID, DTSTAMP and SUMMARY are written, so any other properties the stored to-do had are
    // dropped on save.
    icalcomponent* todo = icalcomponent_new_vtodo();
    icalcomponent_add_property(todo, icalproperty_new_uid(reminder.calendarItemIdentifier.c_str()));
    icalcomponent_add_property(todo, icalproperty_new_dtstamp(utcTime(current().clock->now())));
    icalcomponent_add_property(todo, icalproperty_new_summary(reminder.title.c_str()));
    icalcomponent_add_component(target->root.get(), todo);
    return files.write(*target);
}

std::vector<Reminder> EventStore::reminders(const std::string& calendarIdentifier) const {
    std::scoped_lock lock(mutex_, libicalMutex());
    std::vector<Reminder> out;
    auto f = Files(folder_, zone_, sources_).load(calendarIdentifier);
    if (!f) return out;
    // Reminders come in file order, with the UID as identifier and the SUMMARY as title.
    for (icalcomponent* t : children(f->root.get(), ICAL_VTODO_COMPONENT))
        out.push_back({text(icalcomponent_get_uid(t)), calendarIdentifier,
                       text(icalcomponent_get_summary(t))});
    return out;
}

std::optional<std::string> EventStore::removeReminder(const std::string& identifier) {
    std::scoped_lock lock(mutex_, libicalMutex());
    Files files(folder_, zone_, sources_);
    for (auto& f : files.loadAll())
        if (removeWithUid(f.root.get(), ICAL_VTODO_COMPONENT, identifier)) return files.write(f);
    return "The reminder does not exist.";
}

// A strict weak order for sorting. Events without a start come first, and two events without a
// start compare equal.
bool compareStartDate(const Event& a, const Event& b) {
    if (!a.startDate || !b.startDate) return !a.startDate && b.startDate;
    return *a.startDate < *b.startDate;
}

} // namespace platform::calendar
