// A user who works with the keyboard once an alert, a sheet or the mail composer is up: the keys
// stay in what is on top, Escape closes it, and the screen below is as it was.
#include "JourneySupport.h"
#include "ui/Window.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace journey {
namespace {

class KeyboardJourney : public JourneyTest {
protected:
    // Whether the keyboard focus is inside the view on top (the alert, sheet or composer).
    bool focusOnTop() const {
        QWidget* top = topScreen();
        QWidget* focus = QApplication::focusWidget();
        return top && focus && (focus == top || top->isAncestorOf(focus));
    }
    QString focusName() const {
        QWidget* focus = QApplication::focusWidget();
        if (!focus) return "nothing";
        return QString::fromLatin1(focus->metaObject()->className()) + " \"" + focus->objectName() +
               "\" " + shownText(focus);
    }
    // Sends each key and checks after each that the keyboard is still on top.
    void pressKeepingFocus(std::initializer_list<std::pair<int, Qt::KeyboardModifiers>> keys) {
        for (const auto& [k, modifiers] : keys) {
            key(k, modifiers);
            EXPECT_TRUE(focusOnTop())
                << "after key " << k << " the focus is on " << focusName().toStdString();
        }
    }
};

constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;

TEST_F(KeyboardJourney, TheEmptyFieldAlertKeepsTheKeysAndEscapeLeavesTheFormAsItWas) {
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_TRUE(tap("Info"));
    ASSERT_TRUE(waitForTitle("Informazioni"));
    ASSERT_TRUE(tapRow("Richiesta crediti ECM"));
    ASSERT_TRUE(waitForTitle("Richiesta crediti ECM"));
    const std::size_t before = opened().size();
    QWidget* focusBefore = QApplication::focusWidget();

    // The one click; from here on, keys only.
    ASSERT_TRUE(tap("Prepara la richiesta"));
    ASSERT_TRUE(waitForText("Compila nome, cognome e codice fiscale."));
    EXPECT_TRUE(focusOnTop()) << focusName().toStdString();
    pressKeepingFocus({{Qt::Key_Tab, kNone},
                       {Qt::Key_Tab, kNone},
                       {Qt::Key_Backtab, Qt::ShiftModifier},
                       {Qt::Key_Down, kNone}});
    type("Luca");
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitForTitle("Richiesta crediti ECM"));
    ASSERT_TRUE(waitUntilIdle());
    for (const char* field : {"inputName", "inputSurname", "inputCF"})
        EXPECT_EQ(fieldText(field), "") << field;
    EXPECT_EQ(QApplication::focusWidget(), focusBefore) << focusName().toStdString();

    // The form is walked again by Tab; Space on its button asks again, Return closes the alert.
    QWidget* confirm = findText("Prepara la richiesta");
    ASSERT_TRUE(confirm);
    for (int i = 0; i < 30 && QApplication::focusWidget() != confirm; ++i)
        key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), confirm) << focusName().toStdString();
    for (int closeKey : {Qt::Key_Return, Qt::Key_Space}) {
        key(Qt::Key_Space);
        ASSERT_TRUE(waitForText("Compila nome, cognome e codice fiscale.")) << closeKey;
        EXPECT_TRUE(focusOnTop()) << focusName().toStdString();
        key(closeKey);
        ASSERT_TRUE(waitForTitle("Richiesta crediti ECM"));
        EXPECT_EQ(QApplication::focusWidget(), confirm) << focusName().toStdString();
    }
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(screenTitle(), "Richiesta crediti ECM");
    EXPECT_EQ(opened().size(), before);
}

TEST_F(KeyboardJourney, ADetailsSheetKeepsTheArrowsAndTabAndEscapeClosesIt) {
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_TRUE(tap("Corsi RES"));
    ASSERT_TRUE(waitForTitle("EVENTI"));
    ASSERT_TRUE(tapRow("Emergenze cardiologiche"));
    ASSERT_TRUE(waitForTitle("Dettaglio corso"));
    const std::size_t before = opened().size();

    ASSERT_TRUE(tapRow("Responsabile del progetto"));
    ASSERT_TRUE(eventually([&] { return actionTitles().size() == 3; }));
    EXPECT_TRUE(focusOnTop()) << focusName().toStdString();
    pressKeepingFocus({{Qt::Key_Down, kNone},
                       {Qt::Key_Down, kNone},
                       {Qt::Key_Down, kNone},
                       {Qt::Key_Up, kNone},
                       {Qt::Key_Right, kNone},
                       {Qt::Key_Tab, kNone},
                       {Qt::Key_Tab, kNone},
                       {Qt::Key_Backtab, Qt::ShiftModifier}});
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitForTitle("Dettaglio corso"));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_TRUE(actionTitles().isEmpty()) << actionTitles().join(" / ").toStdString();
    EXPECT_EQ(opened().size(), before);
}

TEST_F(KeyboardJourney, TheComposerKeepsShiftTabAndEscapeSendsNothing) {
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_TRUE(tap("Corsi RES"));
    ASSERT_TRUE(waitForTitle("EVENTI"));
    ASSERT_TRUE(tapRow("Emergenze cardiologiche"));
    ASSERT_TRUE(waitForTitle("Dettaglio corso"));
    const std::size_t before = opened().size();

    // The sheet is walked to its message action, which Space presses.
    ASSERT_TRUE(tapRow("Responsabile del progetto"));
    ASSERT_TRUE(eventually([&] { return actionTitles().size() == 3; }));
    for (int i = 0; i < 3 && !showsText(shownText(QApplication::focusWidget()),
                                        "Scrivi a a.colombo@quorvel-education.example");
         ++i)
        key(Qt::Key_Down);
    key(Qt::Key_Space);
    ASSERT_TRUE(waitForTitle("Nuovo messaggio"));
    EXPECT_TRUE(focusOnTop()) << focusName().toStdString();
    EXPECT_EQ(QApplication::focusWidget(), findNamed("bodyField")) << focusName().toStdString();

    // Shift+Tab goes back through the composer's fields, round and round; Space types.
    pressKeepingFocus({{Qt::Key_Backtab, Qt::ShiftModifier}});
    EXPECT_EQ(QApplication::focusWidget(), findNamed("subjectField")) << focusName().toStdString();
    const QString subject = fieldText("subjectField");
    key(Qt::Key_End);
    key(Qt::Key_Space);
    EXPECT_EQ(screenTitle(), "Nuovo messaggio");
    EXPECT_EQ(fieldText("subjectField"), subject + " ");
    for (int i = 0; i < 12; ++i)
        pressKeepingFocus({{Qt::Key_Backtab, Qt::ShiftModifier}});
    EXPECT_EQ(screenTitle(), "Nuovo messaggio");

    key(Qt::Key_Escape);
    ASSERT_TRUE(waitForTitle("Dettaglio corso"));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(opened().size(), before);
}

TEST_F(KeyboardJourney, TheScreenUnderTheReaderIsOutOfReachOfTheKeys) {
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_TRUE(tap("Info"));
    ASSERT_TRUE(waitForTitle("Informazioni"));
    QWidget* info = topScreen();
    const std::size_t before = opened().size();
    ASSERT_TRUE(tapRow("Qualità"));
    ASSERT_TRUE(eventually([&] { return topScreen() != info && topScreen()->isVisible(); }));
    ASSERT_TRUE(waitUntilIdle());
    // The information menu is hidden under the reader: no key reaches its bar or its rows.
    EXPECT_FALSE(info->isVisible());
    for (int i = 0; i < 20; ++i) {
        key(Qt::Key_Tab);
        EXPECT_TRUE(focusOnTop()) << "after " << i + 1 << " Tab the focus is on "
                                  << focusName().toStdString();
    }
    // The arrow turns the reader's page; nothing of the menu below moves or opens.
    const std::int64_t page = readerPageInSight();
    ASSERT_GT(page, 0);
    key(Qt::Key_Right);
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(readerPageInSight(), page + 1);
    EXPECT_EQ(opened().size(), before);
    EXPECT_FALSE(info->isVisible());
}

} // namespace
} // namespace journey
