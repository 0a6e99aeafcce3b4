// A hand-off the desktop does not take is told in an alert naming what could not be opened, and
// the mail composer keeps what the user wrote until a mail program has the mail. The desktop's
// opener is a fake program; clicks and keys go through the window.
#include "screens/HandOffAlerts.h"

#include "../ui/RealInput.h"
#include "ScreensTestSupport.h"
#include "screens/MyContattiViewController.h"
#include "support/FakeOpener.h"
#include "ui/DesktopUrlOpener.h"
#include "ui/MailComposer.h"
#include "ui/Strings.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using screens_test::ScreensTest;

// Swaps the platform's URL opener for a desktop opener that runs the fake program, so hand-offs
// run as they would on a desktop and refusals come back as alerts.
class HandOffAlertsTest : public ScreensTest {
protected:
    // Keeps the previous opener so the destructor can restore it, and later tests are not left
    // with this fixture's desktop opener.
    HandOffAlertsTest() {
        recording_ = platform::current().urlOpener;
        platform::current().urlOpener =
            std::make_shared<ui::DesktopUrlOpener>(QString::fromStdString(desktop.program()));
    }
    ~HandOffAlertsTest() override { platform::current().urlOpener = recording_; }

    // The screen presented over everything else, if any.
    std::shared_ptr<ui::ViewController> topmost() const {
        std::shared_ptr<ui::ViewController> top;
        // Walks the chain of presented screens from the navigation controller to its last link;
        // the result is null when nothing is presented.
        for (auto p = nav->presentedViewController(); p; p = p->presentedViewController())
            top = p;
        return top;
    }
    std::shared_ptr<ui::AlertController> alertOnTop() const {
        return std::dynamic_pointer_cast<ui::AlertController>(topmost());
    }
    // Waits for the opener's answer to bring an alert.
    std::shared_ptr<ui::AlertController> waitForAlert() {
        // The opener's answer arrives later, so events are pumped until an alert is on top. On
        // timeout a failure is recorded, and the null alert is left to the caller's ASSERT.
        EXPECT_TRUE(qt_test::waitUntil([&] {
            pump();
            return alertOnTop() != nullptr;
        }));
        return alertOnTop();
    }
    // Clicks the first action whose title equals the text exactly, using real input. A title that
    // differs in any character fails the test rather than clicking another action.
    void clickAction(const ui::AlertController& alert, const QString& title) {
        const auto& actions = alert.actions();
        for (std::size_t i = 0; i < actions.size(); ++i)
            if (actions[i].title == title) {
                real_input::click(alert.buttonForAction(i));
                pump();
                return;
            }
        ADD_FAILURE() << "no action " << title.toStdString();
    }
    // An alert with no title reads as an empty string.
    QString titleOf(const ui::AlertController& alert) const {
        return alert.alertTitle().value_or(QString());
    }

    // The fake program that the desktop opener runs. In these tests it refuses hand-offs until the
    // mail test calls setExitStatus(0).
    testing_support::FakeOpener desktop{3};
    std::shared_ptr<platform::UrlOpener> recording_;
};

TEST_F(HandOffAlertsTest, TheComposerKeepsItsTextUntilAMailProgramHasTheMail) {
    auto contacts = push(std::make_shared<MyContattiViewController>());
    ASSERT_TRUE(real_input::activate(&window));
    real_input::click(contacts->view()->findChild<QPushButton*>("contactsButton"));
    pump();
    auto sheet = alertOnTop();
    ASSERT_NE(sheet, nullptr);
    clickAction(*sheet,
                ui::loc("strlocInfo_Contatti_Email") + " segreteria@quorvel-education.example");
    auto composer = std::dynamic_pointer_cast<ui::MailComposer>(topmost());
    ASSERT_NE(composer, nullptr);
    real_input::click(composer->view()->findChild<QLineEdit*>("subjectField"));
    real_input::type("Iscrizione");
    real_input::click(composer->view()->findChild<QPlainTextEdit*>("bodyField"));
    real_input::type("Vorrei iscrivermi al corso BLS.");
    auto* send = composer->view()->findChild<QPushButton*>("sendButton");

    // No mail program: the user is told, and the mail is still there to send again.
    real_input::click(send);
    // On refusal the opener has run once with a mailto URL whose subject and body are
    // percent-encoded. For example, each space in the body becomes %20. The alert names the
    // address.
    auto alert = waitForAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(titleOf(*alert),
              ui::locFormat("strlocHandOff_Mail", {"segreteria@quorvel-education.example"}));
    ASSERT_EQ(desktop.opened().size(), 1u);
    EXPECT_EQ(desktop.opened()[0], "mailto:segreteria@quorvel-education.example?subject="
                                   "Iscrizione&body=Vorrei%20iscrivermi%20al%20corso%20BLS.");
    snapshot("hand-off-mail-refused");
    // Dismissing the alert returns to the composer, with the subject, the body and an enabled Send
    // button as they were.
    real_input::click(alert->actionButtons().front());
    pump();
    ASSERT_EQ(topmost(), composer) << "the composer stays";
    EXPECT_EQ(composer->subject(), "Iscrizione");
    EXPECT_EQ(composer->body(), "Vorrei iscrivermi al corso BLS.");
    EXPECT_TRUE(send->isEnabled());

    // A mail program takes it: the composer goes.
    desktop.setExitStatus(0);
    real_input::click(send);
    // Once the program succeeds, the composer dismisses itself. The opener has then run a second
    // time, and no alert follows.
    EXPECT_TRUE(qt_test::waitUntil([&] {
        pump();
        return nav->presentedViewController() == nullptr;
    }));
    EXPECT_EQ(desktop.opened().size(), 2u);
    EXPECT_EQ(alertOnTop(), nullptr);
}

// Each case asks through the contacts screen and expects an alert titled by what could not be
// opened. The handed flag says whether the fake opener should run for that case.
TEST_F(HandOffAlertsTest, EveryHandOffTheDesktopRefusesIsToldNamingWhatItWas) {
    storeConstant("INFO_CONTATTI_WEBSITE", "www.provider.example");
    auto contacts = push(std::make_shared<MyContattiViewController>());
    ASSERT_TRUE(real_input::activate(&window));
    const QString call = ui::loc("strlocInfo_Contatti_Call") + " +390287364400";
    const QString site = ui::loc("strlocInfo_Contatti_Open") + " www.provider.example";
    struct Case {
        const char* what;
        std::function<void()> ask;
        QString told;
        bool handed = true; // reaches the desktop's opener (else refused before it)
    } cases[] = {
        {"a call",
         [&] {
             real_input::click(contacts->view()->findChild<QPushButton*>("contactsButton"));
             pump();
             clickAction(*alertOnTop(), call);
         },
         ui::locFormat("strlocCall_NotAvailable", {"+390287364400"})},
        {"a web site",
         [&] {
             real_input::click(contacts->view()->findChild<QPushButton*>("contactsButton"));
             pump();
             clickAction(*alertOnTop(), site);
         },
         ui::locFormat("strlocHandOff_Page", {"www.provider.example"})},
        // No host: refused before the desktop, and told by the value as the catalogue holds it,
        // not by the URL made of it.
        {"a web site that is no host",
         [&] {
             // Sets the website to a value that is no host for this case only, and restores it
             // right after the click so later cases see the usual site.
             storeConstant("INFO_CONTATTI_WEBSITE", "--version");
             real_input::click(contacts->view()->findChild<QPushButton*>("contactsButton"));
             pump();
             clickAction(*alertOnTop(), ui::loc("strlocInfo_Contatti_Open") + " --version");
             storeConstant("INFO_CONTATTI_WEBSITE", "www.provider.example");
         },
         ui::locFormat("strlocHandOff_Page", {"--version"}), false},
        {"the maps",
         [&] {
             real_input::click(contacts->view()->findChild<QPushButton*>("mapButton"));
             pump();
             clickAction(*alertOnTop(), ui::loc("strlocConfirm"));
         },
         ui::locFormat("strlocHandOff_Map", {"Via Giuseppe Verdi 14, 20121 Milano"})},
        {"a social page",
         [&] {
             real_input::click(contacts->view()->findChild<QToolButton*>("btnFacebook"));
             pump();
         },
         ui::locFormat("strlocHandOff_Page", {"https://www.facebook.com/QuorvelEducation"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Counting from the opener's current tally keeps each case's check independent of the runs
        // made by the cases before it.
        const auto before = desktop.opened().size();
        c.ask();
        auto alert = waitForAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(desktop.opened().size(), before + (c.handed ? 1 : 0))
            << "handed to the desktop's opener";
        EXPECT_EQ(titleOf(*alert), c.told);
        real_input::click(alert->actionButtons().front());
        pump();
        // After dismissing the alert nothing is presented, so the next case starts from the bare
        // contacts screen.
        EXPECT_EQ(topmost(), nullptr);
    }
}

// Checks only the title text, with no window involved. Each URL form picks a message key and the
// part it names. A tel URL keeps its spaces, a phone-context is dropped, an OpenStreetMap search
// names its decoded query, and a file names only its last path part.
TEST(HandOffAlertTexts, NameWhatCouldNotBeOpened) {
    // Loads the Italian strings, so that loc and locFormat build the texts the titles are compared
    // with.
    ui::Strings::shared().load("it");
    testing_support::TestPlatform platform;
    struct Case {
        const char* url;
        const char* key;
        const char* named;
    } cases[] = {
        {"tel://+39 02 8736 4400", "strlocCall_NotAvailable", "+39 02 8736 4400"},
        {"tel:0212345678;phone-context=+39", "strlocCall_NotAvailable", "0212345678"},
        {"mailto:a@example.org?subject=Ciao", "strlocHandOff_Mail", "a@example.org"},
        {"https://www.openstreetmap.org/search?query=Via%20Roma%201#map=17/45/9",
         "strlocHandOff_Map", "Via Roma 1"},
        {"https://www.example.org/corso%20BLS", "strlocHandOff_Page",
         "https://www.example.org/corso BLS"},
        {"file:///home/u/.cache/ecm/calendar/42.ics", "strlocHandOff_File", "42.ics"},
        {"webcal://example.org/x", "strlocHandOff_Address", "webcal://example.org/x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hand_off_alerts::title(c.url), ui::locFormat(c.key, {c.named})) << c.url;
    // A mailto with no address has nothing to name, so it falls back to the plain mail-unavailable
    // text.
    EXPECT_EQ(hand_off_alerts::title("mailto:?subject=x"), ui::loc("strlocMail_NotAvailable"));
    // A page the user knows by another text is told by that text.
    EXPECT_EQ(hand_off_alerts::title("http://--version", "--version"),
              ui::locFormat("strlocHandOff_Page", {"--version"}));
    EXPECT_EQ(hand_off_alerts::title("http://a%20b", "http://a%20b"),
              ui::locFormat("strlocHandOff_Page", {"http://a b"}));
}

} // namespace
