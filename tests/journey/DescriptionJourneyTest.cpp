// A course description as a web publishing system stores it: written in HTML it reads formatted
// and its links go to the desktop through the same check as a document's; ten megabytes of it
// open, show their beginning and let the user go back.
#include "HeardEvents.h"
#include "JourneySupport.h"
#include "services/MyApp.h"
#include "services/MyDataManager.h"
#include "services/MyEventsManager.h"
#include "sync/SampleCatalogue.h"
#include "ui/DescriptionView.h"
#include "ui/PlainText.h"
#include "ui/Window.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <fstream>

namespace journey {
namespace {

const QString kCourse = QStringLiteral("Gestione del paziente con scompenso cardiaco cronico");

class DescriptionJourney : public JourneyTest {
protected:
    // The sample catalogue, the FAD course running now described by `content`.
    void describeCourse(const std::string& content) {
        const auto file = SampleCatalogue::installedFile();
        ASSERT_FALSE(SampleCatalogue::install(file).has_value());
        platform::Json tree = catalogueTree();
        auto& post = tree["prod"]["wp"]["posts"]["post"]["1401"];
        ASSERT_TRUE(post.is_object());
        post["post_content"] = content;
        std::ofstream(file) << platform::json::dump(tree);
    }
    void openRationale() {
        // The first update's wait ends after three quiet seconds; on a machine busy enough, reading
        // ten megabytes of tree can be quieter than that before the course is stored, and a list
        // keeps the courses it was opened with.
        ASSERT_TRUE(eventually(
            [] { return MyApp::dataManager()->eventsManager()->getEvent("1401").has_value(); },
            120000));
        ASSERT_TRUE(tap("Corsi FAD"));
        ASSERT_TRUE(waitForTitle("EVENTI"));
        ASSERT_TRUE(tapRow(kCourse));
        ASSERT_TRUE(waitForTitle("Dettaglio corso"));
        ASSERT_TRUE(tap("Razionale"));
        // The description is read after the screen came, off the main thread: however long a
        // busy machine lets that work wait, it comes.
        ASSERT_TRUE(eventually(
            [&] { return description() && !description()->document()->isEmpty(); }, 120000));
    }
    ui::DescriptionView* description() const {
        return qobject_cast<ui::DescriptionView*>(findNamed("rational"));
    }
    // A click on the words of the description, where they are drawn.
    bool clickWords(const QString& words) {
        auto* view = description();
        if (!view) return false;
        const QTextCursor found = view->document()->find(words);
        if (found.isNull()) return false;
        const QPoint at = view->viewport()->mapTo(window(), view->cursorRect(found).center());
        return clickAt(at);
    }
    QWidget* focus() const { return QApplication::focusWidget(); }
    // Tab until `w` has the focus.
    [[nodiscard]] bool tabTo(QWidget* w) {
        for (int i = 0; i < 40 && focus() != w; ++i)
            key(Qt::Key_Tab);
        return focus() == w;
    }
    // Near-black pixels of the window just round a link's words: the ring's outer line.
    int darkPixelsRound(ui::DescriptionView* view, const ui::DescriptionView::Link& link) const {
        QRect words;
        for (const QRect& r : view->linkRects(link))
            words |= r;
        const QRect band(view->viewport()->mapTo(window(), words.topLeft()), words.size());
        const QImage shot = window()
                                ->grab(band.adjusted(-6, -4, 6, 4))
                                .toImage()
                                .convertToFormat(QImage::Format_RGB32);
        // Outside the words only: a selected link is drawn in other colours.
        const QRect inside(QPoint(6, 4), words.size());
        int dark = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                dark += !inside.contains(x, y) && qGray(shot.pixel(x, y)) < 40;
        return dark;
    }
    // Whether a caret move of `view` to `position` was heard.
    static bool caretHeard(const std::vector<int>& carets, int position) {
        return std::find(carets.begin(), carets.end(), position) != carets.end();
    }
    // The caret moves a text view tells screen readers of.
    class CaretsHeard {
    public:
        explicit CaretsHeard(QObject* watched) : watched_(watched) {
            self() = this;
            QAccessible::installUpdateHandler(record);
            ui_test::setAccessibilityEventsOn(true);
        }
        ~CaretsHeard() {
            ui_test::setAccessibilityEventsOn(false);
            QAccessible::installUpdateHandler(nullptr);
            self() = nullptr;
        }
        CaretsHeard(const CaretsHeard&) = delete;
        CaretsHeard& operator=(const CaretsHeard&) = delete;
        std::vector<int> carets;
        // Links heard as they got the focus: name, then address.
        std::vector<std::pair<QString, QString>> links;

    private:
        static CaretsHeard*& self() {
            static CaretsHeard* current = nullptr;
            return current;
        }
        static void record(QAccessibleEvent* e) {
            CaretsHeard* me = self();
            if (!me) return;
            if (e->type() == QAccessible::TextCaretMoved && e->object() == me->watched_)
                me->carets.push_back(static_cast<QAccessibleTextCursorEvent*>(e)->cursorPosition());
            if (e->type() == QAccessible::Focus && e->accessibleInterface() &&
                e->accessibleInterface()->role() == QAccessible::Link &&
                e->object()->parent() == me->watched_)
                me->links.emplace_back(e->accessibleInterface()->text(QAccessible::Name),
                                       e->accessibleInterface()->text(QAccessible::Description));
        }
        QObject* watched_;
    };
};

TEST_F(DescriptionJourney, AnHtmlDescriptionReadsFormattedAndItsLinksAreChecked) {
    ASSERT_NO_FATAL_FAILURE(describeCourse(
        "<p>Formazione a distanza <strong>in corso</strong></p>\n<ul><li>Primo modulo</li>"
        "<li>Secondo modulo</li></ul>\n<p>Iscrizioni sulla <a "
        "href=\"https://example.org/iscrizione?corso=1401\">pagina del corso</a>, programma nel "
        "<a href=\"file:///etc/passwd\">file allegato</a>.</p><img "
        "src=\"https://tracker.example/pixel.gif\">"));
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_NO_FATAL_FAILURE(openRationale());
    const QString shown = description()->toPlainText();
    EXPECT_TRUE(shown.startsWith("Formazione a distanza in corso")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("Secondo modulo"));
    EXPECT_FALSE(shown.contains('<')) << shown.toStdString();

    std::size_t before = opened().size();
    ASSERT_TRUE(clickWords("pagina del corso"));
    EXPECT_EQ(nextOpened(before), "https://example.org/iscrizione?corso=1401");
    // The mouse leads: the link keeps no mark, the caret stays where the click was.
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_FALSE(description()->textCursor().hasSelection())
        << description()->textCursor().selectedText().toStdString();

    // A file is not a page: nothing reaches the desktop, an alert names the address.
    before = opened().size();
    ASSERT_TRUE(clickWords("file allegato"));
    ASSERT_TRUE(waitForText(
        "La descrizione rimanda a un indirizzo che qui non si apre: file:///etc/passwd"));
    ASSERT_TRUE(tapAction("Ok"));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(opened().size(), before);
}

// A description read from the keyboard: its caret moves by line and word as a document's does and
// is heard; Tab goes from link to link, each heard by its text and address and ringed; Return
// opens the one ringed; past the last link Tab leaves the text.
TEST_F(DescriptionJourney, AnHtmlDescriptionIsReadByItsCaretAndTabReachesItsLinks) {
    ASSERT_NO_FATAL_FAILURE(describeCourse(
        "<p>Formazione a distanza <strong>in corso</strong>, in tre moduli.</p>\n<p>Iscrizioni "
        "sulla <a href=\"https://example.org/iscrizione?corso=1401\">pagina del corso</a>, "
        "domande a <a href=\"mailto:corsi@example.org\">corsi@example.org</a>.</p>\n<p>Ultima "
        "riga.</p>"));
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_NO_FATAL_FAILURE(openRationale());
    ui::DescriptionView* view = description();
    ASSERT_TRUE(tabTo(view));
    ASSERT_TRUE(waitUntilIdle());
    CaretsHeard heard(view);

    // By line, then by word.
    ASSERT_EQ(view->textCursor().position(), 0);
    key(Qt::Key_Down);
    const int secondLine = view->document()->findBlockByNumber(1).position();
    EXPECT_EQ(view->textCursor().position(), secondLine);
    EXPECT_TRUE(caretHeard(heard.carets, secondLine));
    key(Qt::Key_Right, Qt::ControlModifier);
    const int word = view->textCursor().position();
    EXPECT_EQ(view->document()->toPlainText().mid(secondLine, word - secondLine).trimmed(),
              "Iscrizioni");
    EXPECT_TRUE(caretHeard(heard.carets, word));
    EXPECT_FALSE(view->focusedLink());

    // Tab: the first link after the caret, selected, heard and ringed.
    const auto first = view->links().at(0);
    const int unringed = darkPixelsRound(view, first);
    key(Qt::Key_Tab);
    ASSERT_EQ(focus(), view);
    ASSERT_TRUE(view->focusedLink());
    EXPECT_EQ(view->focusedLink()->address, "https://example.org/iscrizione?corso=1401");
    EXPECT_EQ(view->textCursor().selectedText(), "pagina del corso");
    EXPECT_TRUE(caretHeard(heard.carets, first.end));
    ASSERT_EQ(heard.links.size(), 1u);
    EXPECT_EQ(heard.links[0].first, "pagina del corso");
    EXPECT_EQ(heard.links[0].second, "https://example.org/iscrizione?corso=1401");
    ASSERT_TRUE(waitUntilIdle());
    QRect words;
    for (const QRect& r : view->linkRects(first))
        words |= r;
    EXPECT_GT(darkPixelsRound(view, first), unringed + words.width())
        << "no ring round the link Tab reached";

    // Return opens it.
    std::size_t before = opened().size();
    key(Qt::Key_Return);
    EXPECT_EQ(nextOpened(before), "https://example.org/iscrizione?corso=1401");
    ASSERT_TRUE(waitUntilIdle());

    // On to the mail address and back.
    key(Qt::Key_Tab);
    ASSERT_TRUE(view->focusedLink());
    EXPECT_EQ(view->focusedLink()->address, "mailto:corsi@example.org");
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(view->focusedLink());
    EXPECT_EQ(view->focusedLink()->address, "https://example.org/iscrizione?corso=1401");
    ASSERT_EQ(heard.links.size(), 3u);
    EXPECT_EQ(heard.links[1].first, "corsi@example.org");
    EXPECT_EQ(heard.links[2].first, "pagina del corso");

    // A caret key leaves the link for the text; past the last link Tab leaves the text.
    key(Qt::Key_Down);
    EXPECT_FALSE(view->focusedLink());
    EXPECT_FALSE(view->textCursor().hasSelection());
    key(Qt::Key_End, Qt::ControlModifier);
    key(Qt::Key_Tab);
    EXPECT_NE(focus(), view);
}

// The privacy policy, a long plain text, read by its caret from the keyboard.
TEST_F(DescriptionJourney, ThePrivacyPolicyIsReadByItsCaret) {
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_TRUE(tap("Info"));
    ASSERT_TRUE(waitForTitle("Informazioni"));
    ASSERT_TRUE(tapRow("Privacy policy"));
    ASSERT_TRUE(waitForTitle("Privacy policy"));
    auto* text = qobject_cast<ui::TextView*>(findNamed("message"));
    ASSERT_TRUE(text);
    ASSERT_TRUE(tabTo(text));
    CaretsHeard heard(text);
    ASSERT_EQ(text->textCursor().position(), 0);
    // Down goes to the next line as laid out (a paragraph wraps over several).
    key(Qt::Key_Down);
    const int caret = text->textCursor().position();
    EXPECT_GT(caret, 0);
    const QTextBlock block = text->document()->findBlock(caret);
    const QTextLine line = block.layout()->lineForTextPosition(caret - block.position());
    ASSERT_TRUE(line.isValid());
    EXPECT_EQ(line.textStart() + block.position(), caret) << "the caret is not at a line's start";
    EXPECT_TRUE(caretHeard(heard.carets, caret));
    key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(text->textCursor().position(), text->document()->characterCount() - 1);
    EXPECT_TRUE(caretHeard(heard.carets, text->document()->characterCount() - 1));
}

TEST_F(DescriptionJourney, TenMegabytesOfDescriptionOpenAndGoBack) {
    std::string content;
    const std::size_t tenMegabytes = 10u << 20;
    content.reserve(tenMegabytes + 64);
    for (int line = 0; content.size() < tenMegabytes; ++line)
        content +=
            "Riga " + std::to_string(line) + " del razionale del corso, scritta per intero.\n";
    ASSERT_NO_FATAL_FAILURE(describeCourse(content));
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_NO_FATAL_FAILURE(openRationale());
    const QString shown = description()->toPlainText();
    EXPECT_TRUE(shown.startsWith("Riga 0 del razionale"));
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
    EXPECT_LE(shown.size(), ui::DescriptionView::kShownLength + 1);
    ASSERT_TRUE(tapNamed("backButton"));
    ASSERT_TRUE(waitForTitle("EVENTI"));
    ASSERT_TRUE(waitUntilIdle());
    // The list is back in its place, nothing of the course left half slid over it.
    EXPECT_FALSE(findNamed("rational"));
    EXPECT_TRUE(findText(kCourse));
}

} // namespace
} // namespace journey
