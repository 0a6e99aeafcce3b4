// What is presented over a screen has the keyboard and the screen reader to itself: an alert
// over the ECM credits form, a sheet, the composer and the progress overlay, as a screen reader
// reads them through Qt's accessibility interfaces and as the keyboard reaches them.
#include "../ui/RealInput.h"
#include "ScreensTestSupport.h"
#include "screens/MyInfoCreditsEcmRequestViewController.h"
#include "ui/MailComposer.h"
#include "ui/ProgressOverlay.h"
#include "ui/Strings.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace screens_test {
namespace {

// Fixture over the shared screens fixture that turns on real keyboard and mouse input for its
// window.
class PresentedScreensTest : public ScreensTest {
protected:
    // Real input must be active on the window before any test clicks or types. If it cannot be
    // turned on, the test stops before its body.
    void SetUp() override { ASSERT_TRUE(real_input::activate(&window)); }
    // The interface a screen reader gets for a widget through Qt accessibility.
    static QAccessibleInterface* readerView(QWidget* w) {
        return QAccessible::queryAccessibleInterface(w);
    }
    // Whether a screen reader finds the widget on screen.
    static bool showing(QWidget* w) {
        QAccessibleInterface* iface = readerView(w);
        // A null interface counts as not showing, so a widget that findChild did not find reads as
        // hidden rather than being dereferenced.
        return iface && !iface->state().invisible;
    }
    // Pixels of two pictures of one size that differ in any channel by more than a little.
    static long differingPixels(const QImage& a, const QImage& b) {
        // Pictures of different sizes count every pixel of a as differing. For example, a 320 by
        // 568 picture gives 181760, which fails any fewer-than-a-row check.
        if (a.size() != b.size()) return static_cast<long>(a.width()) * a.height();
        // Both pictures are converted to 32-bit RGB, so only red, green and blue are compared,
        // whatever the formats were.
        const QImage x = a.convertToFormat(QImage::Format_RGB32);
        const QImage y = b.convertToFormat(QImage::Format_RGB32);
        long n = 0;
        for (int r = 0; r < x.height(); ++r)
            for (int c = 0; c < x.width(); ++c) {
                const QRgb p = x.pixel(c, r), q = y.pixel(c, r);
                // A pixel differs when any channel is off by more than 8. Red 100 against 109
                // counts; 100 against 108 does not.
                if (std::abs(qRed(p) - qRed(q)) > 8 || std::abs(qGreen(p) - qGreen(q)) > 8 ||
                    std::abs(qBlue(p) - qBlue(q)) > 8)
                    ++n;
            }
        return n;
    }
    // Whether the widget is inside the view (or is it).
    static bool inside(QWidget* w, QWidget* view) {
        // Either pointer null gives false. The equality test is needed because isAncestorOf does
        // not count the view itself.
        return w && view && (w == view || view->isAncestorOf(w));
    }
};

TEST_F(PresentedScreensTest, AnAlertOverTheFormIsReadAsAnAlertAndTheFormIsOutOfReach) {
    auto form = push(std::make_shared<MyInfoCreditsEcmRequestViewController>());
    auto* name = form->view()->findChild<QLineEdit*>("inputName");
    ASSERT_TRUE(name);
    real_input::click(name);
    ASSERT_EQ(real_input::focused(), name);
    EXPECT_TRUE(showing(name));

    // Tab to the button, Space asks.
    auto* confirm = form->view()->findChild<QPushButton*>("confirmButton");
    // Tabs at most 20 times. If the button is never reached, the assertion after the loop fails
    // instead of the loop running on.
    for (int i = 0; i < 20 && real_input::focused() != confirm; ++i)
        real_input::press(Qt::Key_Tab);
    ASSERT_EQ(real_input::focused(), confirm);
    // Space presses confirm with the fields empty, which brings up the form's error alert.
    real_input::press(Qt::Key_Space);
    auto alert = presentedAlert();
    ASSERT_TRUE(alert);
    // The localized error text the alert must carry as its accessible name.
    const QString message = ui::loc("strlocInfo_CreditsECMRequest_Error");

    // The alert: an alert, named by its message.
    QAccessibleInterface* dialog = readerView(alert->view());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->role(), QAccessible::AlertMessage);
    EXPECT_EQ(dialog->text(QAccessible::Name), message);
    EXPECT_TRUE(showing(alert->view()));
    // Its button holds the focus; the form's fields are neither shown nor reached by Tab.
    EXPECT_TRUE(inside(real_input::focused(), alert->view()));
    // The focus starts on the alert's first action button.
    EXPECT_EQ(real_input::focused(), alert->actionButtons().front());
    // Each named field must read as hidden while the alert is up; a field missing from the view
    // also reads as hidden here.
    for (const char* field : {"inputName", "inputSurname", "inputCF"})
        EXPECT_FALSE(showing(form->view()->findChild<QLineEdit*>(field))) << field;
    EXPECT_FALSE(showing(form->view()));
    // Six presses, alternating Shift+Backtab on even i and Tab on odd i. The focus must stay
    // inside the alert after each one, so neither direction escapes it.
    for (int i = 0; i < 6; ++i) {
        real_input::press(i % 2 ? Qt::Key_Tab : Qt::Key_Backtab,
                          i % 2 ? Qt::NoModifier : Qt::ShiftModifier);
        EXPECT_TRUE(inside(real_input::focused(), alert->view())) << i;
    }
    // Typed text goes to the alert, not to the name field that had focus before it.
    real_input::type("abc");
    EXPECT_EQ(name->text(), "");

    // Escape closes it: the form is back, with the focus where it was.
    real_input::press(Qt::Key_Escape);
    // Escape dismisses the alert; pump lets the dismissal finish before the checks.
    pump();
    EXPECT_EQ(presentedAlert(), nullptr);
    // The focus goes back to the confirm button that brought the alert up.
    EXPECT_EQ(real_input::focused(), confirm);
    EXPECT_TRUE(showing(name));
    EXPECT_EQ(name->text(), "");
}

TEST_F(PresentedScreensTest, ASheetIsADialogWhoseArrowsStayInIt) {
    auto sheet = ui::AlertController::alertControllerWithTitle(
        std::nullopt, std::nullopt, ui::AlertController::Style::ActionSheet);
    std::vector<std::string> ran;
    sheet->addAction({"Annulla", ui::AlertAction::Style::Cancel, [&] { ran.push_back("cancel"); }});
    sheet->addAction({"Chiama", ui::AlertAction::Style::Default, [&] { ran.push_back("call"); }});
    sheet->addAction({"Scrivi", ui::AlertAction::Style::Default, [&] { ran.push_back("mail"); }});
    // The sheet is presented with animation, so pump runs before the sheet is looked at.
    nav->presentViewController(sheet, true);
    pump();
    QAccessibleInterface* dialog = readerView(sheet->view());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->role(), QAccessible::Dialog);
    EXPECT_FALSE(showing(nav->view()));
    const auto buttons = sheet->actionButtons();
    ASSERT_EQ(buttons.size(), 3u);
    // The focus starts on the first action added, the cancel one here.
    EXPECT_EQ(real_input::focused(), buttons[0]);
    real_input::press(Qt::Key_Down);
    EXPECT_EQ(real_input::focused(), buttons[1]);
    real_input::press(Qt::Key_Down);
    // From the second button, two Downs pass the last button and wrap to the first. The next Up
    // wraps from the first back to the last.
    real_input::press(Qt::Key_Down);
    EXPECT_EQ(real_input::focused(), buttons[0]) << "round and round";
    real_input::press(Qt::Key_Up);
    EXPECT_EQ(real_input::focused(), buttons[2]);
    // Escape presses the cancel action.
    real_input::press(Qt::Key_Escape);
    pump();
    // Escape ran the cancel action once and nothing else.
    EXPECT_EQ(ran, (std::vector<std::string>{"cancel"}));
    EXPECT_TRUE(showing(nav->view()));
}

TEST_F(PresentedScreensTest, ReturnPressesTheAlertsPreferredOrOnlyActionAndEscapeItsCancel) {
    // Each case gives the styles of the alert's actions, an optional preferred index, and the
    // action indexes Return and Escape should run. In "preferred confirm", Return runs 1 and
    // Escape runs the cancel at 0. In "two without cancel", Escape runs nothing and the alert
    // stays up.
    struct Case {
        const char* name;
        std::vector<ui::AlertAction::Style> styles;
        std::optional<std::size_t> preferred;
        std::optional<std::size_t> byReturn, byEscape; // action indexes; none: stays up
    } cases[] = {
        {"only action", {ui::AlertAction::Style::Default}, std::nullopt, 0, 0},
        {"cancel and confirm",
         {ui::AlertAction::Style::Cancel, ui::AlertAction::Style::Default},
         std::nullopt,
         0,
         0},
        {"preferred confirm",
         {ui::AlertAction::Style::Cancel, ui::AlertAction::Style::Default},
         1,
         1,
         0},
        {"two without cancel",
         {ui::AlertAction::Style::Default, ui::AlertAction::Style::Destructive},
         std::nullopt,
         0,
         std::nullopt},
    };
    for (const auto& c : cases) {
        for (Qt::Key k : {Qt::Key_Return, Qt::Key_Escape}) {
            // The case name and key go into every failure message from this pass.
            SCOPED_TRACE(std::string(c.name) + (k == Qt::Key_Return ? " Return" : " Escape"));
            std::optional<std::size_t> ran;
            auto alert = ui::AlertController::alertControllerWithTitle(
                QString("Titolo"), QString("Messaggio"), ui::AlertController::Style::Alert);
            for (std::size_t i = 0; i < c.styles.size(); ++i)
                alert->addAction(
                    {QString("Azione %1").arg(i), c.styles[i], [&ran, i] { ran = i; }});
            if (c.preferred) alert->setPreferredAction(*c.preferred);
            nav->presentViewController(alert, true);
            pump();
            // The title is read as the alert's name and the message as its description.
            EXPECT_EQ(readerView(alert->view())->text(QAccessible::Name), "Titolo");
            EXPECT_EQ(readerView(alert->view())->text(QAccessible::Description), "Messaggio");
            real_input::press(k);
            pump();
            EXPECT_EQ(ran, k == Qt::Key_Return ? c.byReturn : c.byEscape);
            // An alert still up after the key, as with Escape and no cancel action, is closed
            // through its first action so the next pass starts with nothing presented.
            if (nav->presentedViewController()) {
                alert->tapActionAtIndex(0);
                pump();
            }
        }
    }
}

// A window resized under an alert shows the screen below laid out at the new size, as an alert
// brought up at that size shows it, not a stretched picture of the old one.
TEST_F(PresentedScreensTest, AWindowResizedUnderAnAlertShowsTheScreenBelowAtItsNewSize) {
    push(std::make_shared<MyInfoCreditsEcmRequestViewController>());
    // Brings up an alert with one Ok action, waits for it, and returns it so the caller can close
    // it.
    auto showAlert = [&] {
        auto alert = ui::AlertController::alertControllerWithTitle(
            QString("Titolo"), QString("Messaggio"), ui::AlertController::Style::Alert);
        alert->addAction({QString("Ok"), ui::AlertAction::Style::Default, nullptr});
        nav->presentViewController(alert, true);
        pump();
        return alert;
    };
    // wide is whatever size the window started at and narrow is 320 by 568; the test needs the two
    // to differ.
    const QSize wide = window.size(), narrow(320, 568);
    ASSERT_NE(wide, narrow);

    window.resize(narrow);
    pump();
    auto first = showAlert();
    // The reference picture: an alert brought up after the window was already narrow.
    const QImage expected = window.grab().toImage();
    first->tapActionAtIndex(0);
    pump();

    window.resize(wide);
    pump();
    auto second = showAlert();
    // This alert was brought up wide, and now the window narrows under it.
    window.resize(narrow);
    pump();
    // The picture may differ from the reference in fewer pixels than one row holds, for example
    // fewer than 320 when it is 320 wide. A stretched copy of the wide layout would differ far
    // more.
    EXPECT_LT(differingPixels(window.grab().toImage(), expected), expected.width());
    second->tapActionAtIndex(0);
    pump();
    // The window goes back to its starting size so later tests see it unchanged.
    window.resize(wide);
    pump();
}

TEST_F(PresentedScreensTest, TheComposerHasTheKeysAndEscapeSendsNothing) {
    auto form = push(std::make_shared<MyInfoCreditsEcmRequestViewController>());
    auto composer = std::make_shared<ui::MailComposer>();
    composer->setToRecipients({"a@b.it"});
    composer->setSubject("Oggetto");
    composer->setMessageBody("Testo");
    form->presentViewController(composer, true);
    pump();
    // The composer opens with the focus in its body field.
    EXPECT_EQ(real_input::focused(), composer->view()->findChild<QWidget*>("bodyField"));
    EXPECT_FALSE(showing(form->view()));
    // Eight Shift+Backtab presses must each leave the focus inside the composer.
    for (int i = 0; i < 8; ++i) {
        real_input::press(Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_TRUE(inside(real_input::focused(), composer->view())) << i;
    }
    real_input::press(Qt::Key_Escape);
    pump();
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    // Escape cancels the mail, so nothing was handed over to be opened.
    EXPECT_TRUE(opened().empty());
}

// A screen asked for while another is presented comes once that one has gone, not never.
TEST_F(PresentedScreensTest, AScreenAskedForWhileAnotherIsUpIsPresentedAfterIt) {
    auto form = push(std::make_shared<MyInfoCreditsEcmRequestViewController>());
    auto alert = ui::AlertController::alertControllerWithTitle(std::nullopt, QString("Prima"),
                                                               ui::AlertController::Style::Alert);
    alert->addAction({"Ok", ui::AlertAction::Style::Cancel, {}});
    form->presentViewController(alert, true);
    auto composer = std::make_shared<ui::MailComposer>();
    bool presented = false;
    // The composer is asked for while the alert is still up. Its completion must run only once it
    // is actually presented.
    form->presentViewController(composer, true, [&] { presented = true; });
    pump();
    // The alert stays on top and the composer waits.
    EXPECT_EQ(nav->presentedViewController(), alert);
    EXPECT_FALSE(presented);
    // Closing the alert lets the waiting composer come up and its completion run.
    alert->tapActionAtIndex(0);
    pump();
    EXPECT_EQ(nav->presentedViewController(), composer);
    EXPECT_TRUE(presented);
    EXPECT_TRUE(composer->view()->isVisible());
    // Cancelling closes the composer, leaving nothing presented.
    composer->cancel();
    pump();
    EXPECT_EQ(nav->presentedViewController(), nullptr);
}

TEST_F(PresentedScreensTest, TheProgressOverlayIsReadAsBusyWithItsText) {
    ui::HudController hud(nav->view(), "");
    hud.showHUD(ui::loc("strlocUpdatingFirstTime"));
    hud.showHudNow();
    pump();
    QAccessibleInterface* overlay = readerView(hud.hud());
    ASSERT_TRUE(overlay);
    // The overlay is read by the localized text it was shown with, in the role of a progress bar
    // marked busy.
    EXPECT_EQ(overlay->text(QAccessible::Name), ui::loc("strlocUpdatingFirstTime"));
    EXPECT_EQ(overlay->role(), QAccessible::ProgressBar);
    EXPECT_TRUE(overlay->state().busy);
    // The overlay is hidden before the test ends.
    hud.hideHUDWithDuration(0);
}

} // namespace
} // namespace screens_test
