/*
 * Tests the course details screen over a store that SetUp fills with the event kinds, two leaders
 * and four courses chosen to leave out different fields. `open` reads a stored course whole
 * through the events manager and pushes a details screen on it, and each test then drives that
 * screen by model taps or real clicks. The tests check the rows the screen builds, the sheet each
 * row or the menu presents, and the URLs handed to `opened()`. They also cover the calendar file,
 * the favourite star with its reminder, and the subscription button. The store, the settings, the
 * calendar manager singleton and the favourites are shared state, so each test changes only what
 * it then reads back.
 */
#include "../ui/RealInput.h"
#include "ScreensTestSupport.h"
#include "model/RecordConversion.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "platform/calendar/EventStore.h"
#include "screens/MyEventDetailsTableViewCell.h"
#include "screens/MyEventDetailsViewController.h"
#include "screens/MyEventSubscriptionViewController.h"
#include "screens/MyEventsFavoritesViewController.h"
#include "services/MyApp.h"
#include "services/MyCalendarManager.h"
#include "services/MyDataManager.h"
#include "services/MyEventsManager.h"
#include "services/MyFavoriteManager.h"
#include "store/MyDBManager.h"
#include "store/MyEventsDBManager.h"
#include "ui/MailComposer.h"
#include "ui/Strings.h"
#include "util/MyUtils.h"

#include <QToolButton>
#include <QUrl>
#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>

namespace screens_test {
namespace {

// Builds an expected text from a format with %@ slots through the same `ui::Strings::fill` call,
// after taking the format as UTF-8, so expected rows and action titles need not be spelled out by
// hand.
QString fill(const char* format, const QStringList& args) {
    return ui::Strings::fill(QString::fromUtf8(format), args);
}

// Today is 10 May 2024.
class EventDetailsTest : public ScreensTest {
protected:
    // Course 501 fills every field. 502 has no start date and the ECM id "0000". 503 has no city,
    // has leader 52 with neither phone nor e-mail, and started before today. 504 names leader 77,
    // which is never stored.
    void SetUp() override {
        storeKinds();
        storeLeader("37", {{"name", "Chiara"},
                           {"surname", "Bellini"},
                           {"email", "c.bellini@example.org"},
                           {"phone", "+390211223344"}});
        storeLeader("52", {{"name", "Marco"}, {"surname", "Ferraris"}});
        // Every field present.
        storeEvent(501, kRES, "20240620", "20240621",
                   {{"url-esterno", "https://www.example.org/corso 501"},
                    {"id_ecm", "4455-1"},
                    {"obiettivo_formativo", "Appropriatezza delle cure"},
                    {"professione", Json::array({"Medico chirurgo", "Infermiere", "Farmacista",
                                                 "Odontoiatra", "Fisioterapista"})},
                    {"specializzazioni", Json::array({"Cardiologia", "Pediatria"})}});
        // A distance-learning course without a start date, with the ECM id "0000".
        storeEvent(502, kFAD, "", "",
                   {{"url-esterno", "https://fad.example.org/c/502"},
                    {"id_ecm", "0000"},
                    {"citta", ""},
                    {"location", "Piattaforma"}});
        // No city, a leader without phone or e-mail, already started.
        storeEvent(503, kRES, "20240501", "20240530", {{"citta", ""}, {"utente", "52"}});
        // A leader that is not stored.
        storeEvent(504, kRES, "20240801", "20240801", {{"utente", "77"}});
    }
    // Reads the whole course, description included, and returns the details screen pushed on it.
    // The course must be stored, as the EXPECT reports.
    std::shared_ptr<MyEventDetailsViewController> open(int id) {
        auto event = MyApp::dataManager()->eventsManager()->getEvent(std::to_string(id));
        EXPECT_TRUE(event.has_value());
        return push(std::make_shared<MyEventDetailsViewController>(*event));
    }
    // Row titles in row order, so a test can compare the whole sequence of rows the screen built
    // in one check.
    std::vector<QString> titles(const MyEventDetailsViewController& d) {
        std::vector<QString> out;
        for (const auto& r : d.rows())
            out.push_back(r.title);
        return out;
    }
};

// What the list opens a course with: the whole stored event but its description, whose text is
// passed over unread; every other field as the whole read gives it, escapes and all. The
// description, read apart, follows on the screen.
TEST_F(EventDetailsTest, ACourseReadWithoutItsDescriptionKeepsEveryOtherField) {
    // Course 505 has leader 37 and an objective with quotes and a newline, so the content-less
    // read must carry escaped text through unchanged.
    Json course = post(505, kRES, "20240620", "20240621",
                       {{"utente", "37"}, {"obiettivo_formativo", "Cure \"appropriate\"\n"}});
    // A quote, an accented letter and a backslash in the title exercise the same escapes in
    // another field.
    course["post_title"] = "Corso \"BLS\" \u00e8 \\ pratico";
    std::string longText;
    // Repeats the line until the text reaches at least 2u << 20 = 2,097,152 bytes. That makes the
    // description large enough that leaving it unread matters.
    while (longText.size() < (2u << 20))
        longText += "Razionale \"lungo\" del corso, \u00e8 scritto per intero.\n";
    course["post_content"] = longText;
    MyApp::dbManager()->eventsDBManager()->insertUpdateEvent("505", course);
    auto events = MyApp::dataManager()->eventsManager();
    // For the ordinary course 501 and the long, escaped 505, the read without content must equal
    // the whole read with only the description cleared.
    for (const char* id : {"501", "505"}) {
        SCOPED_TRACE(id);
        const auto whole = events->getEvent(id);
        const auto without = events->getEventWithoutContent(id);
        ASSERT_TRUE(whole && without);
        EXPECT_FALSE(whole->details.content.empty());
        EXPECT_TRUE(without->details.content.empty());
        MyEvent expected = *whole;
        expected.details.content.clear();
        // Comparing the database JSON compares every stored field at once, not just a few chosen
        // ones.
        EXPECT_EQ(without->getJson(DATA_FOR_DATABASE), expected.getJson(DATA_FOR_DATABASE));
        // The description read apart must be byte-identical to the one inside the whole read.
        EXPECT_EQ(events->getEventContent(id), whole->details.content);
    }
    EXPECT_EQ(events->getEventContent("505"), longText);
    // An unknown id gives an empty optional from both partial reads rather than an empty course.
    EXPECT_FALSE(events->getEventWithoutContent("999"));
    EXPECT_FALSE(events->getEventContent("999"));

    // Its beginning alone, byte for byte, wherever the cut falls: within a character written
    // as is (a four-byte one too) or after one the store escapes.
    std::string mixed;
    // One 23-byte line repeated past 4000 bytes: "Riga " takes bytes 0-4, a quote 5, the control
    // byte \x01 6, a quote 7, a blank 8, the two-byte è 9-10, a blank 11, the four-byte emoji
    // 12-15, a blank 16, "fine" 17-20, a backslash 21, and the newline 22.
    while (mixed.size() < 4000)
        mixed += "Riga \"\x01\" \u00e8 \U0001F600 fine\\\n";
    course["post_content"] = mixed;
    MyApp::dbManager()->eventsDBManager()->insertUpdateEvent("505", course);
    // From that layout, cut 7 falls right after the control byte, 10 splits the è, and 13 and 14
    // split the emoji. The expected value is `substr(0, cut)`, so a split character must come back
    // as its raw leading bytes. `mixed.size() + 1` and `npos` are clamped by `substr` to the whole
    // text.
    for (std::size_t cut :
         {std::size_t{0}, std::size_t{1}, std::size_t{6}, std::size_t{7}, std::size_t{9},
          std::size_t{10}, std::size_t{12}, std::size_t{13}, std::size_t{14}, std::size_t{16},
          std::size_t{17}, std::size_t{18}, std::size_t{600}, std::size_t{2000}, mixed.size() - 1,
          mixed.size(), mixed.size() + 1, std::string::npos}) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(events->getEventContent("505", cut), mixed.substr(0, cut));
    }
    // Puts the 2 MiB description back, so the screen below has to shorten it.
    course["post_content"] = longText;
    MyApp::dbManager()->eventsDBManager()->insertUpdateEvent("505", course);

    // `Description::ReadLater` builds the screen from the content-less course and reads the
    // description afterwards. `settle()` lets that later read reach the rationale view before it
    // is checked.
    auto details = push(std::make_shared<MyEventDetailsViewController>(
        *events->getEventWithoutContent("505"),
        MyEventDetailsViewController::Description::ReadLater));
    settle();
    const QString shown = details->rational()->toPlainText();
    // The shown text starts with the first line of the long description and ends in U+2026, the
    // horizontal ellipsis, so only its beginning is displayed.
    EXPECT_TRUE(shown.startsWith(QString::fromUtf8("Razionale \"lungo\" del corso, è scritto")))
        << shown.left(80).toStdString();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
}

// Course 501 with a stored picture shows all nine detail rows in a fixed order, with the details
// tab open first.
TEST_F(EventDetailsTest, RowsFollowThePresentFieldsInOrder) {
    storePicture(501);
    auto details = open(501);
    EXPECT_EQ(details->eventTitle()->text(), "Corso 501");
    EXPECT_EQ(details->eventCredits()->text(), "8");
    EXPECT_EQ(details->rational()->toPlainText(), "Razionale del corso 501");
    EXPECT_TRUE(details->eventImage()->hasImage());
    EXPECT_FALSE(details->tabDetails()->isHidden());
    EXPECT_TRUE(details->tabRational()->isHidden());

    auto rows = details->rows();
    // `rowTotal` and the table's own row count must agree, or cells would stop matching their
    // model rows.
    ASSERT_EQ(details->rowTotal(), 9);
    ASSERT_EQ(details->tableView()->numberOfRowsInSection(0), 9);
    EXPECT_EQ(titles(*details),
              (std::vector<QString>{ui::loc("strlocEvent_Details_Data") + ":",
                                    ui::loc("strlocEvent_Details_Location") + ":",
                                    ui::loc("strlocEvent_Details_ExternalUrl") + ":",
                                    ui::loc("strlocEvent_Details_ProjectLeader") + ": ",
                                    ui::loc("strlocEvent_Details_ECM_Credits") + ":",
                                    ui::loc("strlocEvent_Details_ECM_Id") + ":",
                                    ui::loc("strlocEvent_Details_ECM_Professions") + ":",
                                    ui::loc("strlocEvent_Details_ECM_Specializations") + ":",
                                    ui::loc("strlocEvent_Details_ECM_Objective") + ":"}));
    // The date row gives start and end in Italian long form, joined by " - ".
    EXPECT_EQ(rows[0].value, "20 giugno 2024 - 21 giugno 2024");
    EXPECT_EQ(rows[1].value, "Milano, Centro congressi");
    EXPECT_EQ(rows[2].value, ui::loc("strlocEvent_Details_Options_OpenPage"));
    // The leader row is the full name, then an e-mail line and a phone line, each after its
    // localised label.
    EXPECT_EQ(rows[3].value,
              fill("%@\n%@: %@\n%@: %@",
                   {"Chiara Bellini", ui::loc("strlocEvent_Details_ProjectLeader_Email"),
                    "c.bellini@example.org", ui::loc("strlocEvent_Details_ProjectLeader_Phone"),
                    "+390211223344"}));
    EXPECT_EQ(rows[5].value, "4455-1");
    // Array fields are joined by bare commas, with no blank after each.
    EXPECT_EQ(rows[6].value, "Medico chirurgo,Infermiere,Farmacista,Odontoiatra,Fisioterapista");
    EXPECT_EQ(rows[7].value, "Cardiologia,Pediatria");
    EXPECT_EQ(rows[8].value, "Appropriatezza delle cure");
    // The cell at row 3 must show exactly the model row's title and value.
    auto* cell = qobject_cast<MyEventDetailsTableViewCell*>(cellAt(details->tableView(), 0, 3));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->titleLabel()->text(), rows[3].title);
    EXPECT_EQ(cell->descLabel()->text(), rows[3].value);
    snapshot("event-details");
    cellAt(details->tableView(), 0, 7);
    snapshot("event-details-professions");

    // Switching to the rationale tab hides the details tab.
    details->view()->findChild<QPushButton*>("tabRationalButton")->click();
    EXPECT_TRUE(details->tabDetails()->isHidden());
    EXPECT_FALSE(details->tabRational()->isHidden());
    snapshot("event-details-rationale");
    details->view()->findChild<QPushButton*>("tabMenuButton")->click();
    pump();
    // The menu presents a sheet and leaves whichever tab was open.
    EXPECT_FALSE(details->tabRational()->isHidden()) << "the menu leaves the tabs as they are";
    EXPECT_NE(presentedAlert(), nullptr);

    // A distance-learning course without a start date starts with its location row; "0000" has
    // no row.
    nav->dismissViewControllerAnimated(false);
    // Course 502 has six rows. The date row is missing because the start date is empty, the ECM-id
    // row because of "0000", and the objective row because none is stored.
    auto fad = open(502);
    EXPECT_EQ(titles(*fad),
              (std::vector<QString>{ui::loc("strlocEvent_Details_Location") + ":",
                                    ui::loc("strlocEvent_Details_ExternalUrl") + ":",
                                    ui::loc("strlocEvent_Details_ProjectLeader") + ": ",
                                    ui::loc("strlocEvent_Details_ECM_Credits") + ":",
                                    ui::loc("strlocEvent_Details_ECM_Professions") + ":",
                                    ui::loc("strlocEvent_Details_ECM_Specializations") + ":"}));
    // For a distance-learning course the location row shows the localised platform text, not the
    // stored "Piattaforma".
    EXPECT_EQ(fad->rows()[0].value, ui::loc("strlocEvent_Details_Options_FAD_Platform"));
    EXPECT_EQ(fad->rows()[1].value, ui::loc("strlocEvent_Details_Options_OpenFAD"));
    // A leader id that names no stored leader: the row is there without texts.
    auto unknown = open(504);
    // Leader 77 is not stored, yet its row is kept (six rows in all) with an empty title and
    // value.
    EXPECT_EQ(unknown->rowTotal(), 6);
    EXPECT_TRUE(unknown->rows()[2].title.isEmpty());
    EXPECT_TRUE(unknown->rows()[2].value.isEmpty());
}

// Every row that has an action presents a sheet with Cancel first. Tapping an action is expected
// to hand a URL to `opened()` or present a composer.
TEST_F(EventDetailsTest, EachRowOpensTheSheetOfItsOwnField) {
    auto details = open(501);
    auto* table = details->tableView();
    // Location: the maps search for the address.
    table->tapRowAtIndexPath({0, 1});
    pump();
    auto sheet = presentedAlert();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->preferredStyle(), ui::AlertController::Style::ActionSheet);
    // Sheets are checked against the same tint colour as alerts.
    EXPECT_EQ(sheet->tintColor(), QColor("#e30a0a")) << "sheets act in the colour alerts do";
    EXPECT_EQ(actionTitles(*sheet),
              (std::vector<QString>{ui::loc("strlocAlertButtonCancel"),
                                    ui::loc("strlocEvent_Details_Options_OpenMaps")}));
    snapshot("event-details-location-sheet");
    ASSERT_TRUE(tapAction(ui::loc("strlocEvent_Details_Options_OpenMaps")));
    ASSERT_EQ(opened().size(), 1u);
    // The maps-search page of the settings, as on the contacts page (the default here).
    EXPECT_EQ(opened().back(),
              "https://www.openstreetmap.org/search?query=Milano%2C%20Centro%20congressi");

    // External link.
    table->tapRowAtIndexPath({0, 2});
    pump();
    const QString openLink = fill("%@ %@", {ui::loc("strlocEvent_Details_Options_OpenLink"),
                                            "https://www.example.org/corso 501"});
    ASSERT_TRUE(tapAction(openLink));
    // The sheet title shows the link as stored, with its blank. The opened URL has the blank
    // encoded as %20.
    EXPECT_EQ(opened().back(), "https://www.example.org/corso%20501");

    // Leader: call and e-mail.
    table->tapRowAtIndexPath({0, 3});
    pump();
    // The leader sheet lists Cancel, Call and E-mail in that order, each action naming its number
    // or address.
    const QString call =
        fill("%@ %@", {ui::loc("strlocEvent_Details_Options_Call"), "+390211223344"});
    const QString write =
        fill("%@ %@", {ui::loc("strlocEvent_Details_Options_SendEmail"), "c.bellini@example.org"});
    EXPECT_EQ(actionTitles(*presentedAlert()),
              (std::vector<QString>{ui::loc("strlocAlertButtonCancel"), call, write}));
    ASSERT_TRUE(tapAction(call));
    EXPECT_EQ(opened().back(), "tel://+390211223344");
    table->tapRowAtIndexPath({0, 3});
    pump();
    ASSERT_TRUE(tapAction(write));
    // E-mail presents a composer on the navigation controller, addressed to the leader, with the
    // course title in the localised subject and an empty body.
    auto composer = std::dynamic_pointer_cast<ui::MailComposer>(nav->presentedViewController());
    ASSERT_NE(composer, nullptr);
    EXPECT_EQ(composer->recipient(), "c.bellini@example.org");
    EXPECT_EQ(composer->subject(),
              ui::locFormat("strlocEvent_Details_Mail_Subject", {"Corso 501"}));
    EXPECT_TRUE(composer->body().isEmpty());
    composer->send();
    pump();
    // Sending dismisses the composer and opens a mailto URL built from the same recipient and
    // subject.
    EXPECT_EQ(nav->presentedViewController(), nullptr) << "the finished composer is dismissed";
    EXPECT_EQ(opened().back(), ui::MailComposer::mailtoUrl("c.bellini@example.org",
                                                           composer->subject().toStdString(), ""));

    // Rows without an action open nothing.
    table->tapRowAtIndexPath({0, 0});
    pump();
    EXPECT_EQ(nav->presentedViewController(), nullptr);

    // A distance-learning course opens the distance-learning site.
    storeConstant("FAD_WEBSITE", "https://fad.example.org");
    auto fad = open(502);
    fad->tableView()->tapRowAtIndexPath({0, 0});
    pump();
    ASSERT_TRUE(tapAction(fill("%@ %@", {ui::loc("strlocEvent_Details_Options_OpenLink"),
                                         ui::loc("strlocEvent_Details_Options_FAD_Platform")})));
    EXPECT_EQ(opened().back(), "https://fad.example.org");
    fad->tableView()->tapRowAtIndexPath({0, 1});
    pump();
    ASSERT_TRUE(tapAction(ui::loc("strlocEvent_Details_Options_OpenFAD")));
    EXPECT_EQ(opened().back(), "https://fad.example.org/c/502");

    // No city: the maps search for the location alone; a leader with neither phone nor e-mail.
    auto noCity = open(503);
    EXPECT_EQ(noCity->rows()[1].value, "Centro congressi");
    platform::current().settings->setString(MyUtils::kMapsSearchUrlKey,
                                            "https://maps.example/search?q=");
    noCity->tableView()->tapRowAtIndexPath({0, 1});
    pump();
    ASSERT_TRUE(tapAction(ui::loc("strlocEvent_Details_Options_OpenMaps")));
    EXPECT_EQ(opened().back(), "https://maps.example/search?q=Centro%20congressi");
    // Leader 52 has neither phone nor e-mail, so the sheet for the leader row offers Cancel alone.
    noCity->tableView()->tapRowAtIndexPath({0, 2});
    pump();
    EXPECT_EQ(actionTitles(*presentedAlert()),
              (std::vector<QString>{ui::loc("strlocAlertButtonCancel")}));
}

// Re-storing leader 37 with a phone written with blanks checks that a real click through the sheet
// calls the number as written.
TEST_F(EventDetailsTest, ALeaderNumberWrittenWithBlanksIsCalled) {
    storeLeader("37", {{"name", "Chiara"},
                       {"surname", "Bellini"},
                       {"email", "c.bellini@example.org"},
                       {"phone", "+39 02 1122 3344"}});
    auto details = open(501);
    ASSERT_TRUE(real_input::activate(&window));
    real_input::click(cellAt(details->tableView(), 0, 3));
    pump();
    auto sheet = presentedAlert();
    ASSERT_NE(sheet, nullptr);
    const QString call =
        fill("%@ %@", {ui::loc("strlocEvent_Details_Options_Call"), "+39 02 1122 3344"});
    ASSERT_EQ(actionTitles(*sheet).at(1), call);
    real_input::click(sheet->buttonForAction(1));
    pump();
    ASSERT_FALSE(opened().empty());
    // The URL keeps the blanks, and the sheet is gone after the action.
    EXPECT_EQ(opened().back(), "tel://+39 02 1122 3344");
    EXPECT_EQ(presentedAlert(), nullptr);
}

// The menu of a course with a reachable leader offers, in order, Cancel, the calendar, the phone,
// the e-mail and the link. Choosing the calendar writes the course into an .ics file and explains
// where it went.
TEST_F(EventDetailsTest, MenuPutsTheCourseIntoTheCalendarAndShowsTheResult) {
    auto details = open(501);
    details->view()->findChild<QPushButton*>("tabMenuButton")->click();
    pump();
    EXPECT_EQ(actionTitles(*presentedAlert()),
              (std::vector<QString>{ui::loc("strlocAlertButtonCancel"),
                                    ui::loc("strlocEvent_Details_Options_Agenda"), "+390211223344",
                                    "c.bellini@example.org",
                                    ui::loc("strlocEvent_Details_Options_OpenLink")}));
    snapshot("event-details-menu");
    ASSERT_TRUE(tapAction(ui::loc("strlocEvent_Details_Options_Agenda")));
    ASSERT_TRUE(details->lastCalendarResult().has_value());
    EXPECT_TRUE(details->lastCalendarResult()->ok()) << details->lastCalendarResult()->error;
    // The calendar manager must then hold exactly this one course.
    auto events = MyCalendarManager::instance().getEvents();
    ASSERT_TRUE(events.has_value());
    ASSERT_EQ(events->size(), 1u);
    EXPECT_EQ(events->front().title, "Corso 501");
    auto alert = presentedAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->alertTitle(), ui::loc("strlocEvent_Details_Calendar_Saved"));
    // The alert says where the course went and offers the calendar program.
    const auto& saved = *details->lastCalendarResult();
    // The result carries the calendar's title and a file named after it inside a "calendars"
    // folder, and the alert message names both.
    EXPECT_EQ(saved.calendarTitle, "QuorvelEducation");
    EXPECT_TRUE(std::filesystem::exists(saved.calendarFile));
    EXPECT_EQ(saved.calendarFile.parent_path().filename(), "calendars");
    // Named so that the user recognises it in the folder.
    EXPECT_EQ(saved.calendarFile.filename(), "QuorvelEducation.ics");
    ASSERT_TRUE(alert->message().has_value());
    EXPECT_TRUE(alert->message()->contains("/calendars/QuorvelEducation.ics"));
    EXPECT_EQ(
        *alert->message(),
        ui::locFormat("strlocEvent_Details_Calendar_SavedWhere",
                      {"QuorvelEducation", QString::fromStdString(saved.calendarFile.string())}));
    EXPECT_EQ(actionTitles(*alert),
              (std::vector<QString>{"Ok", ui::loc("strlocEvent_Details_Calendar_Open")}));
    snapshot("event-details-calendar-saved");
    // Counting from the size before the tap keeps the check independent of URLs opened earlier in
    // the test.
    const auto openedBefore = opened().size();
    alert->tapActionAtIndex(1);
    pump();
    ASSERT_EQ(opened().size(), openedBefore + 1);
    // The second action opens the .ics file itself through a file URL.
    const QUrl url(QString::fromStdString(opened().back()));
    EXPECT_EQ(url.scheme(), "file");
    EXPECT_TRUE(url.path().endsWith(".ics"));
    const std::string course = platform::readFile(url.toLocalFile().toStdString()).value_or("");
    EXPECT_NE(course.find("SUMMARY:Corso 501"), std::string::npos) << course;
    // `find` equal to `rfind` means the file has at most one BEGIN:VEVENT, so the export holds
    // only this course.
    EXPECT_EQ(course.find("BEGIN:VEVENT"), course.rfind("BEGIN:VEVENT")) << "the course alone";

    // Without a stored leader the menu has neither call nor e-mail; the data sheet only the
    // calendar.
    auto unknown = open(504);
    unknown->view()->findChild<QPushButton*>("tabMenuButton")->click();
    pump();
    EXPECT_EQ(actionTitles(*presentedAlert()),
              (std::vector<QString>{ui::loc("strlocAlertButtonCancel"),
                                    ui::loc("strlocEvent_Details_Options_Agenda")}));
    nav->dismissViewControllerAnimated(false);
    unknown->tableView()->tapRowAtIndexPath({0, 2});
    pump();
    EXPECT_EQ(actionTitles(*presentedAlert()),
              (std::vector<QString>{ui::loc("strlocAlertButtonCancel")}));
    nav->dismissViewControllerAnimated(false);
    unknown->openOptionsData();
    EXPECT_EQ(actionTitles(*presentedAlert()),
              (std::vector<QString>{ui::loc("strlocAlertButtonCancel"),
                                    ui::loc("strlocEvent_Details_Options_Agenda")}));
}

// The star follows the favourites store. Adding schedules one reminder, identified by a prefix
// plus the course id, and removing clears it.
TEST_F(EventDetailsTest, FavouriteToggleAndTheFavouritesControl) {
    auto details = open(501);
    EXPECT_TRUE(details->favoriteON()->isHidden());
    EXPECT_FALSE(details->favoriteOFF()->isHidden());
    details->favoriteOFF()->click();
    EXPECT_TRUE(MyFavoriteManager::isFavoriteEvent("501"));
    EXPECT_FALSE(details->favoriteON()->isHidden());
    EXPECT_TRUE(details->favoriteOFF()->isHidden());
    // The reminder two days before the start.
    auto pending = platform::current().userNotifications->pendingRequests();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].identifier, "QvlEduLocal_501");
    details->favoriteON()->click();
    EXPECT_FALSE(MyFavoriteManager::isFavoriteEvent("501"));
    EXPECT_TRUE(details->favoriteON()->isHidden());
    EXPECT_TRUE(platform::current().userNotifications->pendingRequests().empty());

    // Opened from the favourites list, the favourites control goes back to it.
    MyFavoriteManager::addFavoriteEvent("501");
    // Opened through `openIfPossibleFavorite`, the favourites list marks its activity as open. A
    // details screen reached from it then returns to that same list, which no longer shows the
    // removed course.
    MyApp::openIfPossibleFavorite(
        [&] { push(std::make_shared<MyEventsFavoritesViewController>()); });
    auto favourites = top<MyEventsFavoritesViewController>();
    favourites->tableView()->tapRowAtIndexPath({0, 0});
    pump();
    auto fromFavourites = top<MyEventDetailsViewController>();
    ASSERT_NE(fromFavourites, nullptr);
    fromFavourites->favoriteON()->click();
    fromFavourites->view()->findChild<QToolButton*>("btnSettings")->click();
    pump();
    EXPECT_EQ(top<MyEventsFavoritesViewController>(), favourites);
    EXPECT_TRUE(favourites->toShow().empty()) << "the removed favourite is gone on return";

    // Otherwise it opens the favourites list once.
    MyApp::closeFavoriteActivity();
    auto other = open(504);
    other->view()->findChild<QToolButton*>("btnSettings")->click();
    pump();
    EXPECT_NE(top<MyEventsFavoritesViewController>(), nullptr);
    EXPECT_TRUE(MyApp::isFavoriteActivityOpened());
}

// The settings of this test's data folder, their writes failing while `failing` is set, as when
// the folder has turned read-only.
void failSettingsWritesWhile(const bool& failing) {
    auto& settings = platform::current().settings;
    platform::SettingsDisk disk;
    disk.write = [&failing](const std::filesystem::path& file,
                            std::string_view bytes) -> std::optional<std::string> {
        if (failing) return "cannot create " + file.string() + ".tmp: Read-only file system";
        return platform::writeFileAtomically(file, bytes);
    };
    settings = std::make_shared<platform::Settings>(settings->file(), disk);
}

// A failed write must leave everything as stored. The star, the favourites and the reminders stay
// unchanged, and an alert names the folder that could not be written.
TEST_F(EventDetailsTest, AFavouriteThatCannotBeKeptIsToldAndTheStarShowsWhatIsStored) {
    bool failing = true;
    failSettingsWritesWhile(failing);
    const QString folder =
        QString::fromStdString(platform::current().settings->file().parent_path().string());
    auto details = open(501);
    ASSERT_TRUE(real_input::activate(&window));

    real_input::click(details->favoriteOFF());
    pump();
    auto alert = presentedAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->alertTitle(), ui::loc("strlocFavorites_NotAdded"));
    EXPECT_EQ(alert->message(), ui::locFormat("strlocErrorFolderNotWritable", {folder}));
    EXPECT_FALSE(details->favoriteOFF()->isHidden());
    EXPECT_TRUE(details->favoriteON()->isHidden());
    EXPECT_FALSE(MyFavoriteManager::isFavoriteEvent("501"));
    EXPECT_TRUE(platform::current().userNotifications->pendingRequests().empty());
    snapshot("event-details-favourite-not-saved");
    real_input::click(alert->buttonForAction(0));
    pump();
    EXPECT_EQ(presentedAlert(), nullptr);

    // Kept while the folder could be written, it stays when its removal cannot be.
    failing = false;
    real_input::click(details->favoriteOFF());
    pump();
    ASSERT_EQ(presentedAlert(), nullptr);
    ASSERT_TRUE(MyFavoriteManager::isFavoriteEvent("501"));
    failing = true;
    real_input::click(details->favoriteON());
    pump();
    alert = presentedAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->alertTitle(), ui::loc("strlocFavorites_NotRemoved"));
    EXPECT_EQ(alert->message(), ui::locFormat("strlocErrorFolderNotWritable", {folder}));
    EXPECT_FALSE(details->favoriteON()->isHidden());
    EXPECT_TRUE(details->favoriteOFF()->isHidden());
    EXPECT_TRUE(MyFavoriteManager::isFavoriteEvent("501"));
    EXPECT_EQ(platform::current().userNotifications->pendingRequests().size(), 1u);
    real_input::click(alert->buttonForAction(0));
    pump();

    // What a restart reads.
    platform::Settings reopened(platform::current().settings->file());
    EXPECT_EQ(reopened.string("KEY_FAVORITE_EVENTS"), "501");
}

// A course whose id holds a comma is stored and opened normally, but adding it as a favourite is
// refused. The alert quotes the id, and the favourites stay empty.
TEST_F(EventDetailsTest, ACourseWhoseIdHoldsACommaIsNotMadeAFavourite) {
    Json course = post(9002, kRES, "20240620", "20240621");
    course["ID"] = "90,02";
    MyApp::dbManager()->eventsDBManager()->insertUpdateEvent("90,02", course);
    auto event = MyApp::dataManager()->eventsManager()->getEvent("90,02");
    ASSERT_TRUE(event.has_value());
    auto details = push(std::make_shared<MyEventDetailsViewController>(*event));
    ASSERT_TRUE(real_input::activate(&window));

    real_input::click(details->favoriteOFF());
    pump();
    auto alert = presentedAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->alertTitle(), ui::loc("strlocFavorites_NotAdded"));
    EXPECT_EQ(alert->message(), ui::locFormat("strlocFavorites_IdRefused", {"90,02"}));
    EXPECT_FALSE(details->favoriteOFF()->isHidden());
    EXPECT_TRUE(details->favoriteON()->isHidden());
    EXPECT_TRUE(MyFavoriteManager::getAllFavoriteEvents().empty());
    snapshot("event-details-favourite-refused");
}

TEST_F(EventDetailsTest, ACourseThatCannotGoIntoTheCalendarIsToldWhyInItalian) {
    // A file where the calendars' folder should be: nothing can be written there.
    std::ofstream(dir_ / "blocked") << "not a folder";
    const auto calendars = dir_ / "blocked" / "calendars";
    MyCalendarManager::instance().setEventStore(
        std::make_shared<platform::calendar::EventStore>(calendars, "Europe/Rome"));
    // Course 505 has a start date and no end date.
    storeEvent(505, kRES, "20240620", ""); // no end date
    struct Case {
        int course;
        QString why;
    } cases[] = {
        {501, ui::locFormat("strlocErrorFolderNotWritable",
                            {QString::fromStdString(calendars.string())})},
        {505, ui::loc("strlocEvent_Details_Calendar_NoDates")},
    };
    ASSERT_TRUE(real_input::activate(&window));
    for (const auto& k : cases) {
        SCOPED_TRACE(k.course);
        // Before 505, the store is moved to a writable folder, so the missing end date is the only
        // possible reason for its error.
        if (k.course == 505)
            MyCalendarManager::instance().setEventStore(
                std::make_shared<platform::calendar::EventStore>(dir_ / "calendars",
                                                                 "Europe/Rome"));
        auto details = open(k.course);
        real_input::click(details->view()->findChild<QPushButton*>("tabMenuButton"));
        pump();
        auto sheet = presentedAlert();
        ASSERT_NE(sheet, nullptr);
        const auto titles = actionTitles(*sheet);
        const auto agenda =
            std::find(titles.begin(), titles.end(), ui::loc("strlocEvent_Details_Options_Agenda"));
        ASSERT_NE(agenda, titles.end());
        // The calendar action is clicked by its position in the sheet, found by title, since the
        // other actions depend on the leader.
        real_input::click(sheet->buttonForAction(std::size_t(agenda - titles.begin())));
        pump();
        auto alert = presentedAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->alertTitle(), ui::loc("strlocEvent_Details_Calendar_Error"));
        EXPECT_EQ(alert->message(), k.why);
        if (k.course == 501) snapshot("event-details-calendar-folder-not-writable");
        real_input::click(alert->buttonForAction(0));
        pump();
        // Each case pops its screen so the next one opens from the same stack.
        nav->popViewControllerAnimated(false);
        pump();
    }
}

// With today 10 May 2024, course 503, which started 1 May, hides the subscription button and shows
// the info label even though it is in the last-minute list. Course 504, on 1 August, shows the
// button.
TEST_F(EventDetailsTest, SubscriptionOnlyWhileTheLastMinuteOfferIsOpen) {
    storeConstant("EVENT_RES_LAST_MINUTE", "503,504");
    auto started = open(503);
    EXPECT_TRUE(started->subscriptionBtn()->isHidden());
    EXPECT_FALSE(started->infoLabel()->isHidden());
    auto open504 = open(504);
    EXPECT_FALSE(open504->subscriptionBtn()->isHidden());
    EXPECT_TRUE(open504->infoLabel()->isHidden());
    // A change of the constant shows when the screen is shown again.
    storeConstant("EVENT_RES_LAST_MINUTE", "503");
    // A change to the constant is only picked up when the screen is covered and shown again.
    coverAndReturn();
    EXPECT_TRUE(open504->subscriptionBtn()->isHidden());
    storeConstant("EVENT_RES_LAST_MINUTE", "504");
    coverAndReturn();
    open504->subscriptionBtn()->click();
    pump();
    auto form = top<MyEventSubscriptionViewController>();
    ASSERT_NE(form, nullptr);
    // The subscription form opens on the same course.
    EXPECT_EQ(form->event().details.eventId, "504");
}

} // namespace
} // namespace screens_test
