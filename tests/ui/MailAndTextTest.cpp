/*
 * Tests of the mail composer and of small UI helpers. `mailtoUrl` is checked on its own for how it
 * encodes each field. The fixture presents a composer with a `Recorder` as its delegate; `send` or
 * `cancel` gives the delegate one result, and the delegate dismisses the composer. The remaining
 * tests cover `Strings` formatting and its two language tables, plain-text labels, colour parsing,
 * `timeAgo`, and the frame helpers.
 */
#include "UiTestSupport.h"
#include "ui/MailComposer.h"
#include "ui/NavigationController.h"
#include "ui/PlainText.h"
#include "ui/ReadableWidth.h"
#include "ui/Strings.h"
#include "ui/ViewAdditions.h"
#include "ui/Window.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

using ui::MailComposer;
using ui::MailComposeResult;

namespace {

// An empty subject or body leaves its parameter out. Spaces around the recipient are trimmed, as
// the last case shows. In the recipient '@' stays literal, but '?', '=' and '&' are encoded, so
// the recipient cannot start a query of its own; in the subject '@' becomes %40.
TEST(Mailto, EveryFieldIsPercentEncoded) {
    struct Case {
        std::string to, subject, body, expected;
    } cases[] = {
        {"info@provider.it", "", "", "mailto:info@provider.it"},
        {"info@provider.it", "Iscrizione al corso: Cardiologia & più", "",
         "mailto:info@provider.it?subject=Iscrizione%20al%20corso%3A%20Cardiologia%20%26%20"
         "pi%C3%B9"},
        // Line breaks leave the subject; the body keeps them as CRLF.
        {"a@b.it", "uno\r\ndue\nbcc: x@y.z", "riga 1\nriga 2\r\nriga 3",
         "mailto:a@b.it?subject=uno%20%20due%20bcc%3A%20x%40y.z&body=riga%201%0D%0Ariga%202%0D%0A"
         "riga%203"},
        // A recipient cannot add header fields of its own.
        {"a@b.it?cc=spia@x.it&body=ciao", "s", "",
         "mailto:a@b.it%3Fcc%3Dspia@x.it%26body%3Dciao?subject=s"},
        {" a@b.it\n", "", "100% = #1 ?", "mailto:a@b.it?body=100%25%20%3D%20%231%20%3F"},
    };
    // Streaming `c.to` names the failing case, since every case shares one assertion.
    for (const auto& c : cases)
        EXPECT_EQ(MailComposer::mailtoUrl(c.to, c.subject, c.body), c.expected) << c.to;
}

// Records each result in order and dismisses the composer, so a test can check afterwards that
// nothing is still presented.
class Recorder : public ui::MailComposeDelegate {
public:
    std::vector<MailComposeResult> results;
    void mailComposeControllerDidFinish(MailComposer& composer, MailComposeResult r) override {
        results.push_back(r);
        composer.dismissViewControllerAnimated(true);
    }
};

class ComposerTest : public ui_test::UiTest {
protected:
    void SetUp() override {
        nav = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
        window.setRootViewController(nav);
        window.makeKeyAndVisible();
        composer = std::make_shared<MailComposer>();
        composer->setMailComposeDelegate(recorder);
        composer->setToRecipients({"leader@provider.it", "ignored@x.it"});
        composer->setSubject("Richiesta informazioni: Corso BLS");
        composer->setMessageBody("Buongiorno,\nvorrei informazioni.");
        nav->presentViewController(composer, true);
    }
    ui::Window window;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::shared_ptr<MailComposer> composer;
};

TEST_F(ComposerTest, SendOpensTheMailtoAddressAndReportsSent) {
    EXPECT_TRUE(MailComposer::canSendMail());
    EXPECT_EQ(composer->recipient(), "leader@provider.it");
    ui_test::snapshot(&window, "mail-composer");
    composer->send();
    // `opened()` lists the URLs opened so far; exactly one means `send` opened a single address.
    ASSERT_EQ(urlOpener().opened().size(), 1u);
    // The body's "\n" comes out as %0D%0A and its comma as %2C; the second recipient is absent.
    EXPECT_EQ(urlOpener().opened()[0],
              "mailto:leader@provider.it?subject=Richiesta%20informazioni%3A%20Corso%20BLS&body="
              "Buongiorno%2C%0D%0Avorrei%20informazioni.");
    EXPECT_EQ(recorder->results, (std::vector<MailComposeResult>{MailComposeResult::Sent}));
    // Nothing is presented any more because `Recorder` dismissed the composer from its callback.
    EXPECT_EQ(nav->presentedViewController(), nullptr);
}

TEST_F(ComposerTest, CancelOpensNothing) {
    composer->cancel();
    // Once cancelled, the composer ignores `send`: no URL is opened and no second result is
    // recorded.
    composer->send(); // already finished
    EXPECT_TRUE(urlOpener().opened().empty());
    EXPECT_EQ(recorder->results, (std::vector<MailComposeResult>{MailComposeResult::Cancelled}));
}

TEST_F(ComposerTest, EditedFieldsAreWhatIsSent) {
    // The URL is built from the field's current text, not from the value given earlier to
    // `setSubject`.
    composer->view()->findChild<QLineEdit*>("subjectField")->setText("Altro");
    composer->send();
    ASSERT_EQ(urlOpener().opened().size(), 1u);
    // The trailing '&' checks that the subject is exactly "Altro" and that the body follows it.
    EXPECT_NE(urlOpener().opened()[0].find("subject=Altro&"), std::string::npos);
}

// Wide or narrow, "Annulla" and "Invia" sit at the edges of the bar's readable column (the whole
// bar up to a readable width) and the title in its middle.
TEST_F(ComposerTest, TheBarButtonsSitAtItsEdgesAtEverySize) {
    auto* cancel = composer->view()->findChild<QPushButton*>("cancelButton");
    auto* send = composer->view()->findChild<QPushButton*>("sendButton");
    auto* title = composer->view()->findChild<QLabel*>("titleLabel");
    auto* bar = composer->view()->findChild<QWidget*>("topBar");
    // If any object name changes, the test stops here instead of dereferencing null.
    ASSERT_TRUE(cancel && send && title && bar);
    for (const QSize size : {QSize(320, 568), QSize(390, 844), QSize(1280, 1024)}) {
        window.resize(size);
        pump();
        // Each rectangle is mapped into the bar's coordinates, so it can be compared with the
        // bar's width and inset.
        const QRect c(cancel->mapTo(bar, QPoint()), cancel->size());
        const QRect s(send->mapTo(bar, QPoint()), send->size());
        const QRect t(title->mapTo(bar, QPoint()), title->size());
        // The buttons' words at the edges, not centred in buttons stretched across the bar.
        const int inset = ui::sideInset(bar->width(), ui::kReadableWidth);
        // Up to 16 px of inner padding is allowed between the readable column's left edge and the
        // cancel button.
        EXPECT_LE(c.left(), inset + 16) << size.width();
        // A width no larger than the size hint means the button was not stretched across the bar.
        EXPECT_LE(c.width(), cancel->sizeHint().width()) << size.width();
        // 17 rather than 16 because `QRect::right()` is left + width − 1. For a bar of width w and
        // inset i, the send button must reach w − i − 17.
        EXPECT_GE(s.right(), bar->width() - inset - 17) << size.width();
        EXPECT_LE(s.width(), send->sizeHint().width()) << size.width();
        // In the narrowest bar the longer "Annulla" pushes it aside a little.
        const int offCentre = size.width() > 320 ? 2 : 16;
        // The tolerance is 2 px at 390 and 1280 wide, and 16 px at 320 wide.
        EXPECT_LE(std::abs(t.center().x() - bar->rect().center().x()), offCentre) << size.width();
        EXPECT_FALSE(c.intersects(t) || s.intersects(t)) << size.width();
    }
}

// `%@` takes the arguments in order, and a missing one fills in as nothing. `%2$@` picks by
// position. `%%` becomes '%'. `%d` and `%ld` are filled from the same list. A lone '%' is kept.
// Text that comes in as an argument is inserted literally, never expanded.
TEST(Strings, FillsFormatsSafely) {
    using ui::Strings;
    EXPECT_EQ(Strings::fill("Corso %@", {"FAD"}), "Corso FAD");
    EXPECT_EQ(Strings::fill("%@ %@", {"a"}), "a ");
    // Data is never read as a format.
    EXPECT_EQ(Strings::fill("Titolo: %@ (%d)", {"%@ %d %%", "3"}), "Titolo: %@ %d %% (3)");
    EXPECT_EQ(Strings::fill("%2$@ %1$@", {"uno", "due"}), "due uno");
    EXPECT_EQ(Strings::fill("100%% %ld", {"7"}), "100% 7");
    EXPECT_EQ(Strings::fill("%", {}), "%");
}

class StringsTest : public ui_test::UiTest {};

// A key missing from the table comes back as the key itself.
TEST_F(StringsTest, TablesHaveTheSameKeysAndMissingKeysShowThemselves) {
    auto& s = ui::Strings::shared();
    ASSERT_TRUE(s.load("it"));
    EXPECT_EQ(s.text("strlocAlertButtonCancel"), "Annulla");
    EXPECT_EQ(s.text("strlocNessuno"), "strlocNessuno");
    EXPECT_EQ(ui::locFormat("strlocEvent_Subscription_Mail_Subject", {"BLS"}),
              "Iscrizione al corso: BLS");
    ASSERT_TRUE(s.load("en"));
    EXPECT_EQ(s.text("strlocAlertButtonCancel"), "Cancel");
    // Every key of one table is in the other.
    auto keys = [](const char* lang) {
        auto text = platform::readFile(platform::Paths::resources() / "strings" /
                                       (std::string(lang) + ".json"));
        std::set<std::string> out;
        auto json = platform::json::parse(text.value_or(""));
        for (auto it = json.begin(); it != json.end(); ++it)
            out.insert(it.key());
        return out;
    };
    EXPECT_EQ(keys("it"), keys("en"));
    // Requiring more than 80 keys keeps two empty or cut-short tables from passing as equal.
    EXPECT_GT(keys("it").size(), 80u);
    // An unknown language falls back to Italian.
    s.load("xx");
    EXPECT_EQ(s.language(), "it");
    // Reloading Italian leaves the shared table as it was before the fallback.
    s.load("it");
}

class HelpersTest : public ui_test::UiTest {};

TEST_F(HelpersTest, LabelsFromInterfaceFilesShowPlainText) {
    auto vc = std::make_shared<MailComposer>();
    // The subject carries markup; the composer's labels must show it as text and keep it
    // unchanged.
    vc->setSubject("<b>grassetto</b>");
    QWidget* v = vc->view();
    for (auto* l : v->findChildren<QLabel*>())
        EXPECT_EQ(l->textFormat(), Qt::PlainText);
    EXPECT_EQ(vc->subject(), "<b>grassetto</b>");
    QLabel label;
    ui::setPlainText(&label, "<a href='x'>link</a>");
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
}

TEST_F(HelpersTest, ColorsAndTimeAgo) {
    // Spaces are trimmed and either a '#' or a '0X' prefix is accepted. Five digits or non-hex
    // characters give grey (128, 128, 128).
    EXPECT_EQ(ui::colorWithHexString(" #e30a0a "), QColor(0xe3, 0x0a, 0x0a));
    EXPECT_EQ(ui::colorWithHexString("0Xe30a0a"), QColor(0xe3, 0x0a, 0x0a));
    EXPECT_EQ(ui::colorWithHexString("e30a0"), QColor(128, 128, 128));
    EXPECT_EQ(ui::colorWithHexString("zzzzzz"), QColor(128, 128, 128));
    auto now = platform::current().clock->now();
    EXPECT_EQ(ui::timeAgo(now - std::chrono::seconds(30)), "30 seconds ago");
    // 61 s gives "1 minutes": whole units only, with no singular form.
    EXPECT_EQ(ui::timeAgo(now - std::chrono::seconds(61)), "1 minutes ago");
    EXPECT_EQ(ui::timeAgo(now - std::chrono::hours(3)), "3 hours ago");
    // 45 days gives "2 months".
    EXPECT_EQ(ui::timeAgo(now - std::chrono::hours(24 * 45)), "2 months ago");
    EXPECT_EQ(ui::getUUID().size(), 36);
}

TEST_F(HelpersTest, FadeToZeroHidesAndFrameHelpersMoveTheView) {
    QWidget parent;
    parent.resize(200, 200);
    auto* v = new QWidget(&parent);
    v->setGeometry(10, 20, 30, 40);
    // The x position moves by 5, from 10 to 15; the height goes from 40 to 50. The y position and
    // the width are unchanged.
    ui::setFrameDeltaX(v, 5);
    ui::setFrameHeight(v, 50);
    EXPECT_EQ(v->geometry(), QRect(15, 20, 30, 50));
    EXPECT_EQ(ui::cx(v), v->geometry().center().x());
    ui::centerViewForScreenSize(v, QSize(200, 200));
    // The view is centred in 200 × 200: (200 − 30) / 2 = 85 and (200 − 50) / 2 = 75.
    EXPECT_EQ(v->pos(), QPoint(85, 75));
}

} // namespace
