/*
 * Drives the progress HUD and the alert controller through the test event loop and a real window.
 * The HUD tests move the loop's clock by hand to check the 300 ms delay before the overlay
 * appears, and how show and hide calls interleave with its timer. The alert tests present alerts
 * and action sheets from a navigation stack, then read button order, positions, palettes and
 * wrapped text from the laid-out widgets. Each one taps an action at its end, so that the alert is
 * gone before the next case presents another, and several also require the shared layout check to
 * report no faults.
 */
#include "LayoutCheck.h"
#include "UiTestSupport.h"
#include "ui/AlertController.h"
#include "ui/NavigationController.h"
#include "ui/ProgressOverlay.h"
#include "ui/ViewAdditions.h"
#include "ui/Window.h"

#include <QFrame>
#include <QLabel>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using ui::AlertAction;
using ui::AlertController;
using ui::HudController;

namespace {

class OverlayTest : public ui_test::UiTest {
protected:
    QWidget view;
    // The second argument is the text shown when showHUD gets none.
    HudController hud{&view, "strlocLoggingIn"};
    // If the overlay has not been made yet, it counts as hidden.
    bool shown() const { return hud.hud() && hud.hud()->isShown(); }
};

TEST_F(OverlayTest, ShowsOnlyAfterThreeTenthsOfASecond) {
    hud.showHUD("Aggiornamento");
    ASSERT_NE(hud.hud(), nullptr);
    EXPECT_FALSE(shown());
    // At 299 ms the overlay is still hidden; one more millisecond reaches the 300 ms delay, and it
    // appears.
    loop().advance(299ms);
    EXPECT_FALSE(shown());
    loop().advance(1ms);
    EXPECT_TRUE(shown());
    EXPECT_EQ(hud.hud()->labelText(), "Aggiornamento");
    hud.hideHUD();
    EXPECT_FALSE(shown());
}

TEST_F(OverlayTest, AWaitShorterThanTheDelayShowsNothing) {
    hud.showHUD("Aggiornamento");
    loop().advance(200ms);
    // A hide before the delay runs out cancels the pending show, so five more seconds still show
    // nothing.
    hud.hideHUD();
    loop().advance(5s);
    EXPECT_FALSE(shown());
    EXPECT_FALSE(hud.isShowPending());
}

TEST_F(OverlayTest, ShowShowHideStaysHidden) {
    // The second show replaces the first timer; the first must not fire after the hide.
    hud.showHUD("uno");
    loop().advance(100ms);
    hud.showHUD("due");
    hud.hideHUDWithDuration(0);
    loop().advance(5s);
    EXPECT_FALSE(shown());
    // The overlay already exists from the first show, so the dereference is valid; it must simply
    // not be visible.
    EXPECT_FALSE(hud.hud()->isVisible());
}

TEST_F(OverlayTest, TheOverlayIsMadeOnceAndKeptWithItsDefaultText) {
    hud.showHUD();
    ui::ProgressOverlay* first = hud.hud();
    loop().advance(300ms);
    EXPECT_EQ(first->labelText(), "strlocLoggingIn");
    hud.hideHUD();
    hud.showHUD("di nuovo");
    // A second show reuses the same overlay, still parented to the view it was built for.
    EXPECT_EQ(hud.hud(), first);
    EXPECT_EQ(first->parentWidget(), &view);
}

class AlertTest : public ui_test::UiTest {
protected:
    void SetUp() override {
        root = std::make_shared<ui::ViewController>();
        nav = std::make_shared<ui::NavigationController>(root);
        // The navigation controller is the window's root. Alerts are presented either from it or
        // from its root view controller, and both must end up over the window.
        window.setRootViewController(nav);
        window.makeKeyAndVisible();
    }
    // The labels are listed in on-screen order, which can differ from the order the actions were
    // added.
    static QStringList titles(const AlertController& a) {
        QStringList out;
        for (auto* b : a.actionButtons())
            out << b->text();
        return out;
    }
    ui::Window window;
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<ui::NavigationController> nav;
};

TEST_F(AlertTest, ActionSheetShowsItsCancelActionApartAtTheBottomAndRunsTheChosenOne) {
    std::vector<std::string> ran;
    auto sheet = AlertController::alertControllerWithTitle(std::nullopt, std::nullopt,
                                                           AlertController::Style::ActionSheet);
    // The screens add the cancel action first; the sheet shows it last, in a card of its own.
    sheet->addAction({"Annulla", AlertAction::Style::Cancel, [&] { ran.push_back("cancel"); }});
    sheet->addAction(
        {"Chiama 06 1234", AlertAction::Style::Default, [&] { ran.push_back("call"); }});
    sheet->addAction(
        {"Scrivi a a@b.it", AlertAction::Style::Default, [&] { ran.push_back("mail"); }});
    nav->presentViewController(sheet, true);
    sheet->setTintColor(QColor("#007aff"));

    // Non-blocking: we are back here with the sheet on screen.
    EXPECT_EQ(nav->presentedViewController(), sheet);
    EXPECT_TRUE(sheet->view()->isVisible());
    EXPECT_EQ(sheet->actions()[0].title, "Annulla") << "actions() keeps the order added";
    EXPECT_EQ(titles(*sheet), (QStringList{"Chiama 06 1234", "Scrivi a a@b.it", "Annulla"}));
    auto buttons = sheet->actionButtons();
    ASSERT_EQ(buttons.size(), 3u);
    // The y position in window coordinates, so that buttons on different cards can be compared.
    const auto top = [&](QWidget* w) { return w->mapTo(&window, QPoint()).y(); };
    EXPECT_LT(top(buttons[0]), top(buttons[1]));
    // Apart: a gap between the last action and the cancel action, which ends the sheet.
    EXPECT_GT(top(buttons[2]) - (top(buttons[1]) + buttons[1]->height()), 4);
    // Different parents show that the cancel action sits on a card of its own.
    EXPECT_NE(buttons[2]->parentWidget(), buttons[1]->parentWidget());
    // The cancel card must end within 40 px of the window's bottom edge.
    EXPECT_GT(top(buttons[2]) + buttons[2]->height(), window.height() - 40);
    // Index 0 is the first action added, the cancel action, which appears third on screen.
    EXPECT_EQ(sheet->buttonForAction(0), buttons[2]);
    EXPECT_EQ(sheet->tintColor(), QColor("#007aff"));
    EXPECT_EQ(sheet->view()->findChild<QLabel*>("alertTitle"), nullptr);
    ui_test::snapshot(&window, "action-sheet");

    // The second button on screen is the mail action. Clicking it must run only its handler and
    // also dismiss the sheet.
    buttons[1]->click();
    EXPECT_EQ(ran, (std::vector<std::string>{"mail"}));
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    // A second tap on a closed sheet does nothing.
    sheet->tapActionAtIndex(1);
    EXPECT_EQ(ran.size(), 1u);
}

TEST_F(AlertTest, TwoButtonAlertPutsCancelOnTheLeftWhateverTheOrderAdded) {
    struct Case {
        std::vector<AlertAction> added;
        QStringList shown;
    } cases[] = {
        {{{"Annulla", AlertAction::Style::Cancel, {}},
          {"Conferma", AlertAction::Style::Default, {}}},
         {"Annulla", "Conferma"}},
        {{{"Conferma", AlertAction::Style::Default, {}},
          {"Annulla", AlertAction::Style::Cancel, {}}},
         {"Annulla", "Conferma"}},
        // Without a cancel action the order added stands.
        {{{"Elimina", AlertAction::Style::Destructive, {}},
          {"Tieni", AlertAction::Style::Default, {}}},
         {"Elimina", "Tieni"}},
    };
    for (const auto& c : cases) {
        auto alert = AlertController::alertControllerWithTitle(
            QString("Aprire la mappa?"), std::nullopt, AlertController::Style::Alert);
        for (const auto& a : c.added)
            alert->addAction(a);
        root->presentViewController(alert, true);
        pump();
        // In the first two cases the cancel action is moved to the left whatever the order added;
        // in the third, with no cancel action, the order stays.
        EXPECT_EQ(titles(*alert), c.shown);
        auto buttons = alert->actionButtons();
        ASSERT_EQ(buttons.size(), 2u);
        // Side by side, on one line.
        EXPECT_EQ(buttons[0]->mapTo(&window, QPoint()).y(),
                  buttons[1]->mapTo(&window, QPoint()).y());
        EXPECT_LT(buttons[0]->mapTo(&window, QPoint()).x(),
                  buttons[1]->mapTo(&window, QPoint()).x());
        if (&c == &cases[0]) ui_test::snapshot(&window, "alert");
        // The alert is dismissed before the next case presents a new one from the same controller.
        alert->tapActionAtIndex(0);
        pump();
    }
}

TEST_F(AlertTest, AnActionAddedWhileShownTakesItsPlace) {
    auto alert = AlertController::alertControllerWithTitle(
        QString("Aprire la mappa?"), std::nullopt, AlertController::Style::Alert);
    alert->addAction({"Conferma", AlertAction::Style::Default, {}});
    root->presentViewController(alert, true);
    // Added after presenting, the action forces a new layout, and the cancel action must still
    // move to the left.
    alert->addAction({"Annulla", AlertAction::Style::Cancel, {}});
    pump();
    EXPECT_EQ(titles(*alert), (QStringList{"Annulla", "Conferma"}));
    auto buttons = alert->actionButtons();
    EXPECT_TRUE(buttons[0]->isVisible());
    EXPECT_LT(buttons[0]->mapTo(&window, QPoint()).x(), buttons[1]->mapTo(&window, QPoint()).x());
    int shown = 0;
    // All push buttons in the view are counted, so a button left over from the first layout would
    // make three.
    for (auto* b : alert->view()->findChildren<QPushButton*>())
        shown += b->isVisible() ? 1 : 0;
    EXPECT_EQ(shown, 2) << "the first layout's button is gone";
    alert->tapActionAtIndex(1);
}

TEST_F(AlertTest, ColumnsOfActionsEndWithCancelAndDestructiveActionsAreRed) {
    auto alert = AlertController::alertControllerWithTitle(QString("Chiudere?"), std::nullopt,
                                                           AlertController::Style::Alert);
    alert->addAction({"Annulla", AlertAction::Style::Cancel, {}});
    alert->addAction({"Salva", AlertAction::Style::Default, {}});
    alert->addAction({"Elimina", AlertAction::Style::Destructive, {}});
    root->presentViewController(alert, true);
    // With three actions the buttons form a column that ends with the cancel action; the others
    // keep the order added.
    EXPECT_EQ(titles(*alert), (QStringList{"Salva", "Elimina", "Annulla"}));
    auto buttons = alert->actionButtons();
    EXPECT_LT(buttons[0]->mapTo(&window, QPoint()).y(), buttons[2]->mapTo(&window, QPoint()).y());
    // The destructive action's text is red, and the default action's is not.
    EXPECT_EQ(buttons[1]->palette().color(QPalette::ButtonText), QColor("#ff3b30"));
    EXPECT_NE(buttons[0]->palette().color(QPalette::ButtonText), QColor("#ff3b30"));
    alert->tapActionAtIndex(0);
}

TEST_F(AlertTest, TwoActionsThatDoNotFitSideBySideAreStackedWithCancelLast) {
    struct Case {
        QSize window;
        QString action;
        bool stacked;
    } cases[] = {
        {{390, 844}, "Apri", false},
        {{320, 568}, "Apri", false},
        {{390, 844}, "Apri nel calendario", true},
        {{320, 568}, "Apri nel calendario", true},
        // Too long even for the whole width: stacked, and on two lines.
        {{320, 568}, "Apri il corso nel programma di calendario del computer", true},
    };
    for (const auto& c : cases) {
        // The trace names the case, so that a failure shows which title and width it came from.
        SCOPED_TRACE(c.action.toStdString() + " at " + std::to_string(c.window.width()));
        window.resize(c.window);
        auto alert = AlertController::alertControllerWithTitle(
            QString("Corso aggiunto al calendario."), std::nullopt, AlertController::Style::Alert);
        alert->addAction({"Ok", AlertAction::Style::Cancel, {}});
        alert->addAction({c.action, AlertAction::Style::Default, {}});
        root->presentViewController(alert, true);
        pump();
        auto buttons = alert->actionButtons();
        ASSERT_EQ(buttons.size(), 2u);
        const QPoint first = buttons[0]->mapTo(&window, QPoint());
        const QPoint second = buttons[1]->mapTo(&window, QPoint());
        // A stacked pair shares an x position, and the second button starts no higher than the
        // first one's bottom edge.
        if (c.stacked) {
            EXPECT_EQ(titles(*alert).last(), "Ok") << "cancel comes last in a column";
            EXPECT_EQ(first.x(), second.x());
            EXPECT_GE(second.y(), first.y() + buttons[0]->height());
        } else {
            EXPECT_EQ(titles(*alert), (QStringList{"Ok", c.action}));
            EXPECT_EQ(first.y(), second.y());
        }
        // Each title is shown whole.
        EXPECT_EQ(alert->buttonForAction(1)->text().replace('\n', ' ').toStdString(),
                  c.action.toStdString());
        EXPECT_TRUE(ui_test::layoutFaults(&window).isEmpty())
            << ui_test::layoutFaults(&window).join("\n").toStdString();
        if (c.stacked && c.window.width() == 320) ui_test::snapshot(&window, "alert-stacked");
        alert->tapActionAtIndex(0);
        pump();
    }
}

TEST_F(AlertTest, LongTitlesMessagesAndActionsWrapInsideTheBox) {
    window.resize(320, 568);
    const QString address = "segreteria.corsi-ecm@quorvel-education.example";
    const QString path = "/home/utente-con-un-nome-lungo/.local/share/ecm-catalogue/support/"
                         "calendars/018F614D-3180-7000-A7D5-085947DE00C5QuorvelEducation.ics";
    struct Case {
        AlertController::Style style;
        QString title;
        std::optional<QString> message;
        QString action;
        int actionLines;
    } cases[] = {
        {AlertController::Style::ActionSheet, "Scrivi a " + address, std::nullopt,
         "Scrivi un messaggio di posta elettronica a " + address, 2},
        {AlertController::Style::Alert, "Corso aggiunto al calendario.",
         "Il corso è nel file " + path + ". Puoi aprirlo nel tuo programma di calendario.",
         "Apri nel calendario", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        auto alert = AlertController::alertControllerWithTitle(c.title, c.message, c.style);
        alert->addAction({"Annulla", AlertAction::Style::Cancel, {}});
        alert->addAction({c.action, AlertAction::Style::Default, {}});
        nav->presentViewController(alert, true);
        pump();
        auto* card = alert->view()->findChild<QFrame*>("alertCard");
        ASSERT_NE(card, nullptr);
        // An action sheet with no message has no message label, so a missing label is skipped.
        for (const char* name : {"alertTitle", "alertMessage"}) {
            auto* label = alert->view()->findChild<QLabel*>(name);
            if (!label) continue;
            // A height of at least two font lines shows the text wrapped instead of running past
            // the card.
            EXPECT_GE(label->height(), 2 * label->fontMetrics().height()) << name << " wraps";
            // Inside the card's margins, with every word on the label.
            const QRect inCard(label->mapTo(card, QPoint()), label->size());
            // Each label must keep a 12 px margin on both sides of the card.
            EXPECT_GE(inCard.left(), 12) << name;
            EXPECT_LE(inCard.right(), card->width() - 12) << name;
        }
        auto* action = alert->buttonForAction(1);
        const QString shown = action->text();
        // The number of lines is the number of line breaks plus one.
        EXPECT_GE(shown.count('\n') + 1, c.actionLines) << shown.toStdString();
        // Broken between words or inside the address, never shortened.
        EXPECT_EQ(QString(shown).remove(QRegularExpression("\\s")).toStdString(),
                  QString(c.action).remove(' ').toStdString());
        EXPECT_GE(action->height(), c.actionLines * action->fontMetrics().height());
        EXPECT_TRUE(ui_test::layoutFaults(&window).isEmpty())
            << ui_test::layoutFaults(&window).join("\n").toStdString();
        ui_test::snapshot(&window, c.style == AlertController::Style::ActionSheet
                                       ? "action-sheet-long"
                                       : "alert-long");
        alert->tapActionAtIndex(0);
        pump();
    }
}

TEST_F(AlertTest, AlertWithTitleHasOneOkButtonAndClosesItself) {
    // The helper presents the alert itself on the navigation controller. Its message is set as
    // plain text, so the markup must show as written.
    auto alert = ui::alertWithTitle("Errore di connessione", std::optional<QString>("<i>x</i>"));
    ASSERT_TRUE(alert);
    EXPECT_EQ(nav->presentedViewController(), alert);
    EXPECT_EQ(titles(*alert), (QStringList{"Ok"}));
    EXPECT_EQ(alert->actions()[0].style, AlertAction::Style::Cancel);
    auto* message = alert->view()->findChild<QLabel*>("alertMessage");
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->textFormat(), Qt::PlainText);
    // A second alert while one is up stacks on top of it.
    auto second = ui::alertWithTitle("Secondo", std::nullopt);
    // The second alert is presented by the first, so they are dismissed in reverse order, the top
    // one first.
    EXPECT_EQ(alert->presentedViewController(), second);
    second->actionButtons()[0]->click();
    alert->actionButtons()[0]->click();
    EXPECT_EQ(nav->presentedViewController(), nullptr);

    auto withError = ui::alertWithTitle("Titolo", platform::GenericError{"", 0});
    // For the error overload, the message is that error's localized description.
    EXPECT_EQ(*withError->message(), ui::localizedDescription({"", 0}));
}

} // namespace
