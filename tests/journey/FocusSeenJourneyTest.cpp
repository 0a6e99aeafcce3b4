// Where the focus is, as a user sees and hears it. With the mouse alone no ring is drawn, on what
// a click focused or on what the focus came back to, until a key is used; a sheet or alert opened
// from the keyboard shows its ring at once; Return and keypad Enter press the focused button; the
// mail composer is heard by its title first and keeps the focus on "Invia" while it waits; no
// focus is heard for a control that does not have it.
#include "../ui/FocusCheck.h"
#include "HeardEvents.h"
#include "JourneySupport.h"
#include "platform/Platform.h"
#include "platform/UrlOpener.h"
#include "ui/FocusRing.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "ui/Window.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace journey {
namespace {

// Stands for the desktop's opener and answers only when the test says.
class AnsweringLater final : public platform::UrlOpener {
public:
    void answer(bool handedOver) {
        auto done = std::exchange(done_, {});
        if (done) done(handedOver);
    }
    bool asked() const { return static_cast<bool>(done_); }

protected:
    void handOver(const std::string&, Completion done) override { done_ = std::move(done); }

private:
    Completion done_;
};

class FocusSeenJourney : public JourneyTest {
protected:
    void listen() { heard_.listen(); }
    QWidget* focus() const { return QApplication::focusWidget(); }
    std::string focusName() const {
        QWidget* f = focus();
        if (!f) return "nothing";
        return (QString::fromLatin1(f->metaObject()->className()) + " \"" + f->objectName() +
                "\" " + shownText(f))
            .toStdString();
    }
    // Tab until the focus is on a control showing `text`.
    [[nodiscard]] bool tabTo(const QString& text) {
        for (int i = 0; i < 40; ++i) {
            if (focus() && showsText(shownText(focus()), text)) return true;
            key(Qt::Key_Tab);
        }
        ADD_FAILURE() << "Tab never reaches \"" << text.toStdString() << "\"";
        return false;
    }
    // Tab until the focus is in the screen's list, then Down until the marked row shows `text`.
    [[nodiscard]] bool markRow(const QString& text) {
        for (int i = 0; i < 40 && !qobject_cast<ui::TableView*>(focus()); ++i)
            key(Qt::Key_Tab);
        auto* list = qobject_cast<ui::TableView*>(focus());
        if (!list) {
            ADD_FAILURE() << "Tab never reaches a list";
            return false;
        }
        for (int i = 0; i < 60; ++i) {
            key(Qt::Key_Down);
            auto ip = list->currentIndexPath();
            ui::TableViewCell* cell = ip ? list->cellForRowAtIndexPath(*ip) : nullptr;
            if (cell && cell->spokenText().contains(text)) return true;
        }
        ADD_FAILURE() << "no row \"" << text.toStdString() << "\" below the marked one";
        return false;
    }
    // The focused control shows a ring of 3:1 as it is now.
    void expectRing(const char* where) {
        ASSERT_TRUE(focus()) << where << ": nothing has the focus";
        const QStringList faults = ui_test::ringFaults(focus());
        EXPECT_TRUE(faults.isEmpty()) << where << ": " << faults.join("; ").toStdString();
    }
    void expectNoRing(const char* where) {
        ASSERT_TRUE(focus()) << where << ": nothing has the focus";
        EXPECT_FALSE(ui_test::showsRing(focus())) << where << ": a ring on " << focusName();
    }
    // Every focus event heard named the control that has the focus.
    void expectNoStrayFocus(const char* where) {
        for (const auto& h : heard_)
            EXPECT_TRUE(h.type != QAccessible::Focus || h.focused)
                << where << ": a focus event for \"" << h.name.toStdString()
                << "\", which does not have the focus";
    }
    bool actionsShown() const { return !actionTitles().isEmpty(); }

    HeardEvents heard_;
};

TEST_F(FocusSeenJourney, WithTheMouseAloneNoRingShowsUntilAKeyIsUsed) {
    ASSERT_NO_FATAL_FAILURE(startApp());
    // An alert closed by the mouse gives the focus back to the tile it came from.
    desktop_->setExitStatus(3);
    ASSERT_TRUE(tapNamed("btnFacebook"));
    ASSERT_TRUE(tapAction("Ok"));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(focus()->objectName(), "btnEventiFAD") << focusName();
    expectNoRing("home, after an alert closed by the mouse");

    ASSERT_TRUE(tap("Corsi RES"));
    ASSERT_TRUE(waitForTitle("EVENTI"));
    ASSERT_TRUE(waitUntilIdle());
    expectNoRing("a list opened by a click");
    ASSERT_TRUE(tapRow("Emergenze cardiologiche"));
    ASSERT_TRUE(waitForTitle("Dettaglio corso"));
    ASSERT_TRUE(waitUntilIdle());
    expectNoRing("a course opened by a click");
    ASSERT_TRUE(tap("Menu"));
    ASSERT_TRUE(eventually([&] { return actionsShown(); }));
    ASSERT_TRUE(waitUntilIdle());
    expectNoRing("a sheet opened by a click");
    ASSERT_TRUE(tapAction("Annulla"));
    ASSERT_TRUE(waitUntilIdle());
    expectNoRing("a course after its sheet closed by the mouse");
    ASSERT_TRUE(tapNamed("backButton"));
    ASSERT_TRUE(waitForTitle("EVENTI"));
    ASSERT_TRUE(waitUntilIdle());
    expectNoRing("a list come back to by a click");

    // A key shows where the focus is.
    key(Qt::Key_Tab);
    ASSERT_TRUE(waitUntilIdle());
    expectRing("after a Tab");
}

// A control hidden while it holds the focus hands it on as Tab would; with the mouse alone that
// is still no reason for a ring.
TEST_F(FocusSeenJourney, AFocusHandedOnByAHiddenListShowsNoRingAfterClicks) {
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_TRUE(tap("Corsi RES"));
    ASSERT_TRUE(waitForTitle("EVENTI"));
    ASSERT_TRUE(tapRow("Emergenze cardiologiche"));
    ASSERT_TRUE(waitForTitle("Dettaglio corso"));
    ASSERT_TRUE(waitUntilIdle());
    ASSERT_TRUE(tapRow("Crediti ECM"));
    ASSERT_TRUE(waitUntilIdle());
    ASSERT_TRUE(tap("Razionale"));
    ASSERT_TRUE(waitUntilIdle());
    if (focus()) expectNoRing("the Razionale tab, after a row of the details was clicked");
    for (const char* name : {"Facebook", "Preferiti", "Info"}) {
        QWidget* w = findText(name);
        if (w && w->hasFocus()) {
            EXPECT_FALSE(ui_test::showsRing(w)) << "a ring on " << name;
        }
    }
}

// A sheet's action that presents something (an alert, the mail composer) takes the focus there
// straight away: the tab the sheet came from is not heard in between.
TEST_F(FocusSeenJourney, WhatASheetsActionPresentsTakesTheFocusStraightAway) {
    ASSERT_NO_FATAL_FAILURE(startApp());
    listen();
    ASSERT_TRUE(tabTo("Corsi RES"));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitForTitle("EVENTI"));
    ASSERT_TRUE(markRow("Emergenze cardiologiche"));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitForTitle("Dettaglio corso"));
    ASSERT_TRUE(waitUntilIdle());
    const QString calendar = "Aggiungi al calendario";
    for (const bool mail : {false, true}) {
        SCOPED_TRACE(mail ? "the mail action" : "the calendar action");
        ASSERT_TRUE(tabTo("Menu"));
        key(Qt::Key_Return);
        ASSERT_TRUE(eventually([&] { return actionsShown(); }));
        ASSERT_TRUE(waitUntilIdle());
        QString action = calendar;
        if (mail)
            for (const QString& title : actionTitles())
                if (title.contains('@')) action = title;
        ASSERT_TRUE(!mail || action != calendar) << "the menu has no mail action";
        ASSERT_TRUE(tabTo(action));
        heard_.clear();
        key(Qt::Key_Return);
        QWidget* shown = nullptr;
        ASSERT_TRUE(eventually([&] {
            shown = topScreen();
            return shown && findText("Dettaglio corso") == nullptr;
        }));
        ASSERT_TRUE(waitUntilIdle());
        expectNoStrayFocus("after the sheet's action");
        for (const auto& h : heard_)
            EXPECT_FALSE(h.type == QAccessible::Focus && h.name == "Menu")
                << "the Menu tab heard before what the action presents";
        ASSERT_TRUE(focus());
        EXPECT_TRUE(shown->isAncestorOf(focus())) << focusName();
        key(Qt::Key_Escape);
        ASSERT_TRUE(waitUntilIdle());
        ASSERT_TRUE(eventually([&] { return findText("Dettaglio corso") != nullptr; }));
    }
}

TEST_F(FocusSeenJourney, ReturnPressesButtonsAndWhatItOpensShowsItsRingAtOnce) {
    ASSERT_NO_FATAL_FAILURE(startApp());
    listen();
    // Keys only from here: a home tile by Return, back, the archive by keypad Enter.
    ASSERT_TRUE(tabTo("Corsi RES"));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitForTitle("EVENTI"));
    key(Qt::Key_Left, Qt::AltModifier);
    ASSERT_TRUE(waitForTitle("Catalogo ECM"));
    ASSERT_TRUE(tabTo("Archivio"));
    key(Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_TRUE(waitForTitle("Archivio"));
    key(Qt::Key_Left, Qt::AltModifier);
    ASSERT_TRUE(waitForTitle("Catalogo ECM"));

    // A course's menu and its leader's sheet.
    ASSERT_TRUE(tabTo("Corsi RES"));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitForTitle("EVENTI"));
    ASSERT_TRUE(markRow("Emergenze cardiologiche"));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitForTitle("Dettaglio corso"));
    ASSERT_TRUE(waitUntilIdle());
    ASSERT_TRUE(tabTo("Menu"));
    heard_.clear();
    key(Qt::Key_Return);
    ASSERT_TRUE(eventually([&] { return actionsShown(); }));
    expectNoStrayFocus("the course's menu");
    expectRing("the course's menu, as it opens");
    ASSERT_TRUE(waitUntilIdle());
    expectRing("the course's menu");
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitUntilIdle());
    ASSERT_TRUE(markRow("Responsabile del progetto"));
    heard_.clear();
    key(Qt::Key_Return);
    ASSERT_TRUE(eventually([&] { return actionsShown(); }));
    ASSERT_TRUE(waitUntilIdle());
    expectNoStrayFocus("the leader's sheet");
    expectRing("the leader's sheet");
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitUntilIdle());

    // The screen bar's Info by keypad Enter, the credits form's button and its alert.
    ASSERT_TRUE(tabTo("Info"));
    key(Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_TRUE(waitForTitle("Informazioni"));
    ASSERT_TRUE(markRow("Richiesta crediti ECM"));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitForTitle("Richiesta crediti ECM"));
    ASSERT_TRUE(tabTo("Prepara la richiesta"));
    heard_.clear();
    key(Qt::Key_Return);
    ASSERT_TRUE(waitForText("Compila nome, cognome e codice fiscale."));
    ASSERT_TRUE(waitUntilIdle());
    expectNoStrayFocus("the form's alert");
    expectRing("the form's alert");
    EXPECT_TRUE(opened().empty());
}

TEST_F(FocusSeenJourney, TheComposerIsHeardFirstAndKeepsTheFocusOnInviaWhileItWaits) {
    ASSERT_NO_FATAL_FAILURE(startApp());
    auto desktop = std::make_shared<AnsweringLater>();
    platform::current().urlOpener = desktop;
    ASSERT_TRUE(tap("Info"));
    ASSERT_TRUE(waitForTitle("Informazioni"));
    ASSERT_TRUE(tapRow("Contatti"));
    ASSERT_TRUE(waitForTitle("Contatti"));
    ASSERT_TRUE(waitUntilIdle());
    listen();

    // Keys only from here.
    ASSERT_TRUE(tabTo("Contattaci"));
    heard_.clear();
    key(Qt::Key_Return);
    ASSERT_TRUE(eventually([&] { return actionsShown(); }));
    ASSERT_TRUE(waitUntilIdle());
    expectNoStrayFocus("the contacts sheet");
    expectRing("the contacts sheet");
    for (int i = 0; i < 6 && !showsText(shownText(focus()), "Scrivi a "
                                                            "segreteria@quorvel-education.example");
         ++i)
        key(Qt::Key_Down);
    heard_.clear();
    key(Qt::Key_Return);
    ASSERT_TRUE(waitForTitle("Nuovo messaggio"));
    ASSERT_TRUE(waitUntilIdle());
    // The composer's title, then where the focus landed in it.
    QWidget* composer = topScreen();
    std::optional<std::size_t> named, focused;
    for (std::size_t i = 0; i < heard_.size(); ++i) {
        const HeardEvent& h = heard_[i];
        if (!named && h.type == QAccessible::NameChanged && h.object == window() &&
            h.name == "Nuovo messaggio")
            named = i;
        auto* w = qobject_cast<QWidget*>(h.object.data());
        if (!focused && h.type == QAccessible::Focus && w && composer->isAncestorOf(w)) focused = i;
    }
    ASSERT_TRUE(named) << "the composer's title is not heard";
    ASSERT_TRUE(focused) << "no focus is heard in the composer";
    EXPECT_LT(*named, *focused) << "the title is heard after the focus";

    auto* send = qobject_cast<QPushButton*>(findNamed("sendButton"));
    auto* to = qobject_cast<QLineEdit*>(findNamed("toField"));
    ASSERT_TRUE(send && to);
    ASSERT_TRUE(tabTo("Invia"));
    ASSERT_EQ(focus(), send);
    auto whitePixels = [&] {
        // The title as drawn over the bar, inside the focus ring's white line.
        const int ring = 2 * ui::FocusRing::kLine + 1;
        const QRect inside =
            QRect(send->mapTo(window(), QPoint()), send->size()).adjusted(ring, ring, -ring, -ring);
        const QImage shot = window()->grab(inside).toImage().convertToFormat(QImage::Format_RGB32);
        int white = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                white += shot.pixel(x, y) == qRgb(255, 255, 255);
        return white;
    };
    const int ready = whitePixels();
    ASSERT_GT(ready, 0) << "\"Invia\" is not written in white";

    // Asked, the mail program keeps the composer waiting: "Invia" keeps the focus and looks so.
    heard_.clear();
    key(Qt::Key_Return);
    ASSERT_TRUE(eventually([&] { return desktop->asked(); }));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(focus(), send) << focusName();
    EXPECT_EQ(whitePixels(), 0) << "\"Invia\" looks as ready while it waits";
    expectNoStrayFocus("while the mail program is asked");
    for (const auto& h : heard_)
        EXPECT_NE(h.type, QAccessible::Focus)
            << "a focus heard on \"" << h.name.toStdString() << "\"";

    // It refuses: the alert says so, and the focus comes back to "Invia".
    desktop->answer(false);
    ASSERT_TRUE(eventually([&] { return actionsShown(); }));
    ASSERT_TRUE(waitUntilIdle());
    expectRing("the refusal's alert");
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitForTitle("Nuovo messaggio"));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(focus(), send) << focusName();
    EXPECT_EQ(whitePixels(), ready);
    const QString address = to->text();
    type("x");
    EXPECT_EQ(to->text().toStdString(), address.toStdString()) << "the keys edit the address";
    EXPECT_EQ(screenTitle(), "Nuovo messaggio");
}

} // namespace
} // namespace journey
