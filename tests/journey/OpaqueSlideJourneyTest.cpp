// A user opens screens and goes back with animations on, in a phone-sized and in a wide window.
// Each frame of each slide is looked at: where the moving screen is, the window shows that screen
// and nothing of the one beneath it. The animations' clock is held, so the frames are taken at
// the same points of every slide however busy the machine is.
#include "JourneySupport.h"
#include "ui/HeldAnimationClock.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "ui/Transition.h"
#include "ui/Window.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>

namespace journey {
namespace {

class OpaqueSlideJourney : public JourneyTest {
protected:
    static ui::Transition* runningSlide(QWidget* window) {
        for (auto* t : window->findChildren<ui::Transition*>())
            if (t->isVisible() && t->isLive()) return t;
        return nullptr;
    }

    // The screen that moves over the other one: it lies above the slide's shade.
    static QWidget* movingScreen(ui::Transition* slide) {
        QWidget* host = slide->parentWidget();
        bool above = false;
        for (QObject* child : host->children()) {
            if (child == slide) {
                above = true;
                continue;
            }
            auto* w = qobject_cast<QWidget*>(child);
            if (above && w && w->isVisible() && w->property("ecmScreenView").toBool()) return w;
        }
        return nullptr;
    }

    // How many pixels of the moving screen's part of the window differ from the screen drawn on
    // its own: what shows through it from beneath.
    int pixelsShowingThrough(ui::Transition* slide) {
        QWidget* over = movingScreen(slide);
        if (!over) {
            ADD_FAILURE() << "no screen moves over the other";
            return 0;
        }
        QWidget* host = slide->parentWidget();
        const QRect inHost = over->geometry() & host->rect();
        if (inHost.isEmpty()) return 0;
        const QImage frame = window()->grab().toImage();
        // Drawn with the same part cut off as in the window: a picture scaled at the cut is drawn
        // alike.
        const QRect visible = inHost.translated(-over->pos());
        const QImage alone = over->grab(visible).toImage();
        const QPoint toWindow = host->mapTo(window(), QPoint(0, 0));
        int differ = 0;
        QRect where;
        for (int y = inHost.top(); y <= inHost.bottom(); ++y)
            for (int x = inHost.left(); x <= inHost.right(); ++x)
                if (frame.pixel(QPoint(x, y) + toWindow) !=
                    alone.pixel(x - over->x() - visible.x(), y - over->y() - visible.y())) {
                    ++differ;
                    where |= QRect(x - over->x(), y - over->y(), 1, 1);
                }
        if (differ > 0) {
            QWidget* at = window()->childAt(over->mapTo(window(), where.topLeft()));
            ADD_FAILURE() << differ << " pixels of the screen beneath within " << where.x() << ","
                          << where.y() << " " << where.width() << "x" << where.height()
                          << " of the moving screen, at "
                          << (at ? at->metaObject()->className() : "its ground") << " "
                          << (at ? at->objectName().toStdString() : "");
        }
        return differ;
    }

    // Does `act` with the animations' clock held, then looks at every third frame of the slide
    // it starts until the slide ends.
    void expectOpaqueSlide(const std::function<bool()>& act, const QString& what) {
        SCOPED_TRACE(what.toStdString());
        HeldAnimationClock clock;
        ASSERT_TRUE(act());
        ASSERT_TRUE(eventually([&] { return runningSlide(window()) != nullptr; })) << "no slide";
        // What the screen does right after it appeared comes while the slide stands.
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
        int frames = 0;
        for (ui::Transition* slide; (slide = runningSlide(window())) && frames < 40; ++frames) {
            if (frames % 3 == 0) {
                const int through = pixelsShowingThrough(slide);
                if (through > 0) snapshotOnFailure(window());
                ASSERT_EQ(through, 0) << "the screen beneath shows through at frame " << frames;
            }
            clock.step(16);
            QCoreApplication::processEvents();
        }
        EXPECT_GT(frames, 2) << "the slide had no frames to look at";
        EXPECT_EQ(runningSlide(window()), nullptr) << "the slide never ended";
    }

    void expectOpaqueBothWays(const std::function<bool()>& open, const QString& what) {
        expectOpaqueSlide(open, what + " coming");
        ASSERT_TRUE(waitUntilIdle());
        expectOpaqueSlide([&] { return tapNamed("backButton"); }, what + " going back");
        ASSERT_TRUE(waitUntilIdle());
    }
};

TEST_F(OpaqueSlideJourney, NoScreenShowsTheOneBeneathWhileItSlides) {
    keepAnimations();
    startApp();
    ASSERT_TRUE(waitUntilIdle());
    for (const QSize size : {QSize(390, 844), QSize(1280, 1024)}) {
        const QString at = QStringLiteral(" at %1 px").arg(size.width());
        window()->resize(size);
        ASSERT_TRUE(eventually([&] { return topScreen() && topScreen()->size() == size; }));
        ASSERT_TRUE(waitUntilIdle());

        expectOpaqueBothWays([&] { return tap("News"); }, "News" + at);

        ASSERT_TRUE(tap("Info"));
        ASSERT_TRUE(waitForTitle("Informazioni"));
        ASSERT_TRUE(waitUntilIdle());
        for (const char* page :
             {"Chi siamo", "Privacy policy", "Compliance D.Lgs. 231/2001", "Richiesta crediti ECM"})
            expectOpaqueBothWays([&] { return tapRow(page); }, page + at);
        ASSERT_TRUE(tapNamed("backButton"));
        ASSERT_TRUE(waitUntilIdle());

        ASSERT_TRUE(tap("Corsi FAD"));
        ASSERT_TRUE(eventually([&] { return table() && !table()->visibleCells().empty(); }));
        ASSERT_TRUE(waitUntilIdle());
        expectOpaqueBothWays([&] { return click(table()->visibleCells().front()); },
                             "a course" + at);
        ASSERT_TRUE(tapNamed("backButton"));
        ASSERT_TRUE(waitUntilIdle());
    }
}

} // namespace
} // namespace journey
