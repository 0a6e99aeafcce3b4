// A user reads a document of the information pages with the keyboard once the first clicks have
// opened it: the thumbnail grid, its pick, Escape; and once more with animations on, the pages
// sliding and the grid gliding as they do on screen.
#include "../ui/FocusCheck.h"
#include "JourneySupport.h"
#include "ui/Window.h"
#include "viewers/reader/ReaderViewController.h"
#include "viewers/reader/ThumbsViewController.h"

#include <QAccessible>
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <chrono>

namespace journey {
namespace {

class ReaderKeysJourney : public JourneyTest {
protected:
    // From the information menu to the reader on the quality document's first page.
    void openQualityDocument() {
        ASSERT_NO_FATAL_FAILURE(startApp());
        ASSERT_TRUE(tap("Info"));
        ASSERT_TRUE(waitForTitle("Informazioni"));
        ASSERT_TRUE(waitUntilStill());
        ASSERT_TRUE(tapRow("Qualità"));
        ASSERT_TRUE(waitForPage(1));
        ASSERT_TRUE(waitUntilStill());
    }
    // No screen is sliding in or out (a sliding picture takes the clicks until it ends).
    [[nodiscard]] bool waitUntilStill() {
        auto sliding = [&] {
            for (auto* t : window()->findChildren<QWidget*>("screenTransition"))
                if (t->isVisible()) return true;
            return false;
        };
        if (eventually([&] { return !sliding(); })) return true;
        ADD_FAILURE() << "a screen transition did not end";
        return false;
    }
    ReaderViewController* reader() const {
        for (ui::ViewController* vc = window()->topmostViewController(); vc;
             vc = vc->presentingViewController())
            if (auto* r = qobject_cast<ReaderViewController*>(vc)) return r;
        return nullptr;
    }
    ThumbsViewController* grid() const {
        return qobject_cast<ThumbsViewController*>(window()->topmostViewController());
    }
    QString focusName() const {
        QWidget* focus = QApplication::focusWidget();
        return focus ? focus->accessibleName() : QString("<no focus>");
    }
    [[nodiscard]] bool waitForPage(std::int64_t page) {
        if (eventually([&] { return readerPageInSight() == page && !reader()->isTurningPage(); }))
            return true;
        snapshotOnFailure(window());
        ADD_FAILURE() << "the reader shows page " << readerPageInSight() << ", not " << page
                      << "; the keyboard is with \"" << focusName().toStdString() << "\"";
        return false;
    }
    [[nodiscard]] bool waitForFocus(const QString& name) {
        if (eventually([&] { return focusName() == name; })) return true;
        ADD_FAILURE() << "the keyboard is with \"" << focusName().toStdString() << "\", not \""
                      << name.toStdString() << "\"";
        return false;
    }
    // Tab until the reader's thumbs button has the keyboard, as a user looks for it.
    [[nodiscard]] bool tabToThumbsButton() {
        QWidget* thumbs = reader()->mainToolbar()->thumbsButton();
        for (int i = 0; i < 4 && QApplication::focusWidget() != thumbs; ++i)
            key(Qt::Key_Tab);
        if (QApplication::focusWidget() == thumbs) return true;
        ADD_FAILURE() << "Tab did not reach the thumbs button; the keyboard is with \""
                      << focusName().toStdString() << "\"";
        return false;
    }
    // The grid's thumbnails on screen, in reading order.
    std::vector<QWidget*> thumbs() const {
        std::vector<QWidget*> out;
        QWidget* screen = topScreen();
        if (!screen || !grid()) return out;
        for (auto* w : screen->findChildren<QWidget*>())
            if (w->inherits("ThumbsPageThumb") && w->isVisible()) out.push_back(w);
        std::sort(out.begin(), out.end(), [this](QWidget* a, QWidget* b) {
            const QPoint pa = centreOf(a), pb = centreOf(b);
            return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
        });
        return out;
    }
    QPoint thumbsButtonPos() const { return QPoint(window()->width() - 44, 34); }
};

TEST_F(ReaderKeysJourney, AfterAGridPickTheKeysStayWithTheReaderAndEscapeClosesTheGridThenIt) {
    ASSERT_NO_FATAL_FAILURE(openQualityDocument());

    // The grid opened and a thumbnail picked with the mouse: the keys turn the reader's pages.
    ASSERT_TRUE(clickAt(thumbsButtonPos()));
    ASSERT_TRUE(eventually([&] { return thumbs().size() == 3; })) << thumbs().size();
    ASSERT_TRUE(click(thumbs()[1]));
    ASSERT_TRUE(waitForPage(2));
    key(Qt::Key_Right);
    ASSERT_TRUE(waitForPage(3));
    // Keys meant for a list reach no screen hidden behind the reader; the next page key shows
    // they were all handled.
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    key(Qt::Key_Home);
    ASSERT_TRUE(waitForPage(1));
    EXPECT_TRUE(reader() == window()->topmostViewController());

    // The keyboard alone from here: Tab to the thumbs button, Space opens the grid on the
    // thumbnail of the page shown, the arrows move, Return picks.
    ASSERT_TRUE(tabToThumbsButton());
    key(Qt::Key_Space);
    ASSERT_TRUE(eventually([&] { return grid() != nullptr; })) << "Space opened no grid";
    ASSERT_TRUE(waitForFocus("Pagina 1"));
    key(Qt::Key_Right);
    ASSERT_TRUE(waitForFocus("Pagina 2"));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitForPage(2));
    key(Qt::Key_Right);
    ASSERT_TRUE(waitForPage(3));

    // Escape closes the grid, back to the reader on its page; the next Escape the reader.
    ASSERT_TRUE(tabToThumbsButton());
    key(Qt::Key_Space);
    ASSERT_TRUE(eventually([&] { return grid() != nullptr; }));
    ASSERT_TRUE(waitForFocus("Pagina 3"));
    key(Qt::Key_Left);
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitForPage(3));
    key(Qt::Key_Left);
    ASSERT_TRUE(waitForPage(2));
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitForTitle("Informazioni"));
    EXPECT_FALSE(reader());
    EXPECT_TRUE(opened().empty());
}

TEST_F(ReaderKeysJourney, WithAnimationsOnThePagesSlideAndTheGridGlides) {
    keepAnimations();
    ASSERT_NO_FATAL_FAILURE(openQualityDocument());
    const int w = window()->width();
    const int h = window()->height();

    // A page key starts a slide; the page counts once the pages rest. The clock stands still
    // while the slide is looked at, so a busy machine cannot let it end before.
    clock().hold();
    key(Qt::Key_Right);
    EXPECT_TRUE(reader()->isTurningPage()) << "the page turned without sliding";
    clock().letGo();
    ASSERT_TRUE(waitForPage(2));
    EXPECT_DOUBLE_EQ(reader()->contentOffsetX(), reader()->scrollView()->width());

    // In a narrow window the grid has one column and scrolls: a quick flick glides on past
    // where the pointer let go, to the grid's end. (The sample's documents are short; the
    // window is made narrower than users can make it so that their pages need scrolling.)
    window()->setMinimumSize(200, 200);
    window()->resize(250, 240);
    ASSERT_TRUE(eventually([&] { return window()->size() == QSize(250, 240); }));
    ASSERT_TRUE(clickAt(thumbsButtonPos()));
    ASSERT_TRUE(eventually([&] { return !thumbs().empty(); }));
    ReaderThumbsView* grid = this->grid()->thumbsView();
    ASSERT_EQ(grid->thumbsX(), 1);
    const double before = grid->contentOffset().y();
    // One quick move: the flick's speed is its length over the time between two events, 90
    // points in 20 ms on the held clock.
    clock().hold();
    QTest::mousePress(handle(), Qt::LeftButton, Qt::NoModifier, QPoint(125, 200));
    clock().advance(std::chrono::milliseconds(20));
    QTest::mouseMove(handle(), QPoint(125, 110));
    QTest::mouseRelease(handle(), Qt::LeftButton, Qt::NoModifier, QPoint(125, 110));
    const double letGo = grid->contentOffset().y();
    EXPECT_GT(letGo, before) << "the drag did not move the grid with the pointer";
    EXPECT_TRUE(grid->isGliding()) << "the flick did not glide";
    clock().letGo();
    ASSERT_TRUE(eventually([&] { return !grid->isGliding(); }));
    EXPECT_GT(grid->contentOffset().y(), letGo);

    // The last thumbnail, picked with the keyboard.
    key(Qt::Key_End);
    ASSERT_TRUE(waitForFocus("Pagina 3"));
    key(Qt::Key_Return);
    window()->resize(w, h);
    ASSERT_TRUE(waitForPage(3));
    clock().hold();
    key(Qt::Key_Left);
    EXPECT_TRUE(reader()->isTurningPage());
    clock().letGo();
    ASSERT_TRUE(waitForPage(2));
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitForTitle("Informazioni"));
}

// The grid opened with the mouse alone shows no ring on the current page's thumbnail; the first
// key that moves in it brings the ring.
TEST_F(ReaderKeysJourney, TheGridOpenedByTheMouseShowsNoRingUntilAKeyIsUsed) {
    ASSERT_NO_FATAL_FAILURE(openQualityDocument());
    ASSERT_TRUE(clickAt(thumbsButtonPos()));
    ASSERT_TRUE(eventually([&] { return thumbs().size() == 3; })) << thumbs().size();
    ASSERT_TRUE(waitForFocus("Pagina 1"));
    ASSERT_TRUE(waitUntilStill());
    EXPECT_FALSE(ui_test::showsRing(QApplication::focusWidget()))
        << "a ring on the thumbnail of a grid opened by a click";
    key(Qt::Key_Right);
    ASSERT_TRUE(waitForFocus("Pagina 2"));
    const QStringList faults = ui_test::ringFaults(QApplication::focusWidget());
    EXPECT_TRUE(faults.isEmpty()) << faults.join("; ").toStdString();
}

// Opened from the information page as a user opens it, the quality document is text to a screen
// reader: the page holding the keyboard reads its words, and the next page its own.
TEST_F(ReaderKeysJourney, TheDocumentsPagesAreTextToAScreenReader) {
    ASSERT_NO_FATAL_FAILURE(openQualityDocument());
    auto pageText = [] {
        QWidget* focus = QApplication::focusWidget();
        QAccessibleInterface* page = focus ? QAccessible::queryAccessibleInterface(focus) : nullptr;
        QAccessibleTextInterface* text = page ? page->textInterface() : nullptr;
        return text ? text->text(0, text->characterCount()) : QString();
    };
    EXPECT_EQ(focusName(), "Pagina 1 di 3");
    ASSERT_TRUE(eventually([&] { return !pageText().isEmpty(); })) << "the page has no text";
    EXPECT_TRUE(pageText().contains(QString::fromUtf8("Politica per la qualità")))
        << pageText().toStdString();
    EXPECT_TRUE(pageText().contains("1. Missione")) << pageText().toStdString();
    key(Qt::Key_Right);
    ASSERT_TRUE(waitForPage(2));
    EXPECT_EQ(focusName(), "Pagina 2 di 3");
    EXPECT_TRUE(eventually([&] { return pageText().contains("3. Obiettivi"); }))
        << pageText().toStdString();
}

} // namespace
} // namespace journey
