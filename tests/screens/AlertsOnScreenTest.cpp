// The alerts and sheets of the catalogue as the user brings them up, each looked at by the layout
// check (both window sizes; test_ui runs in both languages), and the mail composer's fields.
#include "ScreensTestSupport.h"
#include "screens/MyContattiViewController.h"
#include "screens/MyEventDetailsViewController.h"
#include "screens/MyEventSubscriptionViewController.h"
#include "screens/MyEventsListFilterViewController.h"
#include "screens/MyInfoCreditsEcmRequestViewController.h"
#include "services/MyApp.h"
#include "services/MyDataManager.h"
#include "services/MyEventFilterManager.h"
#include "services/MyEventsManager.h"
#include "store/MyDBManager.h"
#include "store/MyEventsDBManager.h"
#include "ui/MailComposer.h"
#include "ui/Strings.h"
#include "util/MyUserData.h"

#include <QLineEdit>
#include <QTest>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

namespace screens_test {
namespace {

// A course title as long as real ones are.
constexpr const char* kLongTitle =
    "Aggiornamenti in cardiologia d'urgenza: diagnosi e terapia delle sindromi coronariche acute";

class AlertsOnScreenTest : public ScreensTest {
protected:
    void SetUp() override {
        storeKinds();
        // The long surname, email and phone give the contact sheet long lines to lay out.
        storeLeader("37", {{"name", "Chiara"},
                           {"surname", "Bellini-Castelfranchi"},
                           {"email", "segreteria.corsi-ecm@quorvel-education.example"},
                           {"phone", "+390211223344"}});
        Json course = post(701, kRES, "20240620", "20240621",
                           {{"url-esterno", "https://www.quorvel-education.example/corsi/"
                                            "residenziali/cardiologia-urgenza-2024"},
                            {"location", "Centro congressi e formazione dell'Ospedale Maggiore"}});
        // The stored title is replaced with the long one, and the course is written back so the
        // screens read it.
        course["post_title"] = kLongTitle;
        MyApp::dbManager()->eventsDBManager()->insertUpdateEvent("701", course);
        // A second event, of kind kFAD, has its own link and serves the FAD location sheet.
        storeEvent(702, kFAD, "20240601", "20241231",
                   {{"url-esterno", "https://fad.quorvel-education.example/corsi/702"}});
    }
    // Reads the stored event, pushes its details screen and returns it so a case can tap its rows
    // or buttons.
    std::shared_ptr<MyEventDetailsViewController> details(int id) {
        auto event = MyApp::dataManager()->eventsManager()->getEvent(std::to_string(id));
        EXPECT_TRUE(event.has_value());
        return push(std::make_shared<MyEventDetailsViewController>(*event));
    }
    static void click(QWidget* screen, const char* button) {
        auto* b = screen->findChild<QPushButton*>(button);
        // ASSERT_NE returns from this helper only. The failure is still recorded, and the case's
        // alert check then fails too.
        ASSERT_NE(b, nullptr) << button;
        QTest::mouseClick(b, Qt::LeftButton);
    }
};

TEST_F(AlertsOnScreenTest, EveryAlertAndSheetFitsAtBothSizes) {
    struct Case {
        const char* name;
        std::function<void()> show;
    } cases[] = {
        {"alert-subscription-empty-field",
         [&] {
             auto event = MyApp::dataManager()->eventsManager()->getEvent("701");
             auto form = push(std::make_shared<MyEventSubscriptionViewController>(*event));
             // Confirming the form with its fields left empty must bring up an alert.
             click(form->view(), "confirmButton");
         }},
        {"alert-ecm-request-empty-field",
         [&] {
             auto form = push(std::make_shared<MyInfoCreditsEcmRequestViewController>());
             click(form->view(), "confirmButton");
         }},
        {"sheet-details-location",
         [&] {
             // Each details case taps one row of section 0; the case name is only what the
             // snapshot is filed under.
             details(701)->tableView()->tapRowAtIndexPath({0, 1});
         }},
        {"sheet-details-link",
         [&] {
             details(701)->tableView()->tapRowAtIndexPath({0, 2});
         }},
        {"sheet-details-contacts",
         [&] {
             details(701)->tableView()->tapRowAtIndexPath({0, 3});
         }},
        {"sheet-details-fad-location",
         [&] {
             details(702)->tableView()->tapRowAtIndexPath({0, 1});
         }},
        {"sheet-details-menu", [&] { click(details(701)->view(), "tabMenuButton"); }},
        {"alert-calendar-error",
         [&] {
             // The calendars cannot be kept: a file stands where their folder goes.
             const auto folder = dir_ / "calendars";
             std::filesystem::remove_all(folder);
             std::filesystem::create_directories(folder.parent_path());
             std::ofstream(folder) << "x";
             // Order matters: the file is written before the menu opens, and pump lets the menu
             // appear before tapAction looks for the agenda action by its localized title.
             click(details(701)->view(), "tabMenuButton");
             pump();
             ASSERT_TRUE(tapAction(ui::loc("strlocEvent_Details_Options_Agenda")));
         }},
        {"alert-mail-unavailable",
         [&] {
             auto opener = platform::current().urlOpener;
             // With no URL opener, mail cannot be handed on. The opener is restored before the
             // ASSERT, so a failed tap does not leave later cases without it.
             platform::current().urlOpener = nullptr;
             details(701)->tableView()->tapRowAtIndexPath({0, 3});
             pump();
             const bool tapped = tapAction(
                 ui::Strings::fill("%@ %@", {ui::loc("strlocEvent_Details_Options_SendEmail"),
                                             "segreteria.corsi-ecm@quorvel-education.example"}));
             platform::current().urlOpener = opener;
             ASSERT_TRUE(tapped);
         }},
        {"alert-contacts-map",
         [&] {
             auto contacts = push(std::make_shared<MyContattiViewController>());
             click(contacts->view(), "mapButton");
         }},
        {"sheet-contacts",
         [&] {
             auto contacts = push(std::make_shared<MyContattiViewController>());
             click(contacts->view(), "contactsButton");
         }},
        {"sheet-filter",
         [&] {
             auto all = MyApp::dataManager()->eventsManager()->getAllEventsAvailable();
             // The city filter is set before the filter screen is built from all available events.
             MyEventFilterManager::instance().setFilter_Cities({"Milano"});
             auto filter = push(std::make_shared<MyEventsListFilterViewController>(all));
             filter->tableView()->tapRowAtIndexPath({3, 0});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case must leave an alert presented. The loop checks it, files a snapshot and closes
        // it.
        c.show();
        pump();
        auto alert = presentedAlert();
        ASSERT_NE(alert, nullptr);
        // Only the calendar case also checks the alert's title.
        if (std::string_view(c.name) == "alert-calendar-error") {
            EXPECT_EQ(alert->alertTitle(), ui::loc("strlocEvent_Details_Calendar_Error"));
        }
        snapshot(c.name);
        // The user closes it with its cancel action.
        const auto& actions = alert->actions();
        // Clicks the first action with Cancel style. An alert without one stays up, and the check
        // below fails.
        for (std::size_t i = 0; i < actions.size(); ++i)
            if (actions[i].style == ui::AlertAction::Style::Cancel) {
                QTest::mouseClick(alert->buttonForAction(i), Qt::LeftButton);
                break;
            }
        pump();
        EXPECT_EQ(presentedAlert(), nullptr);
        // Pops without animation so the next case pushes onto the root.
        nav->popToRootViewControllerAnimated(false);
        pump();
    }
}

TEST_F(AlertsOnScreenTest, TheMailComposerShowsItsFieldsFromTheirStart) {
    MyUserData::saveUserName("Anna");
    MyUserData::saveUserSurName("Verdi");
    MyUserData::saveUserEmail("anna.verdi@example.org");
    auto event = MyApp::dataManager()->eventsManager()->getEvent("701");
    auto form = push(std::make_shared<MyEventSubscriptionViewController>(*event));
    // The same form is used at 390×844 and then 320×568, with the composer opened and cancelled
    // each time.
    for (const QSize size : {QSize(390, 844), QSize(320, 568)}) {
        window.resize(size);
        click(form->view(), "confirmButton");
        pump();
        auto composer = std::dynamic_pointer_cast<ui::MailComposer>(nav->presentedViewController());
        ASSERT_NE(composer, nullptr);
        for (const char* name : {"toField", "subjectField"}) {
            auto* field = composer->view()->findChild<QLineEdit*>(name);
            ASSERT_NE(field, nullptr) << name;
            EXPECT_EQ(field->cursorPosition(), 0) << name << " at " << size.width();
            // The field shows the text's first characters.
            const int room = field->width() - 20;
            ASSERT_GT(field->fontMetrics().horizontalAdvance(field->text()), room)
                << name << " is too short to scroll";
            // The cursor's centre must lie in the field's left quarter; for example, a 300-pixel
            // field needs it below 75.
            EXPECT_LT(field->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x(),
                      field->width() / 4)
                << name;
        }
        // Taken at each of the two sizes under one name.
        snapshot("subscription-mail-long-subject");
        QTest::mouseClick(composer->view()->findChild<QPushButton*>("cancelButton"),
                          Qt::LeftButton);
        pump();
        // A composer left open stops the loop before the next size.
        ASSERT_EQ(nav->presentedViewController(), nullptr);
    }
}

} // namespace
} // namespace screens_test
