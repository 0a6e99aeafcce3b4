/*
 * Checks EventStore, which keeps each calendar as an iCalendar file in one folder, both through
 * its own calls and through the files it writes. Each test saves calendars, events and reminders,
 * then reads them back through the same store, through a second store opened on the same folder,
 * or by parsing the file with libical to confirm that another program reads it. The fixture
 * installs a test platform whose clock and zone are fixed to Rome, so every time in these tests is
 * a Rome wall-clock time. The last two tests cover the locale-aware capitalizing and sorting
 * helpers.
 */
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

extern "C" {
#include <libical/ical.h>
}

#include "platform/Paths.h"
#include "platform/Platform.h"
#include "platform/calendar/EventStore.h"
#include "platform/calendar/LocalizedText.h"
#include "support/TestSupport.h"

using namespace std::chrono_literals;
using platform::TimePoint;
using namespace platform::calendar;
using testing_support::romeTime;

namespace {

// Members are built in declaration order, so the temporary folder exists before the platform and
// the store that use it, and the store gets its folder path only after that path is computed.
class EventStoreTest : public ::testing::Test {
protected:
    testing_support::TempDir dir;
    // Gives the tests a platform whose home is the temporary folder, whose clock reads 1 March
    // 2024, 10:00 in Rome, and whose zone is Europe/Rome.
    platform::ScopedPlatform scoped{platform::Platform::makeForTests(
        dir.path(), romeTime("2024-03-01 10:00:00"), "Europe/Rome")};
    std::filesystem::path folder = dir / "calendars";
    EventStore store{folder, "Europe/Rome"};

    // Saves a calendar under the local source and marks the test failed, without stopping it, if
    // the store reports an error; the returned copy carries the identifier that newCalendar
    // assigned.
    Calendar saved(const std::string& title) {
        Calendar c = store.newCalendar();
        c.title = title;
        c.sourceIdentifier = EventStore::localSource().sourceIdentifier;
        EXPECT_EQ(store.saveCalendar(c), std::nullopt);
        return c;
    }

    // Builds an unsaved event; its identifier stays empty until saveEvent fills it in.
    Event event(const Calendar& c, const std::string& title, TimePoint start, TimePoint end) {
        Event e;
        e.calendarIdentifier = c.calendarIdentifier;
        e.title = title;
        e.startDate = start;
        e.endDate = end;
        return e;
    }

    // Reads the calendar's current file, wherever its title has put it; a missing or unreadable
    // file gives an empty string, so later find checks fail instead of throwing.
    std::string fileText(const Calendar& c) {
        return platform::readFile(store.calendarFile(c.calendarIdentifier)).value_or("");
    }
};

// Owns the tree that libical parses from a text; root stays null when the text can't be parsed,
// and copying is deleted so the tree is freed exactly once.
struct Parsed {
    icalcomponent* root = nullptr;
    explicit Parsed(const std::string& text) : root(icalparser_parse_string(text.c_str())) {}
    ~Parsed() {
        if (root) icalcomponent_free(root);
    }
    Parsed(const Parsed&) = delete;
    Parsed& operator=(const Parsed&) = delete;
};

// Counts the error properties libical attached to the component and its children while parsing or
// checking.
int countErrors(icalcomponent* c) {
    int n = icalcomponent_count_errors(c);
    return n;
}

} // namespace

// A calendar made by newCalendar but never saved is neither listed nor found by its identifier;
// calendars with the same title are kept apart and listed in the order they were saved.
TEST_F(EventStoreTest, CalendarsAreListedInCreationOrderOnlyOnceSaved) {
    Calendar unsaved = store.newCalendar();
    unsaved.title = "Draft";
    EXPECT_TRUE(store.calendars().empty());

    Calendar a = saved("QuorvelEducation");
    Calendar b = saved("Altro");
    Calendar c = saved("QuorvelEducation");
    auto all = store.calendars();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0], a);
    EXPECT_EQ(all[1], b);
    EXPECT_EQ(all[2], c);
    EXPECT_EQ(store.calendarWithIdentifier(b.calendarIdentifier), b);
    EXPECT_EQ(store.calendarWithIdentifier(unsaved.calendarIdentifier), std::nullopt);

    // A second store on the same folder (the next launch) sees the same calendars.
    EventStore again(folder, "Europe/Rome");
    EXPECT_EQ(again.calendars(), all);
}

// saveCalendar reports a missing source as a message and stores nothing; a store built with an
// empty source list has no source at all, so it refuses even the "local" identifier that the
// default store accepts.
TEST_F(EventStoreTest, ACalendarWithoutSourceIsNotSaved) {
    Calendar c = store.newCalendar();
    c.title = "QuorvelEducation";
    EXPECT_EQ(store.saveCalendar(c), "The calendar has no source.");
    EXPECT_TRUE(store.calendars().empty());

    EventStore sourceless(dir / "other", "Europe/Rome", {});
    EXPECT_TRUE(sourceless.sources().empty());
    c.sourceIdentifier = "local";
    EXPECT_TRUE(sourceless.saveCalendar(c).has_value());
    EXPECT_TRUE(sourceless.calendars().empty());
}

TEST_F(EventStoreTest, AFailedWriteIsReportedAndLeavesNoCalendar) {
    // A plain file takes the folder's name, so the store can't create its calendar file there and
    // saveCalendar must fail.
    std::ofstream(dir / "blocked") << "a file where the folder should be";
    EventStore blocked(dir / "blocked", "Europe/Rome");
    Calendar c = blocked.newCalendar();
    c.title = "QuorvelEducation";
    c.sourceIdentifier = "local";
    auto err = blocked.saveCalendar(c);
    ASSERT_TRUE(err.has_value());
    EXPECT_NE(err->find("could not be saved"), std::string::npos);
    EXPECT_TRUE(blocked.calendars().empty());
}

// Renaming keeps the calendar's events; removing it takes its events along, and removing the same
// identifier a second time reports an error.
TEST_F(EventStoreTest, RenamingAndRemovingACalendar) {
    Calendar c = saved("QuorvelEducation");
    Event e = event(c, "Corso", romeTime("2024-03-05 00:00:00"), romeTime("2024-03-06 00:00:00"));
    ASSERT_EQ(store.saveEvent(e), std::nullopt);
    c.title = "Renamed";
    ASSERT_EQ(store.saveCalendar(c), std::nullopt);
    EXPECT_EQ(store.calendarWithIdentifier(c.calendarIdentifier)->title, "Renamed");
    EXPECT_TRUE(store.eventWithIdentifier(e.eventIdentifier).has_value());

    EXPECT_EQ(store.removeCalendar(c.calendarIdentifier), std::nullopt);
    EXPECT_TRUE(store.calendars().empty());
    EXPECT_FALSE(store.eventWithIdentifier(e.eventIdentifier).has_value());
    EXPECT_TRUE(store.removeCalendar(c.calendarIdentifier).has_value());
}

TEST_F(EventStoreTest, EventsNeedACalendarAndReadableDates) {
    Calendar c = saved("QuorvelEducation");
    TimePoint start = romeTime("2024-03-05 00:00:00");
    // Each case breaks one rule; a start equal to the end is allowed, so the last two cases fail
    // only because of the calendar, whether its identifier is empty or held by no calendar.
    struct Case {
        const char* name;
        std::optional<TimePoint> start, end;
        std::string calendar;
        std::string error;
    } cases[] = {
        {"no start", std::nullopt, start, c.calendarIdentifier, "The event has no start date."},
        {"no end", start, std::nullopt, c.calendarIdentifier, "The event has no end date."},
        {"end first", start, start - 1h, c.calendarIdentifier,
         "The start date must be before the end date."},
        {"no calendar", start, start, "", "The event's calendar does not exist."},
        {"gone calendar", start, start, "0190-MISSING", "The event's calendar does not exist."},
    };
    for (const auto& k : cases) {
        Event e;
        e.calendarIdentifier = k.calendar;
        e.title = k.name;
        e.startDate = k.start;
        e.endDate = k.end;
        // Besides the exact message, the identifier must stay empty, so one is assigned only on
        // success; the listing after the loop proves nothing was stored.
        EXPECT_EQ(store.saveEvent(e), k.error) << k.name;
        EXPECT_TRUE(e.eventIdentifier.empty()) << k.name;
    }
    EXPECT_TRUE(store.events({c.calendarIdentifier}, start - 24h, start + 24h).empty());
}

// The title holds a comma, a semicolon, quotes and a line break, all of which the text format must
// escape, and the event carries two alarms; a zero-length event and a reminder share the same
// file.
TEST_F(EventStoreTest, TheFileIsValidICalendarThatLibicalReadsBack) {
    Calendar c = saved("QuorvelEducation");
    Event e = event(c, "Cardiologia, base; \"pratica\"\nsecondo livello",
                    romeTime("2024-03-05 00:00:00"), romeTime("2024-03-07 00:00:00"));
    e.alarms = {{romeTime("2024-03-04 09:00:00")}, {romeTime("2024-03-04 18:30:00")}};
    ASSERT_EQ(store.saveEvent(e), std::nullopt);
    Event zero = event(c, "Zero", romeTime("2024-03-09 00:00:00"), romeTime("2024-03-09 00:00:00"));
    ASSERT_EQ(store.saveEvent(zero), std::nullopt);
    Reminder r{"", c.calendarIdentifier, "Portare il badge"};
    ASSERT_EQ(store.saveReminder(r), std::nullopt);

    std::string text = fileText(c);
    // rfind from position 0 checks that the text begins with the calendar header.
    EXPECT_EQ(text.rfind("BEGIN:VCALENDAR\r\n", 0), 0u);
    EXPECT_NE(text.find("X-WR-CALNAME:QuorvelEducation\r\n"), std::string::npos);
    // Lines are folded at 75 octets as the format requires.
    std::size_t pos = 0, next;
    // Every line between two CRLF breaks must be at most 75 octets; pos equal to the size
    // afterwards means the text ends with a break and leaves no line unterminated.
    while ((next = text.find("\r\n", pos)) != std::string::npos) {
        EXPECT_LE(next - pos, 75u) << text.substr(pos, next - pos);
        pos = next + 2;
    }
    EXPECT_EQ(pos, text.size());

    Parsed parsed(text);
    ASSERT_NE(parsed.root, nullptr);
    ASSERT_EQ(icalcomponent_isa(parsed.root), ICAL_VCALENDAR_COMPONENT);
    EXPECT_EQ(countErrors(parsed.root), 0);
    // icalrestriction_check returns 1 when the calendar meets the format's rules and otherwise
    // attaches error properties, which is why the count is taken again after it; a failure prints
    // the whole tree.
    EXPECT_EQ(icalrestriction_check(parsed.root), 1);
    EXPECT_EQ(countErrors(parsed.root), 0) << icalcomponent_as_ical_string(parsed.root);
    EXPECT_EQ(icalcomponent_count_components(parsed.root, ICAL_VEVENT_COMPONENT), 2);
    EXPECT_EQ(icalcomponent_count_components(parsed.root, ICAL_VTODO_COMPONENT), 1);
    // Both events share a single zone definition.
    EXPECT_EQ(icalcomponent_count_components(parsed.root, ICAL_VTIMEZONE_COMPONENT), 1);

    // The zero-length entry has a start and no end, so no end precedes or equals its start.
    for (icalcomponent* ev = icalcomponent_get_first_component(parsed.root, ICAL_VEVENT_COMPONENT);
         ev; ev = icalcomponent_get_next_component(parsed.root, ICAL_VEVENT_COMPONENT)) {
        bool isZero = std::string(icalcomponent_get_summary(ev)) == "Zero";
        EXPECT_EQ(icalcomponent_get_first_property(ev, ICAL_DTEND_PROPERTY) == nullptr, isZero);
        // Every event, the zero-length one included, must carry a DTSTAMP.
        EXPECT_NE(icalcomponent_get_first_property(ev, ICAL_DTSTAMP_PROPERTY), nullptr);
    }

    // The store reads back what it wrote, in a new process too.
    EventStore again(folder, "Europe/Rome");
    auto back = again.eventWithIdentifier(e.eventIdentifier);
    ASSERT_TRUE(back.has_value());
    // The escaped title, both alarms and both dates come back equal, so writing and reading undo
    // each other.
    EXPECT_EQ(back->title, e.title);
    EXPECT_EQ(back->startDate, e.startDate);
    EXPECT_EQ(back->endDate, e.endDate);
    EXPECT_EQ(back->alarms, e.alarms);
    EXPECT_EQ(back->calendarIdentifier, c.calendarIdentifier);
    auto z = again.eventWithIdentifier(zero.eventIdentifier);
    ASSERT_TRUE(z.has_value());
    EXPECT_EQ(z->startDate, zero.startDate);
    // With no DTEND in the file, the store gives back an end equal to the start.
    EXPECT_EQ(z->endDate, zero.startDate);
    auto reminders = again.reminders(c.calendarIdentifier);
    ASSERT_EQ(reminders.size(), 1u);
    EXPECT_EQ(reminders[0].title, "Portare il badge");
    // The reminder keeps the identifier that saveReminder assigned to it.
    EXPECT_EQ(reminders[0].calendarItemIdentifier, r.calendarItemIdentifier);
}

// Rome in July is two hours ahead of UTC, so one instant is written as local midnight with the
// zone by this store and as 22:00 UTC the day before by the UTC store.
TEST_F(EventStoreTest, TimesAreWrittenInTheLocalZoneWithItsDefinition) {
    Calendar c = saved("QuorvelEducation");
    Event e = event(c, "Corso", romeTime("2024-07-05 00:00:00"), romeTime("2024-07-06 00:00:00"));
    ASSERT_EQ(store.saveEvent(e), std::nullopt);
    std::string text = fileText(c);
    std::string unfolded;
    // Unfolding drops each CRLF followed by a space: the compare matches all three characters, and
    // i += 2 plus the loop's ++i skips them; a break not followed by a space is kept.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 3, "\r\n ") == 0)
            i += 2;
        else
            unfolded += text[i];
    }
    // The start is written as Rome wall-clock time tagged with the zone's name, and the zone's own
    // definition block carries the same name.
    EXPECT_NE(unfolded.find("DTSTART;TZID=Europe/Rome:20240705T000000\r\n"), std::string::npos)
        << text;
    EXPECT_NE(unfolded.find("TZID:Europe/Rome\r\n"), std::string::npos);
    EXPECT_NE(text.find("BEGIN:VTIMEZONE"), std::string::npos);

    // A program that knows nothing of the zone still gets the instant from the definition.
    Parsed parsed(text);
    icalcomponent* ev = icalcomponent_get_first_component(parsed.root, ICAL_VEVENT_COMPONENT);
    icaltimetype start = icalcomponent_get_dtstart(ev);
    // The start must come back bound to a zone, and converting it with that zone must give the
    // epoch seconds of the saved start.
    ASSERT_NE(start.zone, nullptr);
    EXPECT_EQ(
        icaltime_as_timet_with_zone(start, start.zone),
        std::chrono::duration_cast<std::chrono::seconds>(e.startDate->time_since_epoch()).count());

    // A store whose zone the library does not know writes UTC.
    EventStore utc(dir / "utc", "UTC");
    Calendar u = utc.newCalendar();
    u.sourceIdentifier = "local";
    ASSERT_EQ(utc.saveCalendar(u), std::nullopt);
    Event ue = event(u, "Corso", *e.startDate, *e.endDate);
    ASSERT_EQ(utc.saveEvent(ue), std::nullopt);
    auto utext = platform::readFile(dir / "utc" / (u.calendarIdentifier + ".ics")).value_or("");
    // Midnight on 5 July in Rome is UTC+2, hence 22:00 on 4 July with the Z suffix; reading it
    // back still gives the same instant.
    EXPECT_NE(utext.find("DTSTART:20240704T220000Z\r\n"), std::string::npos) << utext;
    EXPECT_EQ(utc.eventWithIdentifier(ue.eventIdentifier)->startDate, e.startDate);
}

// Each case adds one more event to the same file, and the inner loop picks out the new one by its
// UID. Its interval and its UNTIL instant must match, and the rule text must name the frequency;
// the cases that share a frequency differ only in interval.
TEST_F(EventStoreTest, EveryFrequencyRoundTripsThroughTheFile) {
    Calendar c = saved("QuorvelEducation");
    TimePoint start = romeTime("2024-03-05 00:00:00");
    TimePoint end = romeTime("2024-09-20 00:00:00");
    struct Case {
        RecurrenceFrequency frequency;
        int interval;
        const char* rrule;
    } cases[] = {
        {RecurrenceFrequency::Daily, 1, "FREQ=DAILY;"},
        {RecurrenceFrequency::Daily, 3, "FREQ=DAILY;"},
        {RecurrenceFrequency::Weekly, 1, "FREQ=WEEKLY;"},
        {RecurrenceFrequency::Weekly, 2, "FREQ=WEEKLY;"},
        {RecurrenceFrequency::Monthly, 1, "FREQ=MONTHLY;"},
        {RecurrenceFrequency::Monthly, 6, "FREQ=MONTHLY;"},
        {RecurrenceFrequency::Yearly, 1, "FREQ=YEARLY;"},
    };
    for (const auto& k : cases) {
        Event e = event(c, "Corso", start, end);
        e.recurrenceRules = {{k.frequency, k.interval, end}};
        ASSERT_EQ(store.saveEvent(e), std::nullopt);

        // libical reads the rule from the file as written.
        Parsed parsed(fileText(c));
        bool found = false;
        for (icalcomponent* ev =
                 icalcomponent_get_first_component(parsed.root, ICAL_VEVENT_COMPONENT);
             ev; ev = icalcomponent_get_next_component(parsed.root, ICAL_VEVENT_COMPONENT)) {
            if (icalcomponent_get_uid(ev) != e.eventIdentifier) continue;
            found = true;
            icalproperty* p = icalcomponent_get_first_property(ev, ICAL_RRULE_PROPERTY);
            ASSERT_NE(p, nullptr);
            icalrecurrencetype r = icalproperty_get_rrule(p);
            EXPECT_EQ(r.interval, k.interval) << k.rrule;
            EXPECT_EQ(
                icaltime_as_timet(r.until),
                std::chrono::duration_cast<std::chrono::seconds>(end.time_since_epoch()).count());
            EXPECT_NE(std::string(icalproperty_as_ical_string(p)).find(k.rrule), std::string::npos);
        }
        EXPECT_TRUE(found) << k.rrule;

        auto back = EventStore(folder, "Europe/Rome").eventWithIdentifier(e.eventIdentifier);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->recurrenceRules, e.recurrenceRules) << k.rrule;
    }
}

// The weekly event starts 18 March at midnight and repeats until 8 April; the range starts 20
// March, so the first occurrence, over by 02:00 on 18 March, is left out and 25 March, 1 April and
// 8 April are listed, the last because the end date counts. The event in the other calendar is
// excluded because that calendar isn't asked for.
TEST_F(EventStoreTest, ListingExpandsOccurrencesInLocalTimeAcrossADaylightSavingChange) {
    Calendar c = saved("QuorvelEducation");
    Calendar other = saved("Altro");
    TimePoint start = romeTime("2024-03-18 00:00:00");
    Event weekly = event(c, "Settimanale", start, start + 2h);
    weekly.recurrenceRules = {{RecurrenceFrequency::Weekly, 1, romeTime("2024-04-08 00:00:00")}};
    ASSERT_EQ(store.saveEvent(weekly), std::nullopt);
    Event single =
        event(c, "Singolo", romeTime("2024-03-26 09:00:00"), romeTime("2024-03-26 09:00:00"));
    ASSERT_EQ(store.saveEvent(single), std::nullopt);
    Event elsewhere = event(other, "Altrove", start, start + 1h);
    ASSERT_EQ(store.saveEvent(elsewhere), std::nullopt);

    auto list = store.events({c.calendarIdentifier}, romeTime("2024-03-20 00:00:00"),
                             romeTime("2024-06-01 00:00:00"));
    std::vector<std::string> starts;
    platform::LocalCalendar rome("Europe/Rome", "it_IT");
    // The expected list keeps the weekly event's occurrences together ahead of the single event on
    // 26 March, so entries are not ordered by start across events.
    for (const auto& e : list)
        starts.push_back(e.title + " " + rome.formatFixed(*e.startDate, "yyyy-MM-dd HH:mm"));
    // Midnight stays midnight after the clocks go forward on 31 March.
    EXPECT_EQ(starts, (std::vector<std::string>{
                          "Settimanale 2024-03-25 00:00", "Settimanale 2024-04-01 00:00",
                          "Settimanale 2024-04-08 00:00", "Singolo 2024-03-26 09:00"}));
    for (const auto& e : list)
        if (e.title == "Settimanale") {
            EXPECT_EQ(e.eventIdentifier, weekly.eventIdentifier);
            // Each occurrence keeps the identifier and the two-hour length of its event; a fixed
            // 168-hour step from 25 March would have landed at 01:00 on 1 April, after the change.
            EXPECT_EQ(*e.endDate - *e.startDate, 2h);
        }
    // The zero-length event is listed at the range's edges too.
    EXPECT_EQ(
        store.events({c.calendarIdentifier}, *single.startDate, *single.startDate + 1s).size(), 1u);
    // The range starts after the rule's end date, so no occurrence falls in it.
    EXPECT_TRUE(store
                    .events({c.calendarIdentifier}, romeTime("2024-04-09 00:00:00"),
                            romeTime("2024-05-01 00:00:00"))
                    .empty());
}

// The daily rule ends 72 hours after 5 March, giving occurrences on 5, 6, 7 and 8 March, hence
// four. Saving the event again with another calendar keeps its identifier and moves every
// occurrence; removal clears them all, and a second removal reports an error.
TEST_F(EventStoreTest, SavingAgainReplacesAndRemovingTakesEveryOccurrence) {
    Calendar c = saved("QuorvelEducation");
    Calendar other = saved("Altro");
    TimePoint start = romeTime("2024-03-05 00:00:00");
    Event e = event(c, "Corso", start, start + 24h);
    e.recurrenceRules = {{RecurrenceFrequency::Daily, 1, start + 72h}};
    ASSERT_EQ(store.saveEvent(e), std::nullopt);
    std::string id = e.eventIdentifier;
    e.title = "Corso rinnovato";
    e.calendarIdentifier = other.calendarIdentifier;
    ASSERT_EQ(store.saveEvent(e), std::nullopt);
    EXPECT_EQ(e.eventIdentifier, id);
    EXPECT_TRUE(store.events({c.calendarIdentifier}, start, start + 240h).empty());
    EXPECT_EQ(store.events({other.calendarIdentifier}, start, start + 240h).size(), 4u);
    EXPECT_EQ(store.eventWithIdentifier(id)->title, "Corso rinnovato");

    EXPECT_EQ(store.removeEvent(id), std::nullopt);
    EXPECT_TRUE(store.events({other.calendarIdentifier}, start, start + 240h).empty());
    EXPECT_EQ(store.removeEvent(id), "The event does not exist.");
}

// The calendar file takes its title's name. Exporting writes one event to its own file, with
// METHOD:PUBLISH and the zone definition, and leaves the other event in the calendar; an unknown
// identifier gives an error and creates no file.
TEST_F(EventStoreTest, AnExportHoldsTheOneEventAsAnotherProgramImportsIt) {
    Calendar c = saved("QuorvelEducation");
    TimePoint start = romeTime("2024-03-05 00:00:00");
    Event wanted = event(c, "Corso di ecografia", start, start + 24h);
    Event other = event(c, "Altro corso", start, start + 48h);
    ASSERT_EQ(store.saveEvent(wanted), std::nullopt);
    ASSERT_EQ(store.saveEvent(other), std::nullopt);
    EXPECT_EQ(store.calendarFile(c.calendarIdentifier), folder / "QuorvelEducation.ics");

    const auto file = dir / "export" / "course.ics";
    std::filesystem::create_directories(file.parent_path());
    ASSERT_EQ(store.exportEvent(wanted.eventIdentifier, file), std::nullopt);
    const std::string text = platform::readFile(file).value_or("");
    Parsed parsed(text);
    ASSERT_NE(parsed.root, nullptr);
    EXPECT_EQ(countErrors(parsed.root), 0) << text;
    EXPECT_EQ(icalcomponent_count_components(parsed.root, ICAL_VEVENT_COMPONENT), 1);
    EXPECT_NE(text.find("METHOD:PUBLISH"), std::string::npos);
    EXPECT_NE(text.find("SUMMARY:Corso di ecografia"), std::string::npos);
    EXPECT_EQ(text.find("Altro corso"), std::string::npos);
    EXPECT_NE(text.find("BEGIN:VTIMEZONE"), std::string::npos) << "the zone goes with it";
    // The calendar itself is untouched.
    EXPECT_EQ(store.events({c.calendarIdentifier}, start, start + 72h).size(), 2u);

    EXPECT_EQ(store.exportEvent("no-such-event", dir / "export" / "none.ics"),
              "The event does not exist.");
    EXPECT_FALSE(std::filesystem::exists(dir / "export" / "none.ics"));
}

// Saving a reminder assigns it an identifier and writes it as a VTODO; a reminder whose calendar
// doesn't exist is refused.
TEST_F(EventStoreTest, RemindersAreToDos) {
    Calendar c = saved("QuorvelEducation");
    Reminder r{"", c.calendarIdentifier, "Iscriversi"};
    ASSERT_EQ(store.saveReminder(r), std::nullopt);
    EXPECT_FALSE(r.calendarItemIdentifier.empty());
    EXPECT_NE(fileText(c).find("BEGIN:VTODO"), std::string::npos);
    EXPECT_EQ(store.removeReminder(r.calendarItemIdentifier), std::nullopt);
    EXPECT_TRUE(store.reminders(c.calendarIdentifier).empty());
    Reminder lost{"", "0190-MISSING", "x"};
    EXPECT_TRUE(store.saveReminder(lost).has_value());
}

// The user who looks for the calendar finds a file named after it; its identifier stays inside.
TEST_F(EventStoreTest, ACalendarsFileIsNamedAfterItsTitle) {
    // Titles that collide get a numbered suffix; each space and the slash become an underscore, so
    // "Corsi ECM / 2024" yields three underscores in a row; a title that climbs with ".." keeps
    // only its last part, so its file stays in the folder. Each file still holds the calendar's
    // identifier as a property.
    const struct {
        const char* title;
        const char* file;
    } cases[] = {
        {"QuorvelEducation", "QuorvelEducation.ics"},
        {"QuorvelEducation", "QuorvelEducation-2.ics"}, // another calendar of the same title
        {"Corsi ECM / 2024", "Corsi_ECM___2024.ics"},
        {"../../fuori", "fuori.ics"},
    };
    std::vector<Calendar> made;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        made.push_back(saved(c.title));
        EXPECT_EQ(store.calendarFile(made.back().calendarIdentifier), folder / c.file);
        EXPECT_NE(fileText(made.back()).find("X-ECM-CALENDAR-ID:" + made.back().calendarIdentifier),
                  std::string::npos);
    }
    EXPECT_EQ(store.calendars().size(), std::size(cases));
    for (const auto& c : made)
        EXPECT_EQ(store.calendarWithIdentifier(c.calendarIdentifier)->title, c.title);

    // A calendar written before under its identifier keeps it and takes its title's name at its
    // next change.
    const std::string old = "83D3B810-6C1A-4F3E-9A57-0F5B2C7D9E11";
    // This file holds no identifier property, so the store takes the identifier from its file
    // name; saving an event renames the file after the calendar's title and deletes the one named
    // after the identifier.
    ASSERT_EQ(
        platform::writeFileAtomically(folder / (old + ".ics"),
                                      "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//x//y//EN\r\n"
                                      "X-WR-CALNAME:Promemoria\r\nEND:VCALENDAR\r\n"),
        std::nullopt);
    auto before = store.calendarWithIdentifier(old);
    ASSERT_TRUE(before.has_value());
    Event e =
        event(*before, "Corso", romeTime("2024-03-05 09:00:00"), romeTime("2024-03-05 11:00:00"));
    ASSERT_EQ(store.saveEvent(e), std::nullopt);
    EXPECT_EQ(store.calendarFile(old), folder / "Promemoria.ics");
    EXPECT_FALSE(std::filesystem::exists(folder / (old + ".ics")));
    // The event saved through the rename is still listed under the old identifier.
    EXPECT_EQ(store.events({old}, romeTime("2024-03-05 00:00:00"), romeTime("2024-03-06 00:00:00"))
                  .size(),
              1u);

    // Removed, its file goes, whatever its name.
    EXPECT_EQ(store.removeCalendar(made[2].calendarIdentifier), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(folder / "Corsi_ECM___2024.ics"));
}

// A file that doesn't parse is logged and skipped, and a file without the .ics extension is not
// counted even if its text starts like a calendar; the imported file adds one calendar, whose
// identifier is its file name.
TEST_F(EventStoreTest, UnreadableAndForeignFilesAreSkipped) {
    Calendar c = saved("QuorvelEducation");
    testing_support::LogCapture logs;
    ASSERT_EQ(platform::writeFileAtomically(folder / "broken.ics", "not a calendar at all"),
              std::nullopt);
    ASSERT_EQ(platform::writeFileAtomically(folder / "notes.txt", "BEGIN:VCALENDAR"), std::nullopt);
    // A calendar written by another program: a floating time and an all-day event.
    ASSERT_EQ(
        platform::writeFileAtomically(folder / "imported.ics",
                                      "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//x//y//EN\r\n"
                                      "X-WR-CALNAME:Importato\r\n"
                                      "BEGIN:VEVENT\r\nUID:u1\r\nDTSTAMP:20240101T000000Z\r\n"
                                      "DTSTART;VALUE=DATE:20240310\r\nSUMMARY:Tutto il giorno\r\n"
                                      "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:x\r\n"
                                      "TRIGGER:-PT1H\r\nEND:VALARM\r\n"
                                      "END:VEVENT\r\nEND:VCALENDAR\r\n"),
        std::nullopt);
    auto all = store.calendars();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_TRUE(logs.contains("broken.ics is not an iCalendar file"));
    auto imported = store.eventWithIdentifier("u1");
    ASSERT_TRUE(imported.has_value());
    EXPECT_EQ(imported->calendarIdentifier, "imported");
    // A start given as a date alone is read as midnight in the store's zone, and with no end the
    // event lasts one day.
    EXPECT_EQ(imported->startDate, romeTime("2024-03-10 00:00:00"));
    EXPECT_EQ(imported->endDate, romeTime("2024-03-11 00:00:00"));
    ASSERT_EQ(imported->alarms.size(), 1u);
    // The trigger is one hour before the start, so the alarm falls at 23:00 on 9 March in Rome.
    EXPECT_EQ(imported->alarms[0].absoluteDate, romeTime("2024-03-09 23:00:00"));
    // An identifier that climbs out of the folder is not looked up, even though it would reach the
    // same file.
    EXPECT_FALSE(store.calendarWithIdentifier("../calendars/imported").has_value());
}

// Each word gets a capital first letter and the rest is lowered, accented letters included; runs
// of spaces and the tab are kept, and with the default locale the empty string stays empty.
TEST(LocalizedText, EveryWordStartsWithACapital) {
    EXPECT_EQ(capitalizedString("05 marzo 2021, 14:30", "it_IT"), "05 Marzo 2021, 14:30");
    EXPECT_EQ(capitalizedString("über ÉLAN  dÉjà\tvu", "fr_FR"), "Über Élan  Déjà\tVu");
    EXPECT_EQ(capitalizedString(""), "");
}

// Digits come before letters and an accented initial sorts with its plain letter; names differing
// only in case keep the order they were given, so "Ancona" stays before "ancona" and "roma" before
// "Roma".
TEST(LocalizedText, SortsByTheLocaleIgnoringCase) {
    std::vector<std::string> cities{"roma", "Ancona", "Zola Predosa", "ancona", "Éboli",
                                    "Bari", "Roma",   "202403",       "202312"};
    sortLocalizedCaseInsensitive(cities, "it_IT");
    EXPECT_EQ(cities, (std::vector<std::string>{"202312", "202403", "Ancona", "ancona", "Bari",
                                                "Éboli", "roma", "Roma", "Zola Predosa"}));
}
