// The reader driven as a user drives it: synthetic mouse, wheel, key and touch events. Time
// between events passes on the platform's fake clock.
#include "platform/pdf/PdfTestFiles.h"
#include "viewers/ViewersTestSupport.h"
#include "viewers/reader/ReaderDocument.h"
#include "viewers/reader/ReaderViewController.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <chrono>
#include <optional>

namespace {

using viewers_test::ViewersTest;

class ReaderNavigationTest : public ViewersTest {
protected:
    ReaderNavigationTest() {
        file = documents() / "pagine.pdf";
        std::vector<pdf_test::PageSpec> specs(4);
        for (auto& s : specs) {
            s.width = 300;
            s.height = 400;
            s.content = "0 0 1 rg 0 0 150 400 re f";
        }
        pdf_test::writeFile(file, pdf_test::makeDocument(specs));
        window.resize(390, 844);
    }

    void open() {
        auto document = ReaderDocument::withDocumentFilePath(file, "");
        ASSERT_TRUE(document);
        reader = ReaderViewController::initWithReaderDocument(document);
        nav->presentViewController(reader, false);
        pump();
        pump();
        ASSERT_EQ(reader->currentPage(), 1);
    }

    // The viewport of the page shown (where the user's pointer lands on the page).
    QWidget* pageViewport() { return reader->contentViews().at(reader->currentPage())->viewport(); }

    // `origin`: where the target's top left was on the screen when the gesture began (a page
    // moves under a dragging pointer; the pointer's screen position does not).
    void mouse(QWidget* target, QEvent::Type type, QPointF at, Qt::MouseButton button,
               Qt::MouseButtons buttons, std::optional<QPointF> origin = std::nullopt) {
        const QPointF global = origin ? *origin + at : target->mapToGlobal(at);
        QMouseEvent event(type, at, global, button, buttons, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }

    // A drag by `dx` in `steps` moves, `pause` apart on the clock.
    void drag(QWidget* target, QPointF from, double dx, int steps,
              std::chrono::milliseconds pause = std::chrono::milliseconds(0), double dy = 0) {
        const QPointF origin = target->mapToGlobal(QPointF(0, 0));
        mouse(target, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, origin);
        for (int i = 1; i <= steps; ++i) {
            clock().advance(pause);
            mouse(target, QEvent::MouseMove, from + QPointF(dx * i / steps, dy * i / steps),
                  Qt::NoButton, Qt::LeftButton, origin);
        }
        mouse(target, QEvent::MouseButtonRelease, from + QPointF(dx, dy), Qt::LeftButton,
              Qt::NoButton, origin);
        pump();
    }

    void wheel(QWidget* target, QPointF at, QPoint angle,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWheelEvent event(at, target->mapToGlobal(at), QPoint(), angle, Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
        pump();
    }

    void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, k, modifiers);
        QApplication::sendEvent(reader->view(), &event);
        pump();
    }

    // Lets the time a click waits for a second click pass.
    void waitOutDoubleClick() {
        loop().advance(std::chrono::milliseconds(QApplication::doubleClickInterval()));
        pump();
    }

    std::filesystem::path file;
    std::shared_ptr<ReaderViewController> reader;
};

TEST_F(ReaderNavigationTest, DragsAndFlicksTurnPagesAndShortSlowDragsSnapBack) {
    open();
    const QPointF middle = QRectF(pageViewport()->rect()).center();
    // Past half a page: the next page.
    drag(pageViewport(), middle, -250, 10);
    EXPECT_EQ(reader->currentPage(), 2);
    EXPECT_DOUBLE_EQ(reader->contentOffsetX(), reader->scrollView()->width());
    // A short quick flick (40 points in 20 ms): the next page again.
    drag(pageViewport(), middle, -40, 2, std::chrono::milliseconds(10));
    EXPECT_EQ(reader->currentPage(), 3);
    // A short slow drag (40 points in 240 ms) snaps back to the page it started on.
    drag(pageViewport(), middle, -40, 4, std::chrono::milliseconds(60));
    EXPECT_EQ(reader->currentPage(), 3);
    EXPECT_DOUBLE_EQ(reader->contentOffsetX(), 2.0 * reader->scrollView()->width());
    // A flick the other way: the previous page.
    drag(pageViewport(), middle, 40, 2, std::chrono::milliseconds(10));
    EXPECT_EQ(reader->currentPage(), 2);
    // A mostly vertical drag of a page that is not zoomed turns nothing.
    drag(pageViewport(), middle, -20, 4, std::chrono::milliseconds(0), 200);
    EXPECT_EQ(reader->currentPage(), 2);
    // No drag leaves the document.
    reader->showDocumentPage(1);
    drag(pageViewport(), middle, 300, 6);
    EXPECT_EQ(reader->currentPage(), 1);
    EXPECT_DOUBLE_EQ(reader->contentOffsetX(), 0.0);
}

TEST_F(ReaderNavigationTest, WheelAndKeysTurnPages) {
    open();
    const QPointF middle = QRectF(pageViewport()->rect()).center();
    wheel(pageViewport(), middle, QPoint(0, -120));
    EXPECT_EQ(reader->currentPage(), 2);
    // A touchpad sends small steps; a notch's worth turns one page.
    for (int i = 0; i < 4; ++i)
        wheel(pageViewport(), middle, QPoint(0, -30));
    EXPECT_EQ(reader->currentPage(), 3);
    wheel(pageViewport(), middle, QPoint(0, 120));
    EXPECT_EQ(reader->currentPage(), 2);

    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        std::int64_t page;
    } keys[] = {
        {Qt::Key_Right, Qt::NoModifier, 3},  {Qt::Key_PageDown, Qt::NoModifier, 4},
        {Qt::Key_Space, Qt::NoModifier, 4},  {Qt::Key_Left, Qt::NoModifier, 3},
        {Qt::Key_PageUp, Qt::NoModifier, 2}, {Qt::Key_Space, Qt::ShiftModifier, 1},
        {Qt::Key_End, Qt::NoModifier, 4},    {Qt::Key_Home, Qt::NoModifier, 1},
    };
    for (const auto& k : keys) {
        key(k.key, k.modifiers);
        EXPECT_EQ(reader->currentPage(), k.page) << k.key;
    }
}

TEST_F(ReaderNavigationTest, CtrlWheelZoomsAroundThePointerAndADragPansTheZoomedPage) {
    open();
    ReaderContentView* content = reader->contentViews().at(1);
    ReaderContentPage* page = content->contentPage();
    QWidget* port = content->viewport();
    const QPointF pointer(190, 420);
    // The page point under the pointer, in the page's own units.
    auto under = [&] { return page->mapFrom(port, pointer) / content->zoomScale(); };
    const double fit = content->zoomScale();
    // Three notches: the page then overflows the view both ways, so the point under the pointer
    // can stay where it is.
    QPointF before = under();
    wheel(port, pointer, QPoint(0, 3 * 120), Qt::ControlModifier);
    EXPECT_NEAR(content->zoomScale(), fit * 1.25 * 1.25 * 1.25, 1e-9);
    EXPECT_NEAR(under().x(), before.x(), 1.0);
    EXPECT_NEAR(under().y(), before.y(), 1.0);
    before = under();
    wheel(port, pointer, QPoint(0, 120), Qt::ControlModifier);
    EXPECT_NEAR(under().x(), before.x(), 1.0);
    EXPECT_NEAR(under().y(), before.y(), 1.0);
    before = under();
    wheel(port, pointer, QPoint(0, -120), Qt::ControlModifier);
    EXPECT_NEAR(under().x(), before.x(), 1.0);
    EXPECT_NEAR(under().y(), before.y(), 1.0);
    viewers_test::snapshot(reader->view(), "reader_zoomed_ctrl_wheel");
    // A touchpad's zoom gesture zooms around the pointer too.
    before = under();
    const double scale = content->zoomScale();
    QNativeGestureEvent gesture(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2,
                                pointer, pointer, port->mapToGlobal(pointer), 0.5, QPointF());
    QApplication::sendEvent(port, &gesture);
    EXPECT_NEAR(content->zoomScale(), scale * 1.5, 1e-9);
    EXPECT_NEAR(under().x(), before.x(), 1.0);
    EXPECT_NEAR(under().y(), before.y(), 1.0);
    // Never beyond the limits.
    for (int i = 0; i < 20; ++i)
        wheel(port, pointer, QPoint(0, 120), Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(content->zoomScale(), content->maximumZoomScale());
    EXPECT_EQ(reader->currentPage(), 1);

    // Zoomed, a drag pans the page and turns no page.
    const int x = content->horizontalScrollBar()->value();
    const int y = content->verticalScrollBar()->value();
    drag(port, QPointF(200, 300), -80, 8, std::chrono::milliseconds(0), -60);
    EXPECT_EQ(reader->currentPage(), 1);
    EXPECT_EQ(content->horizontalScrollBar()->value(), x + 80);
    EXPECT_EQ(content->verticalScrollBar()->value(), y + 60);
    // The wheel scrolls the zoomed page rather than turning it.
    wheel(port, pointer, QPoint(0, -120));
    EXPECT_EQ(reader->currentPage(), 1);
    EXPECT_GT(content->verticalScrollBar()->value(), y + 60);

    // Zoomed out again, a drag turns the page.
    content->zoomResetAnimated(false);
    drag(port, QPointF(200, 300), -250, 10);
    EXPECT_EQ(reader->currentPage(), 2);
}

TEST_F(ReaderNavigationTest, ClicksStillActAsTheTapsAndDoubleTaps) {
    open();
    QWidget* port = pageViewport();
    const QPointF right = port->mapFrom(reader->view(), QPointF(reader->view()->width() - 20, 350));
    mouse(port, QEvent::MouseButtonPress, right, Qt::LeftButton, Qt::LeftButton);
    mouse(port, QEvent::MouseButtonRelease, right, Qt::LeftButton, Qt::NoButton);
    pump();
    // A side band turns the page as the click ends, with no wait for a second click.
    ASSERT_EQ(reader->currentPage(), 2);

    // A double click in the middle zooms the page in.
    port = pageViewport();
    ReaderContentView* content = reader->contentViews().at(2);
    const QPointF centre = QRectF(port->rect()).center();
    mouse(port, QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
    mouse(port, QEvent::MouseButtonRelease, centre, Qt::LeftButton, Qt::NoButton);
    mouse(port, QEvent::MouseButtonDblClick, centre, Qt::LeftButton, Qt::LeftButton);
    mouse(port, QEvent::MouseButtonRelease, centre, Qt::LeftButton, Qt::NoButton);
    pump();
    EXPECT_NEAR(content->zoomScale(), 2 * content->minimumZoomScale(), 1e-9);
    EXPECT_EQ(reader->currentPage(), 2);
    // Its first click never acts as a single tap of its own.
    waitOutDoubleClick();
    EXPECT_NEAR(content->zoomScale(), 2 * content->minimumZoomScale(), 1e-9);
    EXPECT_EQ(reader->currentPage(), 2);
}

TEST_F(ReaderNavigationTest, PageTurnsSlideOneWidthUnlessAnimationsAreOff) {
    platform::current().settings->setString("KEY_UI_ANIMATIONS", "ENABLED");
    open();
    const double w = reader->scrollView()->width();
    using std::chrono::milliseconds;

    // A click in the right band: the pages slide left and the page counts once they rest.
    QWidget* port = pageViewport();
    const QPointF right = port->mapFrom(reader->view(), QPointF(reader->view()->width() - 20, 350));
    mouse(port, QEvent::MouseButtonPress, right, Qt::LeftButton, Qt::LeftButton);
    mouse(port, QEvent::MouseButtonRelease, right, Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(reader->isTurningPage());
    loop().advance(milliseconds(ReaderViewController::kPageTurnMs / 2));
    EXPECT_GT(reader->contentOffsetX(), 0.0);
    EXPECT_LT(reader->contentOffsetX(), w);
    EXPECT_EQ(reader->currentPage(), 1);
    EXPECT_EQ(reader->contentViews().count(2), 1u); // the page coming in is there as it slides
    loop().advance(milliseconds(ReaderViewController::kPageTurnMs));
    EXPECT_FALSE(reader->isTurningPage());
    EXPECT_DOUBLE_EQ(reader->contentOffsetX(), w);
    EXPECT_EQ(reader->currentPage(), 2);
    EXPECT_EQ(reader->document()->pageNumber(), 2);

    // Two quick key presses turn two pages in one slide that never stops between them.
    key(Qt::Key_Right);
    loop().advance(milliseconds(50));
    key(Qt::Key_Right);
    // Past the last page nothing more is asked for.
    key(Qt::Key_Right);
    double previous = reader->contentOffsetX();
    for (int i = 0; i < 40 && reader->isTurningPage(); ++i) {
        loop().advance(milliseconds(16));
        EXPECT_GE(reader->contentOffsetX(), previous);
        previous = reader->contentOffsetX();
    }
    EXPECT_FALSE(reader->isTurningPage());
    EXPECT_EQ(reader->currentPage(), 4);
    EXPECT_DOUBLE_EQ(reader->contentOffsetX(), 3 * w);

    // Going to a page while a slide runs ends the slide first.
    key(Qt::Key_Left);
    EXPECT_TRUE(reader->isTurningPage());
    key(Qt::Key_Home);
    EXPECT_FALSE(reader->isTurningPage());
    EXPECT_EQ(reader->currentPage(), 1);
    EXPECT_DOUBLE_EQ(reader->contentOffsetX(), 0.0);
    // A press on the page during a slide lands it on its page.
    key(Qt::Key_Right);
    loop().advance(milliseconds(50));
    const QPointF middle = QRectF(pageViewport()->rect()).center();
    mouse(pageViewport(), QEvent::MouseButtonPress, middle, Qt::LeftButton, Qt::LeftButton);
    EXPECT_FALSE(reader->isTurningPage());
    EXPECT_EQ(reader->currentPage(), 2);
    EXPECT_DOUBLE_EQ(reader->contentOffsetX(), w);
    mouse(pageViewport(), QEvent::MouseButtonRelease, middle, Qt::LeftButton, Qt::NoButton);

    // With animations off a turn is done at once.
    platform::current().settings->setString("KEY_UI_ANIMATIONS", "DISABLED");
    key(Qt::Key_Right);
    EXPECT_FALSE(reader->isTurningPage());
    EXPECT_EQ(reader->currentPage(), 3);
    EXPECT_DOUBLE_EQ(reader->contentOffsetX(), 2 * w);
}

// Fingers on a touch screen, as the reader's bars see them: one finger near an edge leaves the
// bars, two fingers hide them wherever they land.
TEST_F(ReaderNavigationTest, TwoFingersOnThePageHideTheBars) {
    open();
    static QPointingDevice* const screen =
        QTest::createTouchDevice(QInputDevice::DeviceType::TouchScreen);
    QWidget* port = pageViewport();
    // In the left band, between the bars.
    const QPoint edge = port->mapFrom(reader->view(), QPoint(20, 400));
    const QPoint beside = port->mapFrom(reader->view(), QPoint(40, 440));
    QTest::touchEvent(port, screen).press(0, edge, port);
    QTest::touchEvent(port, screen).release(0, edge, port);
    pump();
    EXPECT_EQ(reader->mainToolbar()->alpha(), 1.0);
    EXPECT_EQ(reader->mainPagebar()->alpha(), 1.0);

    QTest::touchEvent(port, screen).press(0, edge, port).press(1, beside, port);
    EXPECT_EQ(reader->mainToolbar()->alpha(), 0.0);
    EXPECT_EQ(reader->mainPagebar()->alpha(), 0.0);
    QTest::touchEvent(port, screen).release(0, edge, port).release(1, beside, port);
    pump();
    EXPECT_EQ(reader->currentPage(), 1);
}

} // namespace
