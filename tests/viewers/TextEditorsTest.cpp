/*
 * Checks the rule that limits text edits, then two text editors, one multi-line and one
 * single-line. allowsTextChange is tested alone over a table of cases. Each editor is pushed onto
 * the test navigation controller with a save callback that records every saved text. Each one is
 * then driven with key and mouse events sent synchronously and checked through its fields, buttons
 * and should-change and should-return methods.
 */
#include "ViewersTestSupport.h"
#include "ui/Strings.h"
#include "viewers/MyModifierStringOneLineViewController.h"
#include "viewers/MyModifierStringViewController.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

using viewers::allowsTextChange;

TEST(TextChangeRule, ShorteningIsAlwaysAllowedGrowingOnlyUpToTheLimit) {
    // Each case is a text of the given length in which the removed characters from start are
    // replaced by the added ones, together with the expected outcome for the limit.
    struct Case {
        qsizetype length, start, removed, added, limit;
        bool allowed;
    };
    // For example {150, 10, 1, 1, 100} stays 150 long, no shorter and above 100, so it is refused;
    // {150, 0, 150, 120, 100} ends at 120, shorter than 150, so it is allowed though above the
    // limit; {10, 8, 3, ...} reaches 11, past a text of 10.
    const Case cases[] = {
        {0, 0, 0, 100, 100, true},     // up to the limit
        {0, 0, 0, 101, 100, false},    // past it
        {99, 99, 0, 1, 100, true},     // typing the last one
        {100, 100, 0, 1, 100, false},  // typing beyond
        {150, 149, 1, 0, 100, true},   // deleting above the limit
        {150, 10, 1, 1, 100, false},   // replacing one by one above the limit
        {150, 0, 150, 120, 100, true}, // shorter, though still above
        {10, 8, 3, 0, 100, false},     // a range past the end
        {10, 11, 0, 1, 100, false},    {10, 10, 0, 0, 100, true}, // nothing at the end
    };
    // On failure the message prints the inputs, since the rows carry no names.
    for (const auto& c : cases)
        EXPECT_EQ(allowsTextChange(c.length, c.start, c.removed, c.added, c.limit), c.allowed)
            << c.length << " " << c.start << " " << c.removed << " " << c.added;
}

class TextEditorsTest : public viewers_test::ViewersTest {
protected:
    // Builds an editor of the given type from the three optional texts, registers a save callback
    // that appends to saved, and pushes it without animation.
    template <class Editor>
    std::shared_ptr<Editor> push(std::optional<QString> text, std::optional<QString> title,
                                 std::optional<QString> pageTitle) {
        auto editor = std::make_shared<Editor>(text, title, pageTitle);
        editor->setSavedPressed([this](const QString& t) { saved.push_back(t); });
        nav->pushViewController(editor, false);
        return editor;
    }
    // Types each character as a key press with no key code and the character as its text, with no
    // release.
    static void type(QWidget* w, const QString& text) {
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(w, &press);
        }
    }
    // Sends a single press of a key with no text, such as Return or Backspace.
    static void key(QWidget* w, int k) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &press);
    }
    std::vector<QString> saved;
};

TEST_F(TextEditorsTest, ShowsTheGivenTextsAndSavesTheEditedText) {
    auto editor =
        push<MyModifierStringViewController>("Didascalia", "Scrivi una didascalia", "Didascalia");
    EXPECT_EQ(editor->inputField()->toPlainText(), "Didascalia");
    EXPECT_EQ(editor->labelTitle()->text(), "Scrivi una didascalia");
    EXPECT_EQ(editor->pageTitle()->text(), "Didascalia");
    EXPECT_EQ(editor->saveButton()->text(), ui::loc("strlocSave"));
    EXPECT_EQ(editor->rightBarButton()->text(), ui::loc("strlocSave"));
    EXPECT_TRUE(nav->isNavigationBarHidden()); // its own bar instead
    viewers_test::snapshot(&window, "caption_editor");

    // Typing goes in at the cursor, so the cursor is first moved past the existing text.
    editor->inputField()->moveCursor(QTextCursor::End);
    type(editor->inputField(), " nuova");
    key(editor->inputField(), Qt::Key_Return); // a line break is an ordinary character
    type(editor->inputField(), "x");
    EXPECT_EQ(editor->inputField()->toPlainText(), "Didascalia nuova\nx");
    // Saving hands the edited text to the callback once, pops back to the root and shows the
    // navigation bar again.
    editor->saveButton()->click();
    EXPECT_EQ(saved, std::vector<QString>{"Didascalia nuova\nx"});
    EXPECT_EQ(nav->topViewController(), root);
    EXPECT_FALSE(nav->isNavigationBarHidden());
}

TEST_F(TextEditorsTest, AbsentTextsLeaveTheirViewsAndBackDoesNotSave) {
    auto editor =
        push<MyModifierStringOneLineViewController>(std::nullopt, std::nullopt, std::nullopt);
    // With no page title the text to show is an empty string, and the field starts empty.
    EXPECT_EQ(editor->pageTitleToVisualize(), QString());
    EXPECT_EQ(editor->inputField()->text(), QString());
    type(editor->inputField(), "Mario");
    // The back button is found by its object name; leaving this way pops without calling the save
    // callback.
    editor->view()->findChild<QPushButton*>("backButton")->click();
    EXPECT_TRUE(saved.empty());
    EXPECT_EQ(nav->topViewController(), root);
}

TEST_F(TextEditorsTest, SavingFromTheBarSavesAnUnchangedTextToo) {
    auto editor = push<MyModifierStringOneLineViewController>("Rossi", "Cognome", "Dati");
    // The bar's save button passes on the text even when nothing was edited.
    editor->rightBarButton()->click();
    EXPECT_EQ(saved, std::vector<QString>{"Rossi"});
}

TEST_F(TextEditorsTest, TheOneLineEditorHoldsALongTextBelowItsLimitOnlyByShrinking) {
    const QString long150(150, QChar('a'));
    auto editor = push<MyModifierStringOneLineViewController>(long150, "Nome", "Dati");
    auto* field = editor->inputField();
    EXPECT_EQ(field->text(), long150); // the given text is not cut
    // Arguments are location, length and replacement: inserting at 150 grows a text already above
    // the limit and is refused, deleting the last character shrinks it and is allowed, and
    // replacing one character by one keeps the length and is refused.
    EXPECT_FALSE(editor->textFieldShouldChangeCharactersInRange(150, 0, "x"));
    EXPECT_TRUE(editor->textFieldShouldChangeCharactersInRange(149, 1, ""));
    EXPECT_FALSE(editor->textFieldShouldChangeCharactersInRange(10, 1, "y"));

    // Typed for real: typing is refused, deleting allowed, replacing one by one refused.
    field->setCursorPosition(150);
    type(field, "x");
    EXPECT_EQ(field->text(), long150);
    key(field, Qt::Key_Backspace);
    EXPECT_EQ(field->text().size(), 149);
    // After the backspace the text is 149 long, still above the limit, so replacing the selected
    // first character by another keeps the length and is refused.
    field->setSelection(0, 1);
    type(field, "z");
    EXPECT_EQ(field->text(), QString(149, QChar('a')));

    // Return only closes the keyboard.
    field->setFocus();
    key(field, Qt::Key_Return);
    EXPECT_TRUE(saved.empty());
    // Return neither saves nor leaves the editor, and the should-return method answers false.
    EXPECT_FALSE(editor->textFieldShouldReturn(field));
    EXPECT_EQ(nav->topViewController(), editor);
}

TEST_F(TextEditorsTest, TheMultiLineEditorAcceptsAPasteUpToTenThousand) {
    // 9990 characters plus a 10-character paste reach exactly 10000, which is accepted; one more
    // character is then refused.
    auto editor = push<MyModifierStringViewController>(QString(9990, QChar('b')), "Testo", "");
    auto* view = editor->inputField();
    view->moveCursor(QTextCursor::End);
    view->insertPlainText(QString(10, QChar('c')));
    EXPECT_EQ(view->toPlainText().size(), 10000);
    view->moveCursor(QTextCursor::End);
    view->insertPlainText("d");
    EXPECT_EQ(view->toPlainText().size(), 10000);
    EXPECT_FALSE(view->toPlainText().contains('d'));
    // Lengths count UTF-16 code units: one emoji is two.
    EXPECT_FALSE(editor->textViewShouldChangeTextInRange(9999, 1, QString::fromUtf8("😀")));
    EXPECT_TRUE(editor->textViewShouldChangeTextInRange(9998, 2, QString::fromUtf8("😀")));
    EXPECT_FALSE(editor->textViewShouldReturn(view));
}

TEST_F(TextEditorsTest, ATapOutsideTheFieldEndsEditing) {
    auto editor = push<MyModifierStringViewController>("Testo", "Titolo", "Pagina");
    // The window is activated and the event loop pumped so that the field can really take focus
    // before the tap.
    window.activateWindow();
    editor->inputField()->setFocus();
    pump();
    ASSERT_TRUE(editor->inputField()->hasFocus());
    QWidget* label = editor->labelTitle();
    // Only a press is sent, at (2, 2) inside the title label; that alone takes the focus away from
    // the field.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), label->mapToGlobal(QPointF(2, 2)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(label, &press);
    EXPECT_FALSE(editor->inputField()->hasFocus());
}

} // namespace
