// A user opens the quality document from the information menu with animations on, and closes it.
// The frames the window shows are recorded as they are flushed: the reader slides up drawn (its
// bar from the first frame, its page while it moves), in one presentation; when it closes, it
// goes down over the information menu, which is whole in every frame. The animations' clock is
// held, so the slides move only when the test steps them.
#include "JourneySupport.h"
#include "ui/HeldAnimationClock.h"
#include "ui/NavigationController.h"
#include "ui/Strings.h"
#include "ui/Transition.h"
#include "ui/Window.h"
#include "viewers/reader/ReaderContentPage.h"
#include "viewers/reader/ReaderContentView.h"
#include "viewers/reader/ReaderMainToolbar.h"
#include "viewers/reader/ReaderViewController.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

namespace journey {
namespace {

constexpr int kReaderBarHeight = 68;

class ReaderSlideJourney : public JourneyTest {
protected:
    // What the window shows now: its backing store as last flushed.
    QImage shownFrame() const {
        QScreen* screen = handle()->screen();
        return screen->grabWindow(window()->winId())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
    ReaderViewController* reader() const {
        return qobject_cast<ReaderViewController*>(window()->topmostViewController());
    }
    bool sliding() const {
        for (auto* t : window()->findChildren<ui::Transition*>(Qt::FindDirectChildrenOnly))
            if (t->isVisible()) return true;
        return false;
    }
    // Events and timers run; the frames flushed meanwhile, each new one once.
    void pumpFrames(std::vector<QImage>& frames) {
        QCoreApplication::processEvents();
        QImage frame = shownFrame();
        if (frames.empty() || frames.back() != frame) frames.push_back(std::move(frame));
    }
    static bool sameRows(const QImage& a, int aTop, const QImage& b, int bTop, int rows) {
        if (a.width() != b.width() || aTop < 0 || bTop < 0 || aTop + rows > a.height() ||
            bTop + rows > b.height())
            return false;
        for (int y = 0; y < rows; ++y)
            if (std::memcmp(a.constScanLine(aTop + y), b.constScanLine(bTop + y),
                            static_cast<size_t>(a.bytesPerLine())) != 0)
                return false;
        return true;
    }
    // Where the reader's top bar, as it looks when settled, is in the frame: its top row.
    static std::optional<int> barAt(const QImage& frame, const QImage& settled) {
        const int ratio = static_cast<int>(settled.devicePixelRatio());
        for (int y = 0; y + kReaderBarHeight * ratio <= frame.height(); ++y)
            if (sameRows(frame, y, settled, 0, kReaderBarHeight * ratio)) return y;
        return std::nullopt;
    }
};

TEST_F(ReaderSlideJourney, TheReaderSlidesInDrawnAndTheMenuIsWholeWhenItCloses) {
    keepAnimations();
    startApp();
    ASSERT_TRUE(tap("Info"));
    ASSERT_TRUE(waitForTitle("Informazioni"));
    ASSERT_TRUE(waitUntilIdle());
    auto* menu = window()->topmostViewController();

    // The tap: the document's copy is written off the main thread, then the reader comes.
    std::vector<QImage> opening;
    std::optional<HeldAnimationClock> clock;
    clock.emplace();
    ASSERT_TRUE(tapRow("Qualità"));
    ASSERT_TRUE(eventually([&] {
        pumpFrames(opening);
        return reader() != nullptr;
    })) << "the reader did not come";
    ASSERT_TRUE(sliding()) << "the reader came without its slide";
    EXPECT_EQ(reader()->presentingViewController(), menu) << "not one presentation";
    // A few frames in, held there until the page is drawn: it is seen while the reader moves.
    std::vector<QImage> frames;
    for (int i = 0; i < 3; ++i) {
        clock->step(16);
        pumpFrames(frames);
    }
    ASSERT_TRUE(sliding());
    ReaderContentView* page = nullptr;
    ASSERT_TRUE(eventually([&] {
        pumpFrames(frames);
        auto found = reader()->contentViews().find(1);
        page = found != reader()->contentViews().end() ? found->second : nullptr;
        return page && page->isVisible() && page->contentPage() &&
               page->contentPage()->tilesDrawn() > 0 && page->contentPage()->pendingTiles() == 0;
    })) << "the first page was not drawn during the slide";
    ASSERT_TRUE(sliding());
    pumpFrames(frames);
    const QImage midSlide = frames.back();
    for (int frame = 0; frame < 40 && sliding(); ++frame) {
        clock->step(16);
        pumpFrames(frames);
    }
    ASSERT_FALSE(sliding());
    clock.reset();
    ASSERT_TRUE(waitUntilIdle());
    const QImage settled = shownFrame();

    // Every frame of the present shows the reader's bar drawn, moving up only, from partly in
    // to in place: never a blank sheet, never the finished reader at once.
    std::vector<int> tops;
    for (const QImage& frame : opening)
        if (auto y = barAt(frame, settled)) tops.push_back(*y);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        auto y = barAt(frames[i], settled);
        ASSERT_TRUE(y) << "frame " << i << " of the slide shows the reader blank";
        tops.push_back(*y);
    }
    ASSERT_FALSE(tops.empty());
    EXPECT_GT(tops.front(), 0) << "the finished reader was drawn before the slide";
    EXPECT_TRUE(std::is_sorted(tops.rbegin(), tops.rend())) << "the reader went back down";
    EXPECT_EQ(tops.back(), 0);
    // The page, as it is when settled, was in the frame held mid-slide, where the reader was.
    const int ratio = static_cast<int>(settled.devicePixelRatio());
    const QRect pageRect(page->mapTo(window(), QPoint(0, 0)) * ratio, page->size() * ratio);
    const auto midTop = barAt(midSlide, settled);
    ASSERT_TRUE(midTop);
    ASSERT_GT(*midTop, 0);
    const int visibleRows =
        std::min(pageRect.bottom(), settled.height() - 1 - *midTop) - pageRect.top() + 1;
    ASSERT_GT(visibleRows, 0);
    int same = 0, inked = 0;
    for (int y = pageRect.top(); y < pageRect.top() + visibleRows; y += 4)
        for (int x = pageRect.left(); x <= pageRect.right(); x += 4) {
            const QRgb want = settled.pixel(x, y);
            if (qGray(want) < 200) {
                ++inked;
                if (midSlide.pixel(x, y + *midTop) == want) ++same;
            }
        }
    ASSERT_GT(inked, 0) << "no ink in the part of the page in sight mid-slide";
    EXPECT_GT(same * 10, inked * 9) << "the page was not drawn in the frame held mid-slide";

    // Closing: the reader goes down; above it the menu is as it is when it has come back.
    std::vector<QImage> closing;
    clock.emplace();
    QPushButton* close = nullptr;
    for (auto* b : reader()->mainToolbar()->findChildren<QPushButton*>())
        if (b->accessibleName() == ui::loc("strlocAccess_ReaderClose")) close = b;
    ASSERT_TRUE(click(close));
    ASSERT_EQ(window()->topmostViewController(), menu);
    for (int frame = 0; frame < 40 && (frame == 0 || sliding()); ++frame) {
        pumpFrames(closing);
        clock->step(16);
    }
    pumpFrames(closing);
    ASSERT_FALSE(sliding());
    clock.reset();
    ASSERT_TRUE(waitUntilIdle());
    const QImage back = shownFrame();
    ASSERT_GE(closing.size(), 2u);
    ASSERT_TRUE(barAt(closing.front(), settled)) << "the reader does not go down";
    for (std::size_t i = 0; i + 1 < closing.size(); ++i) {
        // Near the end the bar is partly out of the window: what is above it is looked at.
        const int y = barAt(closing[i], settled)
                          .value_or(back.height() -
                                    kReaderBarHeight * static_cast<int>(back.devicePixelRatio()));
        EXPECT_TRUE(sameRows(closing[i], 0, back, 0, y))
            << "frame " << i << " shows the menu in pieces above the reader at " << y;
    }
    EXPECT_TRUE(closing.back() == back) << "the last frame is not the whole menu";
}

} // namespace
} // namespace journey
