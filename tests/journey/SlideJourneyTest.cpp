// A user opens screens with animations on: a tile, a course of a list, the information menu and
// one of its pages. Each new screen slides in from where the old one is: its first frame after
// the click is partly in, and it only moves further in until it is in place. The animations'
// clock is held while the frames are looked at, so a busy machine cannot end a slide before.
#include "JourneySupport.h"
#include "ui/HeldAnimationClock.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "ui/Window.h"

#include <QApplication>
#include <algorithm>
#include <functional>
#include <vector>

namespace journey {
namespace {

// Where the top screen's left edge was each time a part of it was painted, once it is not the
// screen that was on top when the watch began.
class TopScreenFrames : public QObject {
public:
    explicit TopScreenFrames(std::function<QWidget*()> top)
        : top_(std::move(top)), before_(top_()) {
        qApp->installEventFilter(this);
    }
    ~TopScreenFrames() override { qApp->removeEventFilter(this); }
    std::vector<int> xs;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::Paint) return false;
        auto* w = qobject_cast<QWidget*>(watched);
        QWidget* top = top_();
        if (!w || !top || top == before_ || (w != top && !top->isAncestorOf(w))) return false;
        if (xs.empty() || xs.back() != top->x()) xs.push_back(top->x());
        return false;
    }

private:
    std::function<QWidget*()> top_;
    QWidget* before_;
};

class SlideJourney : public JourneyTest {
protected:
    // Taps with the animations' clock held; the frames of the screen that comes, until its slide
    // has ended.
    std::vector<int> framesAfter(const std::function<bool()>& tapIt) {
        HeldAnimationClock clock;
        TopScreenFrames frames([this] { return topScreen(); });
        if (!tapIt()) return {};
        EXPECT_TRUE(eventually([&] { return !frames.xs.empty(); })) << "no frame of a new screen";
        // What the screen does right after it appeared (its rows read, its pictures asked for)
        // comes while the slide stands.
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
        for (int frame = 0; frame < 30; ++frame) {
            clock.step(16);
            QCoreApplication::processEvents();
        }
        return frames.xs;
    }

    void expectSlidIn(const std::vector<int>& xs, const char* what) {
        SCOPED_TRACE(what);
        ASSERT_FALSE(xs.empty());
        EXPECT_GT(xs.front(), 0) << "the finished screen was drawn before the slide";
        EXPECT_LT(xs.front(), window()->width());
        EXPECT_TRUE(std::is_sorted(xs.rbegin(), xs.rend()))
            << "the screen went back while it slid in";
        EXPECT_EQ(xs.back(), 0);
    }

    void backHome() {
        ASSERT_TRUE(tapNamed("backButton"));
        ASSERT_TRUE(waitUntilIdle());
    }
};

TEST_F(SlideJourney, TilesRowsAndInformationPagesSlideInFromTheOldScreen) {
    keepAnimations();
    startApp();
    ASSERT_TRUE(waitUntilIdle());

    expectSlidIn(framesAfter([&] { return tap("Archivio"); }), "Archivio");
    ASSERT_TRUE(waitForTitle("Archivio"));
    backHome();

    expectSlidIn(framesAfter([&] { return tap("Corsi FAD"); }), "Corsi FAD");
    ASSERT_TRUE(eventually([&] { return table() && !table()->visibleCells().empty(); }));
    ASSERT_TRUE(waitUntilIdle());
    const QString list = screenTitle();
    expectSlidIn(framesAfter([&] { return click(table()->visibleCells().front()); }),
                 "a course of the list");
    ASSERT_NE(screenTitle(), list);
    backHome();
    backHome();

    expectSlidIn(framesAfter([&] { return tap("Info"); }), "Info");
    ASSERT_TRUE(waitUntilIdle());
    expectSlidIn(framesAfter([&] { return tapRow("Contatti"); }), "Contatti");
    ASSERT_TRUE(waitUntilIdle());
}

} // namespace
} // namespace journey
