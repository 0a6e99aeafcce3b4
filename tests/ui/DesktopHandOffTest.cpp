// What the desktop adapter learns from the desktop's opener program, and what it hands it.
#include "UiTestSupport.h"
#include "support/FakeOpener.h"
#include "ui/DesktopUrlOpener.h"
#include "ui/MailComposer.h"
#include "ui/MailLink.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

using namespace std::chrono_literals;

namespace {

// The fixture routes every reported opening failure into reported.
class DesktopHandOffTest : public ui_test::UiTest {
protected:
    DesktopHandOffTest() {
        platform::UrlOpener::setFailureReporter(
            [this](const std::string& url, const std::string&) { reported.push_back(url); });
    }
    // The reporter is reset, so a later test does not call into a fixture that no longer exists.
    ~DesktopHandOffTest() override { platform::UrlOpener::setFailureReporter({}); }

    // Opens the address and waits for the opener's answer.
    std::optional<bool> answerFor(platform::UrlOpener& opener, const std::string& url) {
        // answer stays empty until the callback fires. If it never does, the EXPECT fails and the
        // empty optional is returned.
        std::optional<bool> answer;
        // The callback holds answer by reference, which is only valid while this function waits.
        opener.open(url, [&answer](bool handedOver) { answer = handedOver; });
        EXPECT_TRUE(qt_test::waitUntil([&] { return answer.has_value(); })) << url;
        return answer;
    }

    std::vector<std::string> reported;
};

TEST_F(DesktopHandOffTest, TheOpenersExitStatusSaysWhetherTheAddressWasTaken) {
    testing_support::FakeOpener desktop;
    ui::DesktopUrlOpener opener(QString::fromStdString(desktop.program()));
    struct Case {
        const char* what;
        int status; // the opener's exit status; -1: no opener program at all
        bool handedOver;
    } cases[] = {
        {"a program took it", 0, true},
        {"no program for the address (xdg-open's 3)", 3, false},
        {"the program failed (xdg-open's 4)", 4, false},
        {"no opener installed", -1, false},
    };
    const std::string url = "https://www.example.org/corsi?anno=2024";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reported.clear();
        // The count before the call lets each case check for exactly one new hand-over.
        const auto before = desktop.opened().size();
        std::optional<bool> answer;
        // Status −1 uses a second opener whose program path does not exist, so nothing reaches the
        // fake and its list is not checked.
        if (c.status < 0) {
            ui::DesktopUrlOpener missing(QString::fromStdString(desktop.program() + "-missing"));
            answer = answerFor(missing, url);
        } else {
            desktop.setExitStatus(c.status);
            answer = answerFor(opener, url);
            // The fake must have received exactly one new address, the URL unchanged.
            ASSERT_EQ(desktop.opened().size(), before + 1);
            EXPECT_EQ(desktop.opened().back(), url);
        }
        // Only exit status 0 answers true; 3 and 4 answer false.
        EXPECT_EQ(answer, c.handedOver);
        // Whoever asked, a failure reaches the one place that tells the user.
        EXPECT_EQ(reported,
                  c.handedOver ? std::vector<std::string>{} : std::vector<std::string>{url});
    }
}

TEST_F(DesktopHandOffTest, AnOpenerThatStaysRunningHasHandedTheAddressOver) {
    // xdg-open may start a browser in the foreground and wait for it.
    testing_support::FakeOpener desktop;
    // The held fake keeps running. With a 50 ms wait, an opener still running after that long
    // counts as having taken the address.
    desktop.setHeld(true);
    ui::DesktopUrlOpener opener(QString::fromStdString(desktop.program()), 50ms);
    EXPECT_EQ(answerFor(opener, "https://www.example.org/"), true);
    // A held opener is no failure, so nothing is reported.
    EXPECT_TRUE(reported.empty());
}

TEST_F(DesktopHandOffTest, AddressesRefusedAtOnceReachNoOpenerAndAreTold) {
    testing_support::FakeOpener desktop;
    ui::DesktopUrlOpener opener(QString::fromStdString(desktop.program()));
    // These are a tel link with no digits, text that is no address, and a bare scheme word.
    for (const char* url : {"tel://centralino", "non un indirizzo", "mailto"}) {
        SCOPED_TRACE(url);
        reported.clear();
        // open without a callback returns false at once and still reports the failure.
        EXPECT_FALSE(opener.open(url));
        EXPECT_EQ(reported, std::vector<std::string>{url});
    }
    // None of the refused addresses reached the program.
    EXPECT_TRUE(desktop.opened().empty());
}

TEST_F(DesktopHandOffTest, AnAddressAskedForOffTheMainThreadIsHandedOverFromIt) {
    testing_support::FakeOpener desktop;
    ui::DesktopUrlOpener opener(QString::fromStdString(desktop.program()));
    std::optional<bool> answer;
    bool answeredOnMain = false;
    std::thread worker([&] {
        opener.open("https://www.example.org/", [&](bool handedOver) {
            // The callback must run on the application's thread, not on the worker that asked.
            answeredOnMain = QThread::currentThread() == QCoreApplication::instance()->thread();
            answer = handedOver;
        });
    });
    // The worker has finished asking, but the answer arrives only once the main loop is pumped.
    worker.join();
    ASSERT_TRUE(qt_test::waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(answer, true);
    EXPECT_TRUE(answeredOnMain);
    // The fake received the address once.
    EXPECT_EQ(desktop.opened(), std::vector<std::string>{"https://www.example.org/"});
}

TEST_F(DesktopHandOffTest, TheRecordingOpenerToldToFailAnswersSo) {
    auto& recording = urlOpener();
    recording.setFailing(true);
    // A failing recording opener returns false and reports through the same reporter as the real
    // one.
    EXPECT_FALSE(recording.open("tel:+390212345678"));
    EXPECT_EQ(reported, std::vector<std::string>{"tel:+390212345678"});
    recording.setFailing(false);
    EXPECT_TRUE(recording.open("tel:+390212345678"));
    // Both attempts are recorded, the failed one included, giving 2.
    EXPECT_EQ(recording.opened().size(), 2u);
}

// By these cases, only to, cc, bcc, subject and body survive. Names match case-insensitively after
// percent-decoding, values stay encoded, and empty fields and the fragment are dropped. An
// upper-case scheme comes back as "mailto". An address that is not a mailto gives nullopt.
TEST(MailLink, OnlyTheFieldsOfAMailPassOn) {
    struct Case {
        const char* address;
        const char* passed; // nullptr: not a mail address
    } cases[] = {
        {"mailto:a@example.org?attach=/etc/passwd", "mailto:a@example.org"},
        {"mailto:a@example.org?subject=Ciao&attach=%2Fetc%2Fpasswd&body=x",
         "mailto:a@example.org?subject=Ciao&body=x"},
        {"MAILTO:a@example.org?Attachment=~/.ssh/id_rsa", "mailto:a@example.org"},
        // A field's name counts as the mail program decodes it.
        {"mailto:a@example.org?%61ttach=/etc/passwd&%73ubject=ok",
         "mailto:a@example.org?%73ubject=ok"},
        {"mailto:?to=a@example.org&cc=b@example.org&bcc=c@example.org&subject=s&body=b",
         "mailto:?to=a@example.org&cc=b@example.org&bcc=c@example.org&subject=s&body=b"},
        {"mailto:a@example.org?CC=b@example.org&Subject=S",
         "mailto:a@example.org?CC=b@example.org&Subject=S"},
        {"mailto:a@example.org?from=capo@example.org&x-mailer=y&in-reply-to=%3Cid%3E",
         "mailto:a@example.org"},
        {"mailto:a@example.org#attach=/etc/passwd", "mailto:a@example.org"},
        {"mailto:a@example.org?&&subject=s&", "mailto:a@example.org?subject=s"},
        // A "?" inside a value starts no field.
        {"mailto:a@example.org?attach=/etc/passwd?subject=x", "mailto:a@example.org"},
        {"mailto:a@example.org?subjectx=1&bodyy=2&attach", "mailto:a@example.org"},
        {"mailto:a@example.org", "mailto:a@example.org"},
        {"mailto:a@example.org,b@example.org?body=100%25",
         "mailto:a@example.org,b@example.org?body=100%25"},
        {"https://example.org/?attach=x", nullptr},
        {"mail:a@example.org", nullptr},
    };
    for (const auto& c : cases) {
        // value_or lets a missing result print as "(none)" beside the case's address.
        const auto passed = ui::mailtoWithMailFieldsOnly(c.address);
        if (c.passed)
            EXPECT_EQ(passed.value_or("(none)"), c.passed) << c.address;
        else
            EXPECT_FALSE(passed) << c.address;
    }
}

TEST(MailLink, TheDesktopGetsMailAddressesWithTheMailsFieldsOnly) {
    // desktopAddress applies the same field filter to mailto addresses.
    EXPECT_EQ(ui::DesktopUrlOpener::desktopAddress(
                  "mailto:a@example.org?attach=/etc/passwd&subject=Iscrizione%20BLS"),
              "mailto:a@example.org?subject=Iscrizione%20BLS");
    // The composer's mails pass as they are.
    const std::string mail = ui::MailComposer::mailtoUrl(
        "segreteria@example.org", "Richiesta: corso BLS", "Buongiorno,\nvorrei iscrivermi.");
    // A mailto built by MailComposer passes through desktopAddress unchanged.
    EXPECT_EQ(ui::DesktopUrlOpener::desktopAddress(mail), mail);
}

} // namespace
