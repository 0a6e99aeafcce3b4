// A keyboard and screen-reader user moving between screens: a pushed screen is heard by its title
// and takes the focus on its first control after Indietro, the platform's Back keys and the mouse's
// back button go back (never under an alert), and the keys under a busy overlay open nothing.
#include "HeardEvents.h"
#include "JourneySupport.h"
#include "screens/AppLaunch.h"
#include "support/SilentServer.h"
#include "ui/ProgressOverlay.h"
#include "ui/Strings.h"
#include "ui/Window.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <QWindow>

namespace journey {
namespace {

class ScreenKeysJourney : public JourneyTest {
protected:
    QString focusName() const {
        QWidget* focus = QApplication::focusWidget();
        if (!focus) return "nothing";
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(focus);
        return QString::fromLatin1(focus->metaObject()->className()) + " \"" + focus->objectName() +
               "\" " + (a ? a->text(QAccessible::Name) : QString());
    }
    QWidget* focusWidget() const { return QApplication::focusWidget(); }

    // A database address that takes the connection and never answers.
    std::string silentDatabase() const { return silent_.url("/"); }

    testing_support::SilentServer silent_;
};

TEST_F(ScreenKeysJourney, APushedScreenIsHeardByItsTitleAndTakesTheFocusAfterIndietro) {
    ASSERT_NO_FATAL_FAILURE(startApp());
    HeardEvents heard;
    heard.listen();
    auto saidTitle = [&](const QString& title) {
        for (const auto& h : heard)
            if (h.type == QAccessible::NameChanged && h.name == title) return true;
        return false;
    };

    ASSERT_TRUE(tap("Corsi RES"));
    ASSERT_TRUE(waitForTitle("EVENTI"));
    ASSERT_TRUE(tapRow("Emergenze cardiologiche"));
    ASSERT_TRUE(waitForTitle("Dettaglio corso"));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_TRUE(saidTitle("Dettaglio corso"));
    QAccessibleInterface* top = QAccessible::queryAccessibleInterface(window());
    ASSERT_TRUE(top);
    EXPECT_EQ(top->text(QAccessible::Name), "Dettaglio corso");

    // The focus is on a named control of the new screen, past its Indietro: a Space does not
    // go back.
    QWidget* focus = focusWidget();
    ASSERT_TRUE(focus) << "nothing has the focus";
    EXPECT_TRUE(topScreen()->isAncestorOf(focus)) << focusName().toStdString();
    EXPECT_NE(focus->objectName(), "backButton") << focusName().toStdString();
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(focus);
    EXPECT_FALSE(a->text(QAccessible::Name).isEmpty()) << focusName().toStdString();
    EXPECT_TRUE(focus->focusPolicy() & Qt::TabFocus) << focusName().toStdString();
    bool focusHeard = false;
    for (const auto& h : heard)
        focusHeard =
            focusHeard || (h.type == QAccessible::Focus && h.name == a->text(QAccessible::Name));
    EXPECT_TRUE(focusHeard) << focusName().toStdString();

    // Back by key: the list's name, its kind's, is heard again.
    heard.clear();
    key(Qt::Key_Left, Qt::AltModifier);
    ASSERT_TRUE(waitForTitle("EVENTI"));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_TRUE(saidTitle("Corsi RES"));
    EXPECT_EQ(top->text(QAccessible::Name), "Corsi RES");
}

TEST_F(ScreenKeysJourney, BackKeysAndTheMouseBackButtonGoBackButNotUnderAnAlert) {
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_TRUE(tap("Info"));
    ASSERT_TRUE(waitForTitle("Informazioni"));
    ASSERT_TRUE(tapRow("Richiesta crediti ECM"));
    ASSERT_TRUE(waitForTitle("Richiesta crediti ECM"));

    // Under the alert Alt+Left and the back button do nothing; Escape closes it.
    ASSERT_TRUE(tap("Prepara la richiesta"));
    ASSERT_TRUE(waitForText("Compila nome, cognome e codice fiscale."));
    key(Qt::Key_Left, Qt::AltModifier);
    QTest::mouseClick(handle(), Qt::BackButton, {}, QPoint(100, 400));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_TRUE(findText("Compila nome, cognome e codice fiscale."));
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitForTitle("Richiesta crediti ECM"));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(screenTitle(), "Richiesta crediti ECM");

    // Without it, Alt+Left goes back one screen; the mouse's back button one more.
    key(Qt::Key_Left, Qt::AltModifier);
    ASSERT_TRUE(waitForTitle("Informazioni"));
    ASSERT_TRUE(waitUntilIdle());
    QTest::mouseClick(handle(), Qt::BackButton, {}, QPoint(200, 500));
    ASSERT_TRUE(waitForTitle("Catalogo ECM"));
    ASSERT_TRUE(waitUntilIdle());
    // At home there is no way further back.
    key(Qt::Key_Left, Qt::AltModifier);
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(screenTitle(), "Catalogo ECM");
}

TEST_F(ScreenKeysJourney, KeysUnderTheFirstUpdateOverlayOpenNothing) {
    ::setenv("ECM_CATALOGUE_DATABASE_URL", silentDatabase().c_str(), 1);
    launch_ = std::make_unique<AppLaunch>();
    launch_->start();
    ASSERT_TRUE(eventually([this] { return launch_->isLaunched() && window()->isVisible(); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(handle()));
    window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(handle()));
    ASSERT_TRUE(waitForTitle("Catalogo ECM"));
    const QString updating = ui::loc("strlocUpdatingFirstTime");
    ui::ProgressOverlay* overlay = nullptr;
    ASSERT_TRUE(eventually([&] {
        for (auto* o : window()->findChildren<ui::ProgressOverlay*>())
            if (o->isVisible() && o->labelText() == updating) overlay = o;
        return overlay != nullptr;
    }));
    ::unsetenv("ECM_CATALOGUE_DATABASE_URL");
    QWidget* home = topScreen();

    // The overlay has the keyboard, and a screen reader is in it.
    EXPECT_EQ(focusWidget(), overlay) << focusName().toStdString();
    for (int k : {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Space, Qt::Key_Tab, Qt::Key_Return,
                  Qt::Key_Backtab, Qt::Key_Space, Qt::Key_Down, Qt::Key_Return}) {
        key(k, k == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        EXPECT_EQ(focusWidget(), overlay) << "after key " << k << ": " << focusName().toStdString();
    }
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(topScreen(), home);
    EXPECT_EQ(screenTitle(), "Catalogo ECM");
    EXPECT_TRUE(overlay->isShown());
    EXPECT_TRUE(opened().empty());
}

} // namespace
} // namespace journey
