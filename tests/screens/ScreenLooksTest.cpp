// What the user sees of the catalogue: the alerts and sheets as the user brings them up, each
// looked at by the layout check (both window sizes; test_ui runs in both languages), the mail
// composer's fields, the focus a click leaves and the look of read-only texts.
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

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <set>

namespace screens_test {
namespace {

// A course title as long as real ones are.
constexpr const char* kLongTitle =
    "Aggiornamenti in cardiologia d'urgenza: diagnosi e terapia delle sindromi coronariche acute";

// Fixture whose stored data gives the alerts and sheets long texts to lay out.
class ScreenLooksTest : public ScreensTest {
protected:
    void SetUp() override {
        storeKinds();
        // A leader with a long surname, a long address and a phone number, for the contacts sheet
        // and the send-mail option.
        storeLeader("37", {{"name", "Chiara"},
                           {"surname", "Bellini-Castelfranchi"},
                           {"email", "segreteria.corsi-ecm@quorvel-education.example"},
                           {"phone", "+390211223344"}});
        // The course JSON is built first so its title can be set to kLongTitle before it is
        // inserted through the events database manager.
        Json course = post(701, kRES, "20240620", "20240621",
                           {{"url-esterno", "https://www.quorvel-education.example/corsi/"
                                            "residenziali/cardiologia-urgenza-2024"},
                            {"location", "Centro congressi e formazione dell'Ospedale Maggiore"}});
        course["post_title"] = kLongTitle;
        MyApp::dbManager()->eventsDBManager()->insertUpdateEvent("701", course);
        // A second course of the other kind, whose location row brings up its own sheet.
        storeEvent(702, kFAD, "20240601", "20241231",
                   {{"url-esterno", "https://fad.quorvel-education.example/corsi/702"}});
    }
    std::shared_ptr<MyEventDetailsViewController> details(int id) {
        auto event = MyApp::dataManager()->eventsManager()->getEvent(std::to_string(id));
        // An unknown id is reported as a failure.
        EXPECT_TRUE(event.has_value());
        return push(std::make_shared<MyEventDetailsViewController>(*event));
    }
    static void click(QWidget* screen, const char* button) {
        // A missing button fails the test. ASSERT in a void helper returns only from the helper,
        // so the click is skipped and the caller goes on.
        auto* b = screen->findChild<QPushButton*>(button);
        ASSERT_NE(b, nullptr) << button;
        QTest::mouseClick(b, Qt::LeftButton);
    }
};

TEST_F(ScreenLooksTest, EveryAlertAndSheetFitsAtBothSizes) {
    // Each case brings up one alert or sheet the way the user would. The loop then checks it,
    // snapshots it under the case name and closes it.
    struct Case {
        const char* name;
        std::function<void()> show;
    } cases[] = {
        {"alert-subscription-empty-field",
         [&] {
             auto event = MyApp::dataManager()->eventsManager()->getEvent("701");
             auto form = push(std::make_shared<MyEventSubscriptionViewController>(*event));
             click(form->view(), "confirmButton");
         }},
        {"alert-ecm-request-empty-field",
         [&] {
             auto form = push(std::make_shared<MyInfoCreditsEcmRequestViewController>());
             click(form->view(), "confirmButton");
         }},
        {"sheet-details-location",
         [&] {
             // The index path picks the row whose sheet the case is named for.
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
             // Whatever is at the folder path is removed, then a plain file is written there so
             // that storing calendars fails.
             std::filesystem::remove_all(folder);
             std::filesystem::create_directories(folder.parent_path());
             std::ofstream(folder) << "x";
             // The agenda option of the menu sheet tries to store the event and brings up the
             // calendar error alert. tapAction tells whether the option was found.
             click(details(701)->view(), "tabMenuButton");
             pump();
             ASSERT_TRUE(tapAction(ui::loc("strlocEvent_Details_Options_Agenda")));
         }},
        {"alert-mail-unavailable",
         [&] {
             auto opener = platform::current().urlOpener;
             // With no URL opener the send-mail option cannot open anything. The opener is
             // restored before the assertion, so a failure does not leave it null for later cases.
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
             // A city filter is set in the shared filter manager before the filter screen opens on
             // all available events.
             MyEventFilterManager::instance().setFilter_Cities({"Milano"});
             auto filter = push(std::make_shared<MyEventsListFilterViewController>(all));
             filter->tableView()->tapRowAtIndexPath({3, 0});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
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
        // Clicks the button of the first Cancel-style action. An alert without one stays up, and
        // the check below fails.
        for (std::size_t i = 0; i < actions.size(); ++i)
            if (actions[i].style == ui::AlertAction::Style::Cancel) {
                QTest::mouseClick(alert->buttonForAction(i), Qt::LeftButton);
                break;
            }
        pump();
        EXPECT_EQ(presentedAlert(), nullptr);
        // Popping to the root lets the next case start from the root screen.
        nav->popToRootViewControllerAnimated(false);
        pump();
    }
}

TEST_F(ScreenLooksTest, TheMailComposerShowsItsFieldsFromTheirStart) {
    MyUserData::saveUserName("Anna");
    MyUserData::saveUserSurName("Verdi");
    MyUserData::saveUserEmail("anna.verdi@example.org");
    auto event = MyApp::dataManager()->eventsManager()->getEvent("701");
    auto form = push(std::make_shared<MyEventSubscriptionViewController>(*event));
    // Each size gets its own confirm and its own composer, which is cancelled before the next
    // size.
    for (const QSize size : {QSize(390, 844), QSize(320, 568)}) {
        window.resize(size);
        click(form->view(), "confirmButton");
        pump();
        auto composer = std::dynamic_pointer_cast<ui::MailComposer>(nav->presentedViewController());
        ASSERT_NE(composer, nullptr);
        for (const char* name : {"toField", "subjectField"}) {
            auto* field = composer->view()->findChild<QLineEdit*>(name);
            ASSERT_NE(field, nullptr) << name;
            // The cursor must sit at the start of the text.
            EXPECT_EQ(field->cursorPosition(), 0) << name << " at " << size.width();
            // The field shows the text's first characters.
            const int room = field->width() - 20;
            ASSERT_GT(field->fontMetrics().horizontalAdvance(field->text()), room)
                << name << " is too short to scroll";
            // The cursor's centre must lie in the first quarter of the field. For a field 300
            // pixels wide, that is left of 75, so the field shows the start of its text.
            EXPECT_LT(field->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x(),
                      field->width() / 4)
                << name;
        }
        snapshot("subscription-mail-long-subject");
        QTest::mouseClick(composer->view()->findChild<QPushButton*>("cancelButton"),
                          Qt::LeftButton);
        pump();
        ASSERT_EQ(nav->presentedViewController(), nullptr);
    }
}

TEST_F(ScreenLooksTest, AClickLeavesNoFocusOnTheBackAndTabButtonsAndTheTabKeyStillReachesThem) {
    auto d = details(701);
    window.activateWindow();
    // The focus checks need an active window, so the test waits up to ten seconds for it.
    QTRY_VERIFY_WITH_TIMEOUT(window.isActiveWindow(), 10000);
    auto* view = d->view();
    auto* rational = view->findChild<QPushButton*>("tabRationalButton");
    auto* menu = view->findChild<QPushButton*>("tabMenuButton");
    auto* back = view->findChild<QPushButton*>("backButton");
    ASSERT_TRUE(rational && menu && back);
    // The focus before the click; clicking a tab button must leave it unchanged.
    QWidget* before = QApplication::focusWidget();
    QTest::mouseClick(rational, Qt::LeftButton);
    pump();
    EXPECT_TRUE(view->findChild<QWidget*>("tabRational")->isVisible()) << "the click was taken";
    EXPECT_NE(QApplication::focusWidget(), rational);
    EXPECT_EQ(QApplication::focusWidget(), before);

    // The keyboard walks through the screen's buttons; Space presses the one it is on.
    std::set<QWidget*> reached;
    // Tabs at most 60 times until both the back and menu buttons have had the focus. The key goes
    // to the focused widget, or to the window when nothing has the focus.
    for (int i = 0; i < 60 && !(reached.count(back) && reached.count(menu)); ++i) {
        QWidget* at = QApplication::focusWidget();
        QTest::keyClick(at ? at : &window, Qt::Key_Tab);
        reached.insert(QApplication::focusWidget());
    }
    EXPECT_TRUE(reached.count(back)) << "the back button";
    EXPECT_TRUE(reached.count(menu)) << "the tab buttons";
    // Tabs on, again at most 60 times, until the rational tab button has the focus.
    for (int i = 0; i < 60 && QApplication::focusWidget() != rational; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // The details tab is chosen by a click that takes no focus, so the rational button still has
    // it, and Space must bring its tab back.
    view->findChild<QPushButton*>("tabDetailsButton")->click();
    ASSERT_EQ(QApplication::focusWidget(), rational);
    QTest::keyClick(rational, Qt::Key_Space);
    pump();
    EXPECT_TRUE(view->findChild<QWidget*>("tabRational")->isVisible());
}

TEST_F(ScreenLooksTest, TheEcmFormsIntroductionIsReadNotTypedInto) {
    for (const QSize size : {QSize(390, 844), QSize(320, 568)}) {
        window.resize(size);
        auto form = push(std::make_shared<MyInfoCreditsEcmRequestViewController>());
        pump();
        QPlainTextEdit* intro = form->introText();
        EXPECT_TRUE(intro->isReadOnly());
        // A scroll range maximum of 0 means the whole text fits without scrolling.
        EXPECT_EQ(intro->verticalScrollBar()->maximum(), 0)
            << "the whole text in sight at " << size.width();
        // What it paints itself: its letters, with no field's background or frame around them.
        QImage image(intro->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        intro->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        int painted = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                painted += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
        // Fewer than half the pixels may be painted: letters, not a filled background.
        EXPECT_LT(painted, image.width() * image.height() / 2) << size.width();
        // The top-right and bottom-right corner pixels must stay transparent, which a frame around
        // the text would cover.
        for (int y : {0, image.height() - 1})
            EXPECT_EQ(qAlpha(image.pixel(image.width() - 1, y)), 0) << "no frame";
        nav->popViewControllerAnimated(false);
        pump();
    }
}

} // namespace
} // namespace screens_test
