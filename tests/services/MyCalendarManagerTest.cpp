/*
 * Drives MyCalendarManager against a real EventStore that writes calendar files into a temporary
 * folder, under a test platform with a fixed clock and the Rome time zone. The tests cover how the
 * default calendar is found or created and remembered through the KEY_CALENDAR_ID setting, and how
 * a failure to create it is reported. They also cover creating, modifying, listing and deleting
 * events, the mapping of frequency identifiers to recurrence rules and back, and the access flag
 * that gates reminders. Each test builds its own temporary folder, platform and store through the
 * fixture.
 */
#include "services/MyCalendarManager.h"

#include "platform/Platform.h"
#include "support/TestSupport.h"

#include <fstream>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using platform::TimePoint;
using platform::calendar::Calendar;
using platform::calendar::EventStore;
using Status = MyCalendarManager::Result::Status;
using testing_support::romeTime;

namespace {

// Members are built in declaration order, so the temporary folder exists before the platform is
// made on it, and the store's folder is a subfolder of that same directory.
class CalendarManagerTest : public ::testing::Test {
protected:
    testing_support::TempDir dir;
    // settings() below reads platform::current(), which the tests expect to be this test platform
    // for as long as the fixture lives.
    platform::ScopedPlatform scoped{platform::Platform::makeForTests(
        dir.path(), romeTime("2024-03-04 10:00:00"), "Europe/Rome")};
    std::filesystem::path folder = dir / "calendars";
    // One shared store: tests hand this pointer to each manager and also change it directly, so
    // edits made behind a manager's back, such as renames and removals, are what the manager sees
    // next.
    std::shared_ptr<EventStore> store = std::make_shared<EventStore>(folder, "Europe/Rome");

    platform::Settings& settings() { return *platform::current().settings; }

    // Saves a calendar with the given title on the source named local; saveCalendar returns
    // nullopt on success, so any error fails the test, but the calendar is still returned.
    Calendar make(const std::string& title) {
        Calendar c = store->newCalendar();
        c.title = title;
        c.sourceIdentifier = "local";
        EXPECT_EQ(store->saveCalendar(c), std::nullopt);
        return c;
    }
};

} // namespace

// With nothing stored, the manager has no identifier; the first getDefaultCalendar creates the
// calendar, writes it as a file named after its title and stores its identifier. A second call
// gives the same calendar without adding another.
TEST_F(CalendarManagerTest, FirstUseCreatesTheCalendarAndStoresItsIdentifier) {
    MyCalendarManager manager(store);
    EXPECT_EQ(manager.calendarID(), std::nullopt);
    auto first = manager.getDefaultCalendar();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->title, "QuorvelEducation");
    EXPECT_EQ(settings().string("KEY_CALENDAR_ID"), first->calendarIdentifier);
    EXPECT_TRUE(std::filesystem::exists(folder / "QuorvelEducation.ics"));
    EXPECT_EQ(manager.getDefaultCalendar(), first);
    EXPECT_EQ(store->calendars().size(), 1u);

    // The next launch finds it by its identifier even under another title.
    Calendar renamed = *first;
    renamed.title = "I miei corsi";
    ASSERT_EQ(store->saveCalendar(renamed), std::nullopt);
    // A second calendar carrying the default title acts as a decoy: the stored identifier must win
    // over a title match.
    make("QuorvelEducation");
    // A new manager has no memory of the first one's calendar and must go through the identifier
    // kept in settings.
    MyCalendarManager next(store);
    EXPECT_EQ(next.getDefaultCalendar(), renamed);
}

// Each case checks one step of the lookup order: stored identifier, then a calendar with the
// default title, then a newly created one.
TEST_F(CalendarManagerTest, LookupOrder) {
    struct Case {
        const char* name;
        bool storedIdExists;
        bool titledExists;
        const char* expect; // "stored", "titled" or "created"
    } cases[] = {
        {"stored id first", true, true, "stored"},
        {"stored id gone, title", false, true, "titled"},
        {"stored id gone, nothing titled", false, false, "created"},
    };
    // Each case starts from an empty folder so calendars from the previous case don't take part.
    for (const auto& k : cases) {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        Calendar titled = make("QuorvelEducation");
        Calendar other = make("Altro");
        if (!k.titledExists) {
            ASSERT_EQ(store->removeCalendar(titled.calendarIdentifier), std::nullopt);
        }
        // An identifier that no calendar has stands for a stored id whose calendar was removed.
        std::string storedId = k.storedIdExists ? other.calendarIdentifier : "0190ABCD-GONE";
        settings().setString("KEY_CALENDAR_ID", storedId);

        MyCalendarManager manager(store);
        auto found = manager.getDefaultCalendar();
        ASSERT_TRUE(found.has_value()) << k.name;
        std::string expect = k.expect;
        if (expect == "stored") {
            EXPECT_EQ(found, other) << k.name;
        }
        if (expect == "titled") {
            EXPECT_EQ(found, titled) << k.name;
        }
        // A created calendar is neither of the two set up, and its identifier replaces the stale
        // one in settings; when an existing calendar is found, the setting keeps the identifier it
        // had, even when the title match was used.
        if (expect == "created") {
            EXPECT_NE(found->calendarIdentifier, titled.calendarIdentifier) << k.name;
            EXPECT_NE(found->calendarIdentifier, other.calendarIdentifier) << k.name;
            EXPECT_EQ(settings().string("KEY_CALENDAR_ID"), found->calendarIdentifier) << k.name;
        } else {
            EXPECT_EQ(settings().string("KEY_CALENDAR_ID"), storedId) << k.name;
        }
    }
}

// The manager keeps the calendar it found and returns it ahead of an identifier given later, until
// that calendar disappears from the store.
TEST_F(CalendarManagerTest, TheKeptCalendarComesFirstUntilItVanishes) {
    Calendar titled = make("QuorvelEducation");
    MyCalendarManager manager(store);
    ASSERT_EQ(manager.getDefaultCalendar(), titled);
    // Memory wins over a stored identifier given later.
    Calendar other = make("Altro");
    manager.setCalendarID(other.calendarIdentifier);
    EXPECT_EQ(manager.getDefaultCalendar(), titled);

    // The user removes the kept calendar: the next use looks again, by the stored id.
    ASSERT_EQ(store->removeCalendar(titled.calendarIdentifier), std::nullopt);
    // With the kept calendar gone, lookup falls back to the identifier passed to setCalendarID.
    EXPECT_EQ(manager.getDefaultCalendar(), other);
    ASSERT_EQ(store->removeCalendar(other.calendarIdentifier), std::nullopt);
    // With both calendars gone, creating an event creates the default calendar along the way,
    // stores its new identifier and puts the event in it.
    auto created = manager.createEvent("Corso", romeTime("2024-03-10 00:00:00"),
                                       romeTime("2024-03-11 00:00:00"));
    EXPECT_TRUE(created.ok()) << created.error;
    auto now = manager.getDefaultCalendar();
    ASSERT_TRUE(now.has_value());
    EXPECT_EQ(now->title, "QuorvelEducation");
    EXPECT_EQ(settings().string("KEY_CALENDAR_ID"), now->calendarIdentifier);
    // getEvents reads the default calendar, so only the one new event is counted.
    EXPECT_EQ(manager.getEvents()->size(), 1u);
}

// Three ways the store cannot save a calendar: no sources at all, a plain file where the folder
// should be, and a folder beneath such a file. Each must report CalendarUnavailable with its cause
// and, for folder problems, that folder's path.
TEST_F(CalendarManagerTest, AFailedCalendarSaveStoresNothingAndIsReported) {
    using Cause = MyCalendarManager::Result::Cause;
    struct Case {
        const char* name;
        std::shared_ptr<EventStore> store;
        Cause cause;
        std::filesystem::path folder; // named to the user
    };
    // A regular file at the path the two blocked stores use as, or above, their folder, so the
    // folder cannot be created.
    std::ofstream(dir / "blocked") << "a file where the folder should be";
    Case cases[] = {
        {"no local source",
         std::make_shared<EventStore>(dir / "nosource", "Europe/Rome",
                                      std::vector<platform::calendar::Source>{}),
         Cause::Other,
         {}},
        {"unwritable folder", std::make_shared<EventStore>(dir / "blocked", "Europe/Rome"),
         Cause::FolderNotWritable, dir / "blocked"},
        {"unwritable folder within",
         std::make_shared<EventStore>(dir / "blocked" / "calendars", "Europe/Rome"),
         Cause::FolderNotWritable, dir / "blocked" / "calendars"},
    };
    for (auto& k : cases) {
        // Collects log output for this case alone, so the reported error text can be matched
        // against what was logged.
        testing_support::LogCapture logs;
        MyCalendarManager manager(k.store);
        auto result = manager.createEvent("Corso", romeTime("2024-03-10 00:00:00"),
                                          romeTime("2024-03-11 00:00:00"));
        // Nothing is left behind on failure: no identifier in settings or in the manager, lookup
        // still yields nothing, and a direct createCalendar reports an error of its own.
        EXPECT_EQ(result.status, Status::CalendarUnavailable) << k.name;
        EXPECT_EQ(result.cause, k.cause) << k.name;
        EXPECT_EQ(result.folder, k.folder) << k.name;
        EXPECT_FALSE(result.error.empty()) << k.name;
        EXPECT_TRUE(logs.contains(result.error)) << k.name;
        EXPECT_EQ(settings().string("KEY_CALENDAR_ID"), std::nullopt) << k.name;
        EXPECT_EQ(manager.calendarID(), std::nullopt) << k.name;
        EXPECT_EQ(manager.getDefaultCalendar(), std::nullopt) << k.name;
        auto creation = manager.createCalendar("QuorvelEducation");
        EXPECT_TRUE(creation.error.has_value()) << k.name;
    }
}

// Catalogue events are saved unchanged: a start equal to the end is accepted, the same title twice
// makes two events, and no alarm or recurrence is added.
TEST_F(CalendarManagerTest, CatalogueEventsGoInAsTheyAre) {
    MyCalendarManager manager(store);
    TimePoint day = romeTime("2024-03-10 00:00:00");
    auto a = manager.createEvent("Corso BLS-D", day, day); // start and end on the same day
    auto b = manager.createEvent("Corso BLS-D", day, day);
    ASSERT_TRUE(a.ok()) << a.error;
    ASSERT_TRUE(b.ok()) << b.error;
    EXPECT_NE(a.eventIdentifier, b.eventIdentifier); // no duplicate check

    auto events = manager.getEvents();
    ASSERT_TRUE(events.has_value());
    ASSERT_EQ(events->size(), 2u);
    for (const auto& e : *events) {
        EXPECT_EQ(e.startDate, day);
        EXPECT_EQ(e.endDate, day);
        EXPECT_TRUE(e.alarms.empty());
        EXPECT_TRUE(e.recurrenceRules.empty());
        EXPECT_EQ(manager.getFrequencyIDFromEvent(e), "FREQUENCY_NEVER");
    }

    testing_support::LogCapture logs;
    // A missing start date is refused before anything is saved, with MissingDate as the cause and
    // the message logged; the count stays at two.
    auto bad = manager.createEvent("Senza data", std::nullopt, day);
    EXPECT_EQ(bad.status, Status::EventNotSaved);
    EXPECT_EQ(bad.error, "The event has no start date.");
    EXPECT_EQ(bad.cause, MyCalendarManager::Result::Cause::MissingDate);
    EXPECT_TRUE(logs.contains("The event has no start date."));
    EXPECT_EQ(manager.getEvents()->size(), 2u);
}

// Each frequency is saved with one alarm a day before the start and read back through a second
// EventStore on the same folder, so the check goes through the written file.
TEST_F(CalendarManagerTest, EveryFrequencyReadsBackFromTheFile) {
    MyCalendarManager manager(store);
    TimePoint start = romeTime("2024-03-10 00:00:00");
    TimePoint end = romeTime("2024-05-10 00:00:00");
    for (const char* id :
         {"FREQUENCY_1_DAY", "FREQUENCY_3_DAY", "FREQUENCY_1_WEEK", "FREQUENCY_2_WEEK",
          "FREQUENCY_1_MONTH", "FREQUENCY_6_MONTH", "FREQUENCY_NEVER", "FREQUENCY_2_DAY"}) {
        // The title is the frequency identifier too, which makes a failing round easy to spot in
        // the output.
        auto r = manager.createEventOnCalendar(std::nullopt, id, start, end,
                                               std::vector<TimePoint>{start - 24h}, id);
        ASSERT_TRUE(r.ok()) << id << r.error;
        auto back = EventStore(folder, "Europe/Rome").eventWithIdentifier(r.eventIdentifier);
        ASSERT_TRUE(back.has_value()) << id;
        // FREQUENCY_2_DAY is not among the identifiers the manager turns into a rule, so it reads
        // back as never.
        std::string expect = std::string(id) == "FREQUENCY_2_DAY" ? "FREQUENCY_NEVER" : id;
        EXPECT_EQ(manager.getFrequencyIDFromEvent(*back), expect);
        EXPECT_EQ(back->alarms.size(), 1u) << id;
        // Where a rule was written, it ends at the event's end date.
        if (!back->recurrenceRules.empty()) {
            EXPECT_EQ(back->recurrenceRules[0].endDate, end) << id;
        }
    }
    // A daily rule with interval 0 and a pair outside the table read as never.
    platform::calendar::Event odd;
    odd.recurrenceRules = {{platform::calendar::RecurrenceFrequency::Daily, 0, std::nullopt}};
    EXPECT_EQ(manager.getFrequencyIDFromEvent(odd), "FREQUENCY_NEVER");
    odd.recurrenceRules = {{platform::calendar::RecurrenceFrequency::Yearly, 1, std::nullopt}};
    EXPECT_EQ(manager.getFrequencyIDFromEvent(odd), "FREQUENCY_NEVER");
}

// modifyEvent adds the new alarm to the existing one, passing no frequency removes the weekly
// rule, and the event keeps its identifier.
TEST_F(CalendarManagerTest, ModifyingKeepsAlarmsAndReplacesTheRule) {
    MyCalendarManager manager(store);
    TimePoint start = romeTime("2024-03-10 00:00:00");
    auto r = manager.createEventOnCalendar(std::nullopt, "Corso", start, start + 48h,
                                           std::vector<TimePoint>{start - 1h}, "FREQUENCY_1_WEEK");
    ASSERT_TRUE(r.ok());
    auto event = *store->eventWithIdentifier(r.eventIdentifier);
    auto m = manager.modifyEvent(event, "Corso rinviato", start + 24h, start + 72h,
                                 std::vector<TimePoint>{start}, std::nullopt);
    ASSERT_TRUE(m.ok()) << m.error;
    EXPECT_EQ(m.eventIdentifier, r.eventIdentifier);
    auto back = *store->eventWithIdentifier(r.eventIdentifier);
    EXPECT_EQ(back.title, "Corso rinviato");
    EXPECT_EQ(back.alarms.size(), 2u);
    EXPECT_TRUE(back.recurrenceRules.empty());
}

TEST_F(CalendarManagerTest, ListingDeletingAndReminders) {
    MyCalendarManager manager(store);
    // With no calendar given, there is nothing to list.
    EXPECT_EQ(manager.getEventsOfCalendar(std::nullopt), std::nullopt);
    TimePoint now = romeTime("2024-03-04 10:00:00");
    auto weekly = manager.createEventOnCalendar(std::nullopt, "Settimanale", now + 48h,
                                                now + 48h + 1h, std::nullopt, "FREQUENCY_1_WEEK");
    // The rule ends at the event's end, so set a long end by hand through the store.
    auto ev = *store->eventWithIdentifier(weekly.eventIdentifier);
    ev.recurrenceRules[0].endDate = now + 24h * 40;
    ASSERT_EQ(store->saveEvent(ev), std::nullopt);
    // One event a day ahead, one four hundred days ahead and one ten days back test which starts
    // the listing includes.
    auto early = manager.createEvent("Prima", now + 24h, now + 25h);
    auto far = manager.createEvent("Lontano", now + 24h * 400, now + 24h * 401);
    auto past = manager.createEvent("Passato", now - 24h * 10, now - 24h * 9);
    ASSERT_TRUE(weekly.ok() && early.ok() && far.ok() && past.ok());

    auto list = manager.getEvents();
    ASSERT_TRUE(list.has_value());
    std::vector<std::string> titles;
    for (const auto& e : *list)
        titles.push_back(e.title);
    // The past, near and weekly events are listed in start order, the weekly one once despite its
    // repeats; the event four hundred days away is not listed.
    EXPECT_EQ(titles, (std::vector<std::string>{"Passato", "Prima", "Settimanale"}));

    testing_support::LogCapture logs;
    // A second delete of the same identifier fails and logs that the event does not exist.
    EXPECT_TRUE(manager.deleteEvent(weekly.eventIdentifier));
    EXPECT_FALSE(manager.deleteEvent(weekly.eventIdentifier));
    EXPECT_TRUE(logs.contains("The event does not exist."));
    EXPECT_EQ(manager.getEvents()->size(), 2u);

    auto calendarId = manager.getDefaultCalendar()->calendarIdentifier;
    // Without access granted, adding a reminder does nothing; setAccessGranted also stores the
    // flag in settings, after which the reminder is saved to the default calendar.
    manager.addReminderWithTitle("Iscriversi");
    EXPECT_TRUE(store->reminders(calendarId).empty());
    manager.setAccessGranted(true);
    EXPECT_EQ(settings().boolean("KEY_CALENDAR_ACCESS"), true);
    manager.addReminderWithTitle("Iscriversi");
    ASSERT_EQ(store->reminders(calendarId).size(), 1u);
    EXPECT_EQ(store->reminders(calendarId)[0].title, "Iscriversi");
    EXPECT_EQ(manager.getCalendars().size(), 1u);
}

// The access setting is read when the manager is built: a stored number 1 counts as granted, while
// 0 or a missing value counts as not granted.
TEST_F(CalendarManagerTest, AccessFlagIsReadAsANumberAtCreation) {
    settings().setValue("KEY_CALENDAR_ACCESS", platform::Json(1));
    EXPECT_TRUE(MyCalendarManager(store).accessGranted());
    settings().setValue("KEY_CALENDAR_ACCESS", platform::Json(0));
    EXPECT_FALSE(MyCalendarManager(store).accessGranted());
    settings().remove("KEY_CALENDAR_ACCESS");
    EXPECT_FALSE(MyCalendarManager(store).accessGranted());
}

// The day keeps its leading zero, the month is named in Italian with a capital letter, and the
// time uses 24 hours.
TEST_F(CalendarManagerTest, DateTextCapitalisesEveryWord) {
    MyCalendarManager manager(store);
    EXPECT_EQ(manager.getStringFromDate(romeTime("2021-03-05 14:30:00")), "05 Marzo 2021, 14:30");
}
