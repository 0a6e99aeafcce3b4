// The reader as a keyboard and screen-reader user meets it, the zoom's overshoot, and where a
// document's links may lead. Clicks and keys go through the window.
#include "platform/UrlOpener.h"
#include "platform/pdf/PdfTestFiles.h"
#include "ui/AccessibilityEvents.h"
#include "ui/AlertController.h"
#include "ui/FocusRing.h"
#include "ui/Strings.h"
#include "viewers/ViewersTestSupport.h"
#include "viewers/reader/ReaderDocument.h"
#include "viewers/reader/ReaderViewController.h"
#include "viewers/reader/ThumbsPageThumb.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <fstream>
#include <sstream>

namespace {

using viewers_test::ViewersTest;

class ReaderKeysTest : public ViewersTest {
protected:
    ReaderKeysTest() { window.resize(390, 844); }
    ~ReaderKeysTest() override { ui::Strings::shared().load("it"); }

    void open(const std::string& pdf) {
        const auto file = documents() / "tasti.pdf";
        pdf_test::writeFile(file, pdf);
        auto document = ReaderDocument::withDocumentFilePath(file, "");
        ASSERT_TRUE(document);
        reader = ReaderViewController::initWithReaderDocument(document);
        reader->setDelegate(&closer);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 10000));
        nav->presentViewController(reader, false);
        pump();
        pump();
        ASSERT_EQ(reader->currentPage(), 1);
    }

    static std::string pages(int count) {
        std::vector<pdf_test::PageSpec> specs(static_cast<std::size_t>(count));
        for (auto& s : specs) {
            s.width = 300;
            s.height = 400;
        }
        return pdf_test::makeDocument(specs);
    }

    QWindow* handle() { return window.windowHandle(); }
    QPoint inWindow(QWidget* w, QPoint at) { return w->mapTo(&window, at); }
    void click(QWidget* w, QPoint at) {
        QTest::mouseClick(handle(), Qt::LeftButton, Qt::NoModifier, inWindow(w, at));
        pump();
    }
    void click(QWidget* w) { click(w, w->rect().center()); }
    // A key to whatever holds the keyboard focus, as the keyboard sends it.
    void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(handle(), static_cast<Qt::Key>(k), modifiers);
        pump();
    }
    std::shared_ptr<ThumbsViewController> grid() {
        return std::dynamic_pointer_cast<ThumbsViewController>(reader->presentedViewController());
    }
    static QString nameOf(QWidget* w) {
        QAccessibleInterface* a = w ? QAccessible::queryAccessibleInterface(w) : nullptr;
        return a ? a->text(QAccessible::Name) : QString("<none>");
    }
    QWidget* focus() { return QApplication::focusWidget(); }

    struct Closer : ReaderViewControllerDelegate {
        int closed = 0;
        void dismissReaderViewController(ReaderViewController*) override { ++closed; }
    } closer;
    std::shared_ptr<ReaderViewController> reader;
};

TEST_F(ReaderKeysTest, AfterAGridPickOrItsBackButtonTheReaderHasTheKeys) {
    ASSERT_NO_FATAL_FAILURE(open(pages(12)));
    // The page shown holds the keys from the start.
    key(Qt::Key_Right);
    ASSERT_EQ(reader->currentPage(), 2);

    // The grid, opened by a click, has its current page's thumbnail focused; the arrows move
    // and Return picks.
    click(reader->mainToolbar()->thumbsButton());
    ASSERT_TRUE(grid());
    EXPECT_EQ(nameOf(focus()), "Pagina 2");
    key(Qt::Key_Right);
    key(Qt::Key_Down);
    EXPECT_EQ(nameOf(focus()), "Pagina 6");
    key(Qt::Key_Return);
    ASSERT_FALSE(grid());
    EXPECT_EQ(reader->currentPage(), 6);
    key(Qt::Key_Right);
    EXPECT_EQ(reader->currentPage(), 7);
    key(Qt::Key_End);
    EXPECT_EQ(reader->currentPage(), 12);

    // A pick by a click on a thumbnail, then by the back button: the keys still turn pages.
    click(reader->mainToolbar()->thumbsButton());
    ASSERT_TRUE(grid());
    ReaderThumbsView* thumbs = grid()->thumbsView();
    ReaderThumbView* third = nullptr;
    for (auto* cell : thumbs->visibleCells())
        if (cell->tag() == 2) third = cell;
    ASSERT_TRUE(third);
    click(third);
    ASSERT_FALSE(grid());
    EXPECT_EQ(reader->currentPage(), 3);
    key(Qt::Key_Left);
    EXPECT_EQ(reader->currentPage(), 2);
    click(reader->mainToolbar()->thumbsButton());
    ASSERT_TRUE(grid());
    click(grid()->mainToolbar()->doneButton());
    ASSERT_FALSE(grid());
    key(Qt::Key_Home);
    EXPECT_EQ(reader->currentPage(), 1);

    // Escape closes the grid, back to the reader at its page, then the reader.
    click(reader->mainToolbar()->thumbsButton());
    ASSERT_TRUE(grid());
    key(Qt::Key_Down);
    key(Qt::Key_Escape);
    ASSERT_FALSE(grid());
    EXPECT_EQ(reader->currentPage(), 1);
    EXPECT_EQ(closer.closed, 0);
    key(Qt::Key_PageDown);
    EXPECT_EQ(reader->currentPage(), 2);
    key(Qt::Key_Escape);
    EXPECT_EQ(closer.closed, 1);
}

TEST_F(ReaderKeysTest, TabReachesTheBarsButtonsAndTheirKeysStayTheReaders) {
    ASSERT_NO_FATAL_FAILURE(open(pages(5)));
    // Tab from the page: the close button, then the thumbs button; a click leaves no focus.
    key(Qt::Key_Tab);
    EXPECT_EQ(focus(), reader->mainToolbar()->doneButton());
    key(Qt::Key_Tab);
    EXPECT_EQ(focus(), reader->mainToolbar()->thumbsButton());
    // The page keys still turn pages there; Return presses the button.
    key(Qt::Key_Right);
    EXPECT_EQ(reader->currentPage(), 2);
    key(Qt::Key_Return);
    ASSERT_TRUE(grid());
    // In the grid, Tab walks the thumbnails in page order, and Return on the back button
    // closes it.
    EXPECT_EQ(nameOf(focus()), "Pagina 2");
    key(Qt::Key_Tab);
    EXPECT_EQ(nameOf(focus()), "Pagina 3");
    key(Qt::Key_Backtab);
    key(Qt::Key_Backtab);
    EXPECT_EQ(nameOf(focus()), "Pagina 1");
    // Focus handed to the screen as a whole goes on to the thumbnail the keyboard was on.
    grid()->mainToolbar()->doneButton()->setFocus(Qt::TabFocusReason);
    grid()->view()->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(nameOf(focus()), "Pagina 1");
    grid()->mainToolbar()->doneButton()->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Return);
    EXPECT_FALSE(grid());
    EXPECT_EQ(reader->currentPage(), 2);
}

TEST_F(ReaderKeysTest, TheArrowsScrollTheGridAndTheThumbnailsReadInPageOrder) {
    ASSERT_NO_FATAL_FAILURE(open(pages(60)));
    click(reader->mainToolbar()->thumbsButton());
    ASSERT_TRUE(grid());
    ReaderThumbsView* thumbs = grid()->thumbsView();
    // Down to the last page and back up: the grid scrolls to keep the focused thumbnail in
    // view and recycles its cells out of page order.
    key(Qt::Key_End);
    EXPECT_EQ(nameOf(focus()), "Pagina 60");
    // The focused thumbnail, and only it, shows its ring.
    for (auto* cell : thumbs->visibleCells())
        EXPECT_EQ(static_cast<ThumbsPageThumb*>(cell)->focusRing()->isVisible(), cell == focus())
            << cell->tag();
    for (int i = 0; i < 12; ++i)
        key(Qt::Key_Up);
    EXPECT_EQ(nameOf(focus()), "Pagina 24");
    key(Qt::Key_PageUp);
    key(Qt::Key_Home);
    EXPECT_EQ(nameOf(focus()), "Pagina 1");
    EXPECT_EQ(thumbs->contentOffset().y(), -thumbs->topContentInset());
    for (int i = 0; i < 20; ++i)
        key(Qt::Key_Down);
    const QString far = nameOf(focus());
    EXPECT_EQ(far, "Pagina 58") << "the last row has pages 58 to 60";
    QWidget* focused = focus();
    const QRect shown(focused->mapTo(thumbs->viewport(), QPoint(0, 0)), focused->size());
    EXPECT_TRUE(thumbs->viewport()->rect().contains(shown));

    // As a screen reader reads the grid: buttons named by their pages, in page order.
    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(thumbs->widget());
    ASSERT_TRUE(grid);
    QStringList names;
    for (int i = 0; i < grid->childCount(); ++i) {
        QAccessibleInterface* child = grid->child(i);
        if (child->state().invisible) continue;
        EXPECT_EQ(child->role(), QAccessible::Button)
            << child->text(QAccessible::Name).toStdString();
        EXPECT_TRUE(child->state().focusable);
        names << child->text(QAccessible::Name);
    }
    ASSERT_GE(names.size(), 6);
    for (int i = 1; i < names.size(); ++i)
        EXPECT_LT(names[i - 1].mid(7).toInt(), names[i].mid(7).toInt())
            << names.join(", ").toStdString();
    EXPECT_TRUE(names.contains(far));

    // Its press action picks the page.
    QAccessibleInterface* page57 = nullptr;
    for (auto* cell : thumbs->visibleCells())
        if (cell->tag() == 56) page57 = QAccessible::queryAccessibleInterface(cell);
    ASSERT_TRUE(page57 && page57->actionInterface());
    page57->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    pump();
    EXPECT_FALSE(this->grid());
    EXPECT_EQ(reader->currentPage(), 57);
}

TEST_F(ReaderKeysTest, AScreenReaderHearsTheButtonsAndThePageInItalianAndEnglish) {
    for (const char* language : {"it", "en"}) {
        SCOPED_TRACE(language);
        ui::Strings::shared().load(language);
        const bool it = std::string(language) == "it";
        ASSERT_NO_FATAL_FAILURE(open(pages(40)));
        ReaderMainToolbar* bar = reader->mainToolbar();
        const struct {
            QWidget* button;
            QString name;
        } buttons[] = {
            {bar->doneButton(), it ? "Chiudi il documento" : "Close the document"},
            {bar->thumbsButton(), it ? "Miniature delle pagine" : "Page thumbnails"},
        };
        for (const auto& b : buttons) {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(b.button);
            EXPECT_EQ(a->role(), QAccessible::Button);
            EXPECT_EQ(a->text(QAccessible::Name), b.name);
            EXPECT_TRUE(a->state().focusable);
        }
        // The page holding the focus names itself, bars shown or hidden.
        key(Qt::Key_End);
        key(Qt::Key_PageUp);
        EXPECT_EQ(nameOf(focus()), it ? "Pagina 39 di 40" : "Page 39 of 40");
        EXPECT_EQ(nameOf(reader->contentViews().at(39)), it ? "Pagina 39 di 40" : "Page 39 of 40");
        ReaderContentView* page = reader->contentViews().at(39);
        page->message()->contentViewTouchesBegan(page, {QPointF(1, 1), QPointF(2, 2)});
        ASSERT_EQ(reader->mainToolbar()->alpha(), 0.0);
        key(Qt::Key_Left);
        EXPECT_EQ(nameOf(focus()), it ? "Pagina 38 di 40" : "Page 38 of 40");

        click(bar->thumbsButton(), bar->thumbsButton()->rect().center());
        ASSERT_TRUE(grid());
        QAccessibleInterface* back =
            QAccessible::queryAccessibleInterface(grid()->mainToolbar()->doneButton());
        EXPECT_EQ(back->role(), QAccessible::Button);
        EXPECT_EQ(back->text(QAccessible::Name),
                  it ? "Torna al documento" : "Back to the document");
        EXPECT_TRUE(back->state().focusable);
        EXPECT_EQ(nameOf(focus()), it ? "Pagina 38" : "Page 38");
        key(Qt::Key_Escape);
        key(Qt::Key_Escape);
        ASSERT_EQ(closer.closed, 1);
        closer.closed = 0;
        nav->dismissViewControllerAnimated(false);
        pump();
    }
}

// The fifth double click at the maximum zoom overshoots and springs back around the pointer:
// the point under it stays; the sixth returns to the fitted page.
TEST_F(ReaderKeysTest, TheOvershootAtTheMaximumKeepsThePointUnderThePointer) {
    ASSERT_NO_FATAL_FAILURE(open(pages(2)));
    ReaderContentView* content = reader->contentViews().at(1);
    QWidget* port = content->viewport();
    const QPointF at(port->width() * 0.3, port->height() * 0.4);
    auto doubleClick = [&] {
        for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                          QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
            const bool down = type != QEvent::MouseButtonRelease;
            QMouseEvent event(type, at, port->mapToGlobal(at), Qt::LeftButton,
                              down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(port, &event);
        }
        pump();
    };
    // The page point (page units) under the pointer.
    auto underPointer = [&] {
        return content->contentPage()->mapFrom(port, at.toPoint()) / content->zoomScale();
    };
    for (int i = 0; i < 4; ++i)
        doubleClick();
    ASSERT_DOUBLE_EQ(content->zoomScale(), content->realMaximumZoom());
    const QPointF before = underPointer();
    doubleClick();
    EXPECT_TRUE(content->zoomBounced());
    EXPECT_DOUBLE_EQ(content->zoomScale(), content->realMaximumZoom());
    const QPointF after = underPointer();
    EXPECT_NEAR(after.x(), before.x(), 1.0);
    EXPECT_NEAR(after.y(), before.y(), 1.0);
    doubleClick();
    EXPECT_DOUBLE_EQ(content->zoomScale(), content->minimumZoomScale());
}

// A document's link reaches the desktop only as a web page, a mail or a phone call; anything
// else is refused with an alert naming the address.
TEST_F(ReaderKeysTest, ADocumentsLinksReachTheDesktopOnlyForWebMailAndPhone) {
    const struct {
        const char* uri;
        const char* handed;           // null: refused
        const char* action = nullptr; // another action than this URI's
    } links[] = {
        {"file:///etc/passwd", nullptr},
        {"FILE:///home/user/.ssh/id_rsa", nullptr},
        {"smb://server/share/setup.exe", nullptr},
        {"/usr/share/applications/terminal.desktop", nullptr},
        {"file:///tmp/launcher.desktop", nullptr},
        {"javascript:alert%281%29", nullptr},
        {"data:text/html,ciao", nullptr},
        {"allegati/altro.pdf", nullptr},
        {"ftp://example.org/file", nullptr},
        {"http:/senza-host", nullptr},
        {"tel:chiamami", nullptr},
        {"http://example.org/a", "http://example.org/a"},
        {"HTTPS://Example.org/B?q=1", "https://example.org/B?q=1"},
        {"www.example.org/c", "http://www.example.org/c"},
        {"mailto:info@example.org", "mailto:info@example.org"},
        {"tel:+39 02 1234 5678", "tel:+390212345678"},
        // The escapes a document wrote reach the desktop as written; only a "%" that starts no
        // escape is escaped.
        {"https://ok.invalid/a%20b?q=%C3%A8", "https://ok.invalid/a%20b?q=%C3%A8"},
        {"mailto:segreteria@ok.invalid?subject=Richiesta%20crediti",
         "mailto:segreteria@ok.invalid?subject=Richiesta%20crediti"},
        {"tel:%2B39 02 1234 5678", "tel:+390212345678"},
        {"https://ok.invalid/sconto 100%", "https://ok.invalid/sconto%20100%25"},
        // What is not followed is told, never silently dropped.
        {" https://ok.invalid/", nullptr},
        {"javascript:app.alert", nullptr, "<< /S /JavaScript /JS (app.alert\\(1\\)) >>"},
    };
    const int count = static_cast<int>(std::size(links));
    std::vector<pdf_test::PageSpec> specs(1);
    specs[0].width = 300;
    specs[0].height = 400;
    const double strip = 400.0 / count;
    std::string annots = "/Annots [";
    for (int i = 0; i < count; ++i) {
        const double top = 400 - strip * i;
        annots += "<< /Subtype /Link /Rect [60 " + std::to_string(top - strip + 2) + " 240 " +
                  std::to_string(top - 2) + "] /A " +
                  (links[i].action ? std::string(links[i].action)
                                   : "<< /S /URI /URI (" + std::string(links[i].uri) + ") >>") +
                  " >>";
    }
    specs[0].extra = annots + "]";
    ASSERT_NO_FATAL_FAILURE(open(pdf_test::makeDocument(specs)));
    auto* opener = dynamic_cast<platform::RecordingUrlOpener*>(platform::current().urlOpener.get());
    ASSERT_TRUE(opener);

    ReaderContentPage* page = reader->contentViews().at(1)->contentPage();
    const double unit = page->width() / 300.0;
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(links[i].uri);
        const std::size_t before = opener->opened().size();
        const QPoint at(static_cast<int>(150 * unit),
                        static_cast<int>((strip * i + strip / 2) * unit));
        click(page, at);
        loop().advance(std::chrono::milliseconds(QApplication::doubleClickInterval()));
        pump();
        auto alert =
            std::dynamic_pointer_cast<ui::AlertController>(reader->presentedViewController());
        if (links[i].handed) {
            ASSERT_EQ(opener->opened().size(), before + 1);
            EXPECT_EQ(opener->opened().back(), links[i].handed);
            EXPECT_FALSE(alert);
            continue;
        }
        EXPECT_EQ(opener->opened().size(), before);
        ASSERT_TRUE(alert) << "no alert";
        const QString title = alert->alertTitle().value_or("");
        EXPECT_TRUE(title.startsWith("Il documento rimanda a un indirizzo che qui non si apre"))
            << title.toStdString();
        // The address as the document gives it (spaces and brackets percent-encoded).
        EXPECT_TRUE(title.contains(QString(links[i].uri).left(12), Qt::CaseInsensitive))
            << title.toStdString();
        ASSERT_FALSE(alert->actionButtons().empty());
        click(alert->actionButtons().front());
        ASSERT_FALSE(reader->presentedViewController());
    }
}

// What a screen reader hears of the reader: the events the paging view sends, as the desktop's
// bridge would pass them on.
class ReaderListener {
public:
    ReaderListener() {
        self = this;
        previous_ = QAccessible::installUpdateHandler(&ReaderListener::handle);
        ui_test::setAccessibilityEventsOn(true);
    }
    ~ReaderListener() {
        ui_test::setAccessibilityEventsOn(false);
        QAccessible::installUpdateHandler(previous_);
        self = nullptr;
    }
    ReaderListener(const ReaderListener&) = delete;
    ReaderListener& operator=(const ReaderListener&) = delete;

    QObject* watched = nullptr;
    QStringList names; // the names it was told, in order
    QStringList texts; // the texts it was told of by updates
    std::vector<int> carets;

private:
    static void handle(QAccessibleEvent* event) {
        if (!self || !self->watched || event->object() != self->watched) return;
        if (event->type() == QAccessible::NameChanged)
            self->names << event->accessibleInterface()->text(QAccessible::Name);
        if (event->type() == QAccessible::TextUpdated)
            self->texts << static_cast<QAccessibleTextUpdateEvent*>(event)->textInserted();
        if (event->type() == QAccessible::TextCaretMoved)
            self->carets.push_back(
                static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition());
    }
    static inline ReaderListener* self = nullptr;
    QAccessible::UpdateHandler previous_ = nullptr;
};

std::string sampleDocument(const char* name) {
    std::ifstream in(std::filesystem::path(ECM_TEST_SOURCE_DIR) / "resources" / "catalogue" /
                         "documents" / name,
                     std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The provider's own document, as a screen reader meets it in the reader: the focused page has
// its text, read by lines and words; Down moves the caret a line; a page turn is heard by the new
// page's name and then its text.
TEST_F(ReaderKeysTest, AScreenReaderReadsThePagesTextByLinesAndWordsAndHearsATurn) {
    ReaderListener heard;
    const std::string pdf = sampleDocument("politica-qualita.pdf");
    ASSERT_FALSE(pdf.empty());
    ASSERT_NO_FATAL_FAILURE(open(pdf));
    heard.watched = focus();
    QAccessibleInterface* page = QAccessible::queryAccessibleInterface(focus());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->text(QAccessible::Name), "Pagina 1 di 3");
    EXPECT_EQ(page->role(), QAccessible::Document);
    EXPECT_TRUE(page->state().focused);
    EXPECT_TRUE(page->state().readOnly);
    QAccessibleTextInterface* text = page->textInterface();
    ASSERT_TRUE(text);
    ASSERT_TRUE(pumpUntil([&] { return text->characterCount() > 0; }));
    const QString all = text->text(0, text->characterCount());
    for (const char* words :
         {"Politica per la qualità", "La Direzione di Quorvel Education considera la qualità",
          "Sanitario Nazionale.", "1. Missione"})
        EXPECT_TRUE(all.contains(QString::fromUtf8(words))) << words << "\n" << all.toStdString();
    // In reading order: the title before the body.
    EXPECT_LT(all.indexOf("Politica per la qualità"), all.indexOf("1. Missione"));

    // By lines: the first is the header band's title, the line at "Politica" is the whole title.
    int start = -1, end = -1;
    EXPECT_EQ(text->textAtOffset(0, QAccessible::LineBoundary, &start, &end).trimmed(),
              "Quorvel Education");
    EXPECT_EQ(start, 0);
    const int politica = static_cast<int>(all.indexOf("Politica"));
    EXPECT_EQ(text->textAtOffset(politica + 3, QAccessible::LineBoundary, &start, &end).trimmed(),
              "Politica per la qualità");
    EXPECT_EQ(start, politica);
    // By words.
    EXPECT_EQ(text->textAtOffset(politica + 3, QAccessible::WordBoundary, &start, &end).trimmed(),
              "Politica");
    const int direzione = static_cast<int>(all.indexOf("Direzione"));
    EXPECT_EQ(text->textAtOffset(direzione + 1, QAccessible::WordBoundary, &start, &end).trimmed(),
              "Direzione");
    EXPECT_EQ(start, direzione);
    // A character's place is on the page shown, and the page's point there answers it.
    const QRect box = text->characterRect(politica);
    ReaderContentPage* shown = reader->contentViews().at(1)->contentPage();
    const QRect pageOnScreen(shown->mapToGlobal(QPoint(0, 0)), shown->size());
    EXPECT_TRUE(pageOnScreen.contains(box)) << box.x() << "," << box.y();
    EXPECT_GT(box.width(), 0);
    EXPECT_EQ(text->offsetAtPoint(box.center()), politica);

    // The caret starts at the top; Down moves it to the next line's start, Up back.
    EXPECT_EQ(text->cursorPosition(), 0);
    key(Qt::Key_Down);
    const int second = text->cursorPosition();
    EXPECT_GT(second, 0);
    EXPECT_EQ(all.at(second - 1), QChar('\n'));
    ASSERT_FALSE(heard.carets.empty());
    EXPECT_EQ(heard.carets.back(), second);
    key(Qt::Key_Up);
    EXPECT_EQ(text->cursorPosition(), 0);
    EXPECT_EQ(reader->currentPage(), 1) << "Up and Down turn no page";

    // A turn: the name first, then the new page's text.
    heard.names.clear();
    heard.texts.clear();
    key(Qt::Key_Right);
    ASSERT_EQ(reader->currentPage(), 2);
    ASSERT_TRUE(
        pumpUntil([&] { return text->text(0, text->characterCount()).contains("Obiettivi"); }));
    EXPECT_EQ(heard.names, QStringList{"Pagina 2 di 3"});
    ASSERT_FALSE(heard.texts.isEmpty());
    EXPECT_TRUE(heard.texts.back().contains("3. Obiettivi per l'anno in corso"));
    EXPECT_FALSE(text->text(0, text->characterCount()).contains("1. Missione"));
    EXPECT_EQ(text->cursorPosition(), 0);
}

// Where a link is: its text carries the address, and only its text.
TEST_F(ReaderKeysTest, AScreenReaderHearsWhereALinkIsAndWhereItLeads) {
    std::vector<pdf_test::PageSpec> specs(1);
    specs[0].width = 300;
    specs[0].height = 400;
    specs[0].content = "BT /F1 14 Tf 40 300 Td (Vedi il sito del provider) Tj ET "
                       "BT /F1 14 Tf 40 200 Td (Pagina due) Tj ET";
    specs[0].extra = "/Annots [<< /Subtype /Link /Rect [81 290 105 320] /A << /S /URI /URI "
                     "(https://ok.invalid/a%20b?q=1;r=2) >> >>]";
    ASSERT_NO_FATAL_FAILURE(open(pdf_test::makeDocument(specs)));
    QAccessibleTextInterface* text =
        QAccessible::queryAccessibleInterface(focus())->textInterface();
    ASSERT_TRUE(text);
    ASSERT_TRUE(pumpUntil([&] { return text->characterCount() > 0; }));
    const QString all = text->text(0, text->characterCount());
    const int sito = static_cast<int>(all.indexOf("sito"));
    ASSERT_GE(sito, 0) << all.toStdString();
    int start = -1, end = -1;
    EXPECT_EQ(text->attributes(sito + 1, &start, &end),
              "link:https%3A//ok.invalid/a%2520b?q=1%3Br=2;");
    EXPECT_EQ(all.mid(start, end - start), "sito");
    // Outside it, no link, over the run up to it.
    EXPECT_EQ(text->attributes(0, &start, &end), "");
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, sito);
    EXPECT_EQ(text->attributes(static_cast<int>(all.indexOf("Pagina")), &start, &end), "");
}

// A page that cannot be read, has no box or has no text reads as empty, and nothing breaks.
TEST_F(ReaderKeysTest, PagesWithoutTextReadAsEmpty) {
    std::vector<pdf_test::PageSpec> specs(3);
    specs[0].content = "0 0 1 rg 10 10 50 50 re f"; // a picture, no text
    specs[1].width = 0;                             // no box
    specs[1].height = 0;
    specs[2].content = "BT /F1 12 Tf 10 10 Td (( Tj ET q q q 1 0 0 cm BI ID \xff\xfe EI";
    ASSERT_NO_FATAL_FAILURE(open(pdf_test::makeDocument(specs)));
    for (int pageNumber = 1; pageNumber <= 3; ++pageNumber) {
        SCOPED_TRACE(pageNumber);
        if (pageNumber > 1) key(Qt::Key_Right);
        ASSERT_EQ(reader->currentPage(), pageNumber);
        QAccessibleInterface* page = QAccessible::queryAccessibleInterface(focus());
        ASSERT_TRUE(page && page->textInterface());
        QAccessibleTextInterface* text = page->textInterface();
        ReaderContentPage* shown = reader->contentViews().at(pageNumber)->contentPage();
        ASSERT_TRUE(pumpUntil([&] { return shown->pageText() != nullptr; }));
        EXPECT_EQ(text->characterCount(), 0);
        EXPECT_EQ(text->text(0, 10), "");
        int start = -1, end = -1;
        EXPECT_EQ(text->textAtOffset(0, QAccessible::LineBoundary, &start, &end), "");
        EXPECT_EQ(text->characterRect(0), QRect());
        EXPECT_EQ(text->offsetAtPoint(QPoint(10, 10)), -1);
        key(Qt::Key_Down);
        EXPECT_EQ(text->cursorPosition(), 0);
    }
}

} // namespace

namespace {

// A page with three links written out of reading order (a mail at the bottom, a web page at the
// top, a script in the middle) and a second page with a link of its own.
std::string linkedPages() {
    std::vector<pdf_test::PageSpec> specs(2);
    for (auto& s : specs) {
        s.width = 300;
        s.height = 400;
    }
    specs[0].content = "BT /F1 14 Tf 40 340 Td (Sito del provider) Tj ET "
                       "BT /F1 14 Tf 40 200 Td (Apri il modulo) Tj ET "
                       "BT /F1 14 Tf 40 60 Td (Scrivi alla segreteria) Tj ET";
    specs[0].extra =
        "/Annots [<< /Subtype /Link /Rect [36 55 200 75] /A << /S /URI /URI "
        "(mailto:segreteria@ok.invalid) >> >> "
        "<< /Subtype /Link /Rect [36 335 170 355] /A << /S /URI /URI (https://ok.invalid/) >> >> "
        "<< /Subtype /Link /Rect [36 195 150 215] /A << /S /JavaScript /JS (app.alert\\(1\\)) >> "
        ">>]";
    specs[1].content = "BT /F1 14 Tf 40 300 Td (Seconda pagina) Tj ET";
    specs[1].extra = "/Annots [<< /Subtype /Link /Rect [36 295 160 315] /A << /S /URI /URI "
                     "(https://ok.invalid/due) >> >>]";
    return pdf_test::makeDocument(specs);
}

} // namespace

// Tab walks the page's links in reading order between the page and the bars, each a link to a
// screen reader named by its words and address; Return follows one through the same checks as a
// tap; the links of a page turned away take no Tab.
TEST_F(ReaderKeysTest, TabReachesThePagesLinksAndReturnFollowsThem) {
    ASSERT_NO_FATAL_FAILURE(open(linkedPages()));
    auto* opener = dynamic_cast<platform::RecordingUrlOpener*>(platform::current().urlOpener.get());
    ASSERT_TRUE(opener);
    QWidget* pages = focus();
    ASSERT_TRUE(pages);
    ReaderContentPage* page = reader->contentViews().at(1)->contentPage();
    ASSERT_TRUE(pumpUntil([&] { return page->pageText() != nullptr; }));

    const char* expected[] = {"Sito del provider, https://ok.invalid/",
                              "Apri il modulo, javascript:app.alert(1)",
                              "Scrivi alla segreteria, mailto:segreteria@ok.invalid"};
    for (const char* name : expected) {
        key(Qt::Key_Tab);
        QAccessibleInterface* link = QAccessible::queryAccessibleInterface(focus());
        ASSERT_TRUE(link);
        // Shown by the ring round it.
        bool ringed = false;
        for (auto* ring : window.findChildren<ui::FocusRing*>())
            ringed = ringed || (ring->isVisible() && ring->widget() == focus());
        EXPECT_TRUE(ringed) << name;
        EXPECT_EQ(link->role(), QAccessible::Link);
        EXPECT_EQ(link->text(QAccessible::Name), name);
        EXPECT_TRUE(link->state().focused);
        ASSERT_TRUE(link->actionInterface());
        EXPECT_TRUE(link->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::pressAction()));
        // A link is found in the tree under the page it lies on.
        bool underPage = false;
        for (QAccessibleInterface* p = link->parent(); p && !underPage; p = p->parent())
            underPage = p->object() == pages;
        EXPECT_TRUE(underPage) << name;
    }
    viewers_test::snapshot(&window, "reader_link_ring");
    // Past the last link: the bars. Shift+Tab comes back to it.
    key(Qt::Key_Tab);
    EXPECT_EQ(focus(), reader->mainToolbar()->doneButton());
    key(Qt::Key_Backtab);
    EXPECT_EQ(nameOf(focus()), expected[2]);

    // Return hands the mail to the desktop; the script is refused with an alert.
    key(Qt::Key_Return);
    ASSERT_EQ(opener->opened().size(), 1u);
    EXPECT_EQ(opener->opened().back(), "mailto:segreteria@ok.invalid");
    key(Qt::Key_Backtab);
    key(Qt::Key_Return);
    auto alert = std::dynamic_pointer_cast<ui::AlertController>(reader->presentedViewController());
    ASSERT_TRUE(alert) << "the script was not refused";
    EXPECT_TRUE(alert->alertTitle().value_or("").contains("javascript:app.alert"));
    key(Qt::Key_Escape);
    ASSERT_FALSE(reader->presentedViewController());
    EXPECT_EQ(opener->opened().size(), 1u);
    // A screen reader's press on the first link follows it.
    key(Qt::Key_Backtab);
    QAccessibleInterface* first = QAccessible::queryAccessibleInterface(focus());
    ASSERT_EQ(first->text(QAccessible::Name), expected[0]);
    first->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    pump();
    ASSERT_EQ(opener->opened().size(), 2u);
    EXPECT_EQ(opener->opened().back(), "https://ok.invalid/");

    // A page key on a link turns the page; the keyboard goes back to the pages, and Tab to the
    // new page's own link.
    key(Qt::Key_Right);
    ASSERT_EQ(reader->currentPage(), 2);
    EXPECT_EQ(focus(), pages);
    key(Qt::Key_Tab);
    QAccessibleInterface* second = QAccessible::queryAccessibleInterface(focus());
    ASSERT_TRUE(second);
    EXPECT_EQ(second->role(), QAccessible::Link);
    EXPECT_TRUE(second->text(QAccessible::Name).endsWith("https://ok.invalid/due"))
        << second->text(QAccessible::Name).toStdString();
    key(Qt::Key_Tab);
    EXPECT_EQ(focus(), reader->mainToolbar()->doneButton());
}

// With a screen reader's caret on a link's words (Down moves it by lines), Return follows it.
TEST_F(ReaderKeysTest, ReturnFollowsTheLinkUnderTheReadingCaret) {
    ASSERT_NO_FATAL_FAILURE(open(linkedPages()));
    auto* opener = dynamic_cast<platform::RecordingUrlOpener*>(platform::current().urlOpener.get());
    ReaderContentPage* page = reader->contentViews().at(1)->contentPage();
    ASSERT_TRUE(pumpUntil([&] { return page->pageText() != nullptr; }));
    // The caret starts on the first line, the web page's link.
    auto* paging = reader->scrollView();
    auto onLink = [&] { return page->pageText()->linkAt(paging->caret()) != nullptr; };
    ASSERT_TRUE(onLink());
    key(Qt::Key_Return);
    ASSERT_EQ(opener->opened().size(), 1u);
    EXPECT_EQ(opener->opened().back(), "https://ok.invalid/");
    // Between links, Return does nothing.
    for (int i = 0; i < 6 && onLink(); ++i)
        key(Qt::Key_Down);
    ASSERT_FALSE(onLink());
    key(Qt::Key_Return);
    EXPECT_EQ(opener->opened().size(), 1u);
    EXPECT_FALSE(reader->presentedViewController());
    // On the script's words, Return is refused with an alert, as a tap is.
    for (int i = 0; i < 6 && !onLink(); ++i)
        key(Qt::Key_Down);
    key(Qt::Key_Return);
    auto alert = std::dynamic_pointer_cast<ui::AlertController>(reader->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_TRUE(alert->alertTitle().value_or("").contains("javascript:app.alert"));
    EXPECT_EQ(opener->opened().size(), 1u);
    key(Qt::Key_Escape);
    EXPECT_FALSE(reader->presentedViewController());
}

// Ctrl+plus zooms the page in, Ctrl+minus out to its fitted size and no further, Ctrl+0 fits it.
TEST_F(ReaderKeysTest, CtrlPlusMinusAndZeroZoomThePage) {
    ASSERT_NO_FATAL_FAILURE(open(pages(2)));
    ReaderContentView* content = reader->contentViews().at(1);
    const double fitted = content->minimumZoomScale();
    ASSERT_DOUBLE_EQ(content->zoomScale(), fitted);
    key(Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(content->zoomScale(), std::min(fitted * 2, content->realMaximumZoom()));
    key(Qt::Key_Equal, Qt::ControlModifier);
    const double twice = content->zoomScale();
    EXPECT_GT(twice, fitted * 2 - 1e-9);
    key(Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_LT(content->zoomScale(), twice);
    key(Qt::Key_Plus, Qt::ControlModifier);
    key(Qt::Key_0, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(content->zoomScale(), fitted);
    key(Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(content->zoomScale(), fitted);
    // The page keys still turn pages.
    EXPECT_EQ(reader->currentPage(), 1);
    key(Qt::Key_Right);
    EXPECT_EQ(reader->currentPage(), 2);
}

// A click on a side band turns the page as the click ends, with no wait for a second click; a
// double click there takes the turn back and zooms where it landed.
TEST_F(ReaderKeysTest, ASideBandTurnsAtOnceAndADoubleClickThereZooms) {
    ASSERT_NO_FATAL_FAILURE(open(pages(4)));
    QWidget* root = reader->view();
    const QPoint right(root->width() - 20, root->height() / 2);
    const QPoint left(20, root->height() / 2);
    click(root, right);
    EXPECT_EQ(reader->currentPage(), 2) << "the band waited for a second click";
    click(root, right);
    EXPECT_EQ(reader->currentPage(), 3);
    click(root, left);
    EXPECT_EQ(reader->currentPage(), 2);

    // A double click's events, each to the widget under the pointer as the window delivers it.
    const QPoint at = inWindow(root, right);
    for (auto type :
         {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonPress,
          QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        QWidget* under = window.childAt(at);
        ASSERT_TRUE(under);
        const QPoint local = under->mapFrom(&window, at);
        const bool down = type != QEvent::MouseButtonRelease;
        QMouseEvent event(type, local, under->mapToGlobal(local), Qt::LeftButton,
                          down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(under, &event);
    }
    pump();
    EXPECT_EQ(reader->currentPage(), 2);
    ReaderContentView* content = reader->contentViews().at(2);
    EXPECT_GT(content->zoomScale(), content->minimumZoomScale()) << "the double click did not zoom";
}

// The pages lie between the bars and inside the screen: the toolbar at rest covers no part of the
// page, and the ring round the focused pages is seen on all four sides.
TEST_F(ReaderKeysTest, ThePageLiesClearOfTheBarsAndItsRingIsSeenWhole) {
    for (const QSize size : {QSize(320, 568), QSize(390, 844), QSize(1280, 800)}) {
        SCOPED_TRACE(size.width());
        window.resize(size);
        ASSERT_NO_FATAL_FAILURE(open(pages(2)));
        ASSERT_TRUE(pumpUntil([&] { return window.size() == size; }));
        pump();
        QWidget* root = reader->view();
        ASSERT_TRUE(pumpUntil([&] { return reader->contentViews().count(1) > 0; }));
        viewers_test::snapshot(&window, "reader_between_bars_" + std::to_string(size.width()));
        const QRect screen(root->mapTo(&window, QPoint()), root->size());
        ReaderContentPage* page = reader->contentViews().at(1)->contentPage();
        const QRect shown(page->mapTo(&window, QPoint()), page->size());
        const QRect toolbar(reader->mainToolbar()->mapTo(&window, QPoint()),
                            reader->mainToolbar()->size());
        const QRect pagebar(reader->mainPagebar()->mapTo(&window, QPoint()),
                            reader->mainPagebar()->size());
        EXPECT_FALSE(shown.intersects(toolbar)) << "the toolbar covers the page";
        EXPECT_FALSE(shown.intersects(pagebar)) << "the page bar covers the page";
        // The focus ring lies inside the focused control's bounds.
        QWidget* focused = focus();
        ASSERT_EQ(focused, reader->scrollView());
        const QRect ringed(focused->mapTo(&window, QPoint()), focused->size());
        EXPECT_TRUE(screen.contains(ringed)) << "the ring's sides fall off the screen";
        EXPECT_FALSE(ringed.intersects(toolbar));
        EXPECT_FALSE(ringed.intersects(pagebar));
        nav->dismissViewControllerAnimated(false);
        reader.reset();
        pump();
    }
}
