/*
 * Drives the slide show and carousel controllers through a test navigation controller and checks
 * what they show. Each fixture pushes a controller holding the pictures from threePictures without
 * animation and pumps the event loop before inspecting it. The slide show tests read the counter
 * from the right bar button title and the current page from the page controller, while the
 * carousel tests query its items directly. Mouse input is made up and delivered with sendEvent,
 * which is synchronous. Taps are judged by whether presentedViewer finds an image viewer presented
 * over the navigation controller.
 */
#include "ViewersTestSupport.h"
#include "viewers/MyImageViewController.h"
#include "viewers/MySlideShowCarouselViewController.h"
#include "viewers/MySlideShowPageViewController.h"
#include "viewers/MySlideShowViewController.h"

#include <QMouseEvent>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

using viewers_test::picture;

// Three pictures of distinct sizes and colours, so a size or a pixel tells which one a page or
// viewer holds: 300x200 red, 200x300 green, 100x100 blue.
std::vector<QImage> threePictures() {
    return {picture(300, 200, Qt::red), picture(200, 300, Qt::green), picture(100, 100, Qt::blue)};
}

// A left-button press then release at the same point, sent straight to the widget in its own
// coordinates, with no move between them; the swipe test below adds one.
void click(QWidget* w, QPoint at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    QCoreApplication::sendEvent(w, &release);
}

// The picture shown by the image viewer presented over the navigation controller, if any.
std::shared_ptr<MyImageViewController> presentedViewer(ui::NavigationController& nav) {
    auto viewerNav =
        std::dynamic_pointer_cast<ui::NavigationController>(nav.presentedViewController());
    // Nothing presented, or something other than a navigation controller, gives null; so does a
    // navigation controller whose top is not an image viewer, through the second cast.
    if (!viewerNav) return nullptr;
    return std::dynamic_pointer_cast<MyImageViewController>(viewerNav->topViewController());
}

class SlideShowTest : public viewers_test::ViewersTest {
protected:
    // Pushes a slide show titled "Galleria" without animation and pumps once, so the page
    // controller already holds its first page when the test reads it.
    std::shared_ptr<MySlideShowViewController> show(std::vector<QImage> images) {
        auto slideShow = std::make_shared<MySlideShowViewController>("Galleria", std::move(images));
        nav->pushViewController(slideShow, false);
        pump();
        return slideShow;
    }
    // The page the page controller currently holds: the front of its view controllers, or null
    // when there are none or the front is not a slide show page.
    static MySlideShowPageViewController* page(MySlideShowViewController& s) {
        auto& pages = s.pageController()->viewControllers();
        return pages.empty() ? nullptr
                             : dynamic_cast<MySlideShowPageViewController*>(pages.front().get());
    }
};

TEST_F(SlideShowTest, TheCounterFollowsThePages) {
    auto s = show(threePictures());
    EXPECT_EQ(s->rightBarButtonTitle(), "1/3");
    ASSERT_TRUE(page(*s));
    // Pages are numbered from zero while the counter counts from one.
    EXPECT_EQ(page(*s)->index(), 0);
    EXPECT_EQ(page(*s)->totalPages(), 2);
    // Records the window's rendering under the name slide_show.
    viewers_test::snapshot(&window, "slide_show");

    EXPECT_TRUE(s->pageController()->goToNextPage(true));
    EXPECT_EQ(s->rightBarButtonTitle(), "2/3");
    EXPECT_TRUE(s->pageController()->goToNextPage(true));
    EXPECT_EQ(s->rightBarButtonTitle(), "3/3");
    // The third picture is the blue 100x100 one, so its corner pixel confirms that the page holds
    // it.
    EXPECT_EQ(page(*s)->image().pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(s->currentPageIndex(), 2u);

    // No page after the last; asking reports the last page again.
    EXPECT_FALSE(s->pageController()->goToNextPage(true));
    EXPECT_EQ(s->rightBarButtonTitle(), "3/3");
    // Going back, the asked-about page is reported first, then the one shown.
    EXPECT_TRUE(s->pageController()->goToPreviousPage(true));
    EXPECT_EQ(s->rightBarButtonTitle(), "2/3");
    pump(); // the page left behind is released
}

TEST_F(SlideShowTest, TheDataSourceHasNoPageBeforeTheFirstNorAfterTheLast) {
    auto s = show(threePictures());
    auto first = s->getPageAtIndex(0);
    auto last = s->getPageAtIndex(2);
    // Asking the data source moves the counter although no page is turned: after asking for the
    // page before the first it reads 1/3, after asking for the one after the last it reads 3/3.
    EXPECT_EQ(s->viewControllerBeforeViewController(*s->pageController(), *first), nullptr);
    EXPECT_EQ(s->rightBarButtonTitle(), "1/3");
    EXPECT_EQ(s->viewControllerAfterViewController(*s->pageController(), *last), nullptr);
    EXPECT_EQ(s->rightBarButtonTitle(), "3/3");
    auto second = std::dynamic_pointer_cast<MySlideShowPageViewController>(
        s->viewControllerAfterViewController(*s->pageController(), *first));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->index(), 1);
    // Index 3 is one past the three pictures, so no page is made.
    EXPECT_EQ(s->getPageAtIndex(3), nullptr);
    // No page indicator.
    EXPECT_EQ(s->presentationCountForPageViewController(*s->pageController()), 0);
    EXPECT_EQ(s->presentationIndexForPageViewController(*s->pageController()), 0);
}

TEST_F(SlideShowTest, ASwipeTurnsThePageAndATapOpensTheViewer) {
    auto s = show(threePictures());
    // The swipe is built by hand: a press at the page's centre, a move 120 pixels to the left with
    // the button still down, and the release there.
    QWidget* pageView = page(*s)->view();
    const QPoint centre = pageView->rect().center();
    QMouseEvent press(QEvent::MouseButtonPress, centre, pageView->mapToGlobal(centre),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QPoint left = centre - QPoint(120, 0);
    QMouseEvent move(QEvent::MouseMove, left, pageView->mapToGlobal(left), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, left, pageView->mapToGlobal(left),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(pageView, &press);
    QCoreApplication::sendEvent(pageView, &move);
    QCoreApplication::sendEvent(pageView, &release);
    pump();
    EXPECT_EQ(s->rightBarButtonTitle(), "2/3");
    EXPECT_EQ(nav->presentedViewController(), nullptr); // a swipe is no tap

    // A tap on the picture opens it in the image viewer over the slide show's navigation.
    auto* current = page(*s);
    // The tap goes to the centre of the scroll view's viewport, the widget that receives mouse
    // events for a scroll area's content.
    click(current->scrollView()->viewport(), current->scrollView()->viewport()->rect().center());
    auto viewer = presentedViewer(*nav);
    ASSERT_TRUE(viewer);
    // After the swipe the second picture (200x300, green) is current; its centre pixel (100, 150)
    // is checked only for a strong green channel, not for an exact colour.
    EXPECT_EQ(viewer->image().size(), QSize(200, 300));
    EXPECT_GT(viewer->image().pixelColor(100, 150).green(), 200);
}

TEST_F(SlideShowTest, WithoutPicturesThereIsNoPageAndTheCounterReadsOneOfNone) {
    auto s = show({});
    EXPECT_TRUE(s->pageController()->viewControllers().empty());
    EXPECT_EQ(s->rightBarButtonTitle(), "1/0");
    EXPECT_FALSE(s->pageController()->goToNextPage(false));
}

TEST_F(SlideShowTest, TheOverlayShowsOnlyAfterTheDelay) {
    auto s = show(threePictures());
    // With no argument the label is "Waiting..."; the overlay exists at once but stays hidden
    // until 300 ms have passed on the test loop, as the 299 ms and 1 ms steps show.
    s->showHUD();
    ASSERT_TRUE(s->hud() && s->hud()->hud());
    EXPECT_EQ(s->hud()->hud()->labelText(), "Waiting...");
    EXPECT_FALSE(s->hud()->hud()->isShown());
    loop().advance(std::chrono::milliseconds(299));
    EXPECT_FALSE(s->hud()->hud()->isShown());
    loop().advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(s->hud()->hud()->isShown());
    s->hideHUD();
    EXPECT_FALSE(s->hud()->hud()->isShown());
    // A hide before the delay keeps it from ever showing.
    s->showHUD("Caricamento");
    // A zero-duration hide straight after showing; 500 ms later, well past the 300 ms delay, the
    // overlay is still hidden.
    s->hideHUDWithDuration(0);
    loop().advance(std::chrono::milliseconds(500));
    EXPECT_FALSE(s->hud()->hud()->isShown());
}

TEST_F(SlideShowTest, CloseAndGoBackPop) {
    auto s = show(threePictures());
    auto t = std::make_shared<MySlideShowViewController>("Altra", threePictures());
    nav->pushViewController(t, false);
    // goBack pops the top controller t back to s, and close on s then pops back to the root.
    t->goBack();
    EXPECT_EQ(nav->topViewController(), s);
    s->close();
    EXPECT_EQ(nav->topViewController(), root);
    pump();
}

// --- Carousel ---

class CarouselTest : public viewers_test::ViewersTest {
protected:
    std::shared_ptr<MySlideShowCarouselViewController> show() {
        auto c = std::make_shared<MySlideShowCarouselViewController>("Galleria", threePictures());
        nav->pushViewController(c, false);
        pump();
        c->myCarousel()->reloadData(); // at its final size
        return c;
    }
};

TEST_F(CarouselTest, ShowsEveryPictureAsAnItemOfItsOwnSize) {
    auto c = show();
    auto* carousel = c->myCarousel();
    // Cover flow, with one item per picture and the first item current.
    EXPECT_EQ(carousel->type(), viewers::CarouselType::CoverFlow);
    EXPECT_EQ(carousel->numberOfItems(), 3);
    EXPECT_EQ(carousel->currentItemIndex(), 0);
    // Asks the data source for item 1 with no view to reuse, so a new widget comes back; the test
    // deletes it itself below.
    QWidget* item = c->viewForItemAtIndex(*carousel, 1, nullptr);
    // Each item takes 75% of the carousel's width and 80% of its height, truncated to int: a
    // 400x300 carousel gives 300x240 items.
    EXPECT_EQ(item->size(), QSize(int(carousel->width() * 0.75f), int(carousel->height() * 0.8f)));
    auto* image = item->findChild<ui::ImageView*>();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->contentMode(), ui::ImageView::ContentMode::AspectFit);
    // Item 1 holds the green 200x300 picture at its own size, fitted by aspect inside the item.
    EXPECT_EQ(image->image().size(), QSize(200, 300));
    delete item;
    viewers_test::snapshot(&window, "carousel");
    EXPECT_FALSE(nav->isNavigationBarHidden());
}

TEST_F(CarouselTest, SpacingIsFixedAndOtherOptionsKeepTheirDefaults) {
    auto c = show();
    // Captures log output so the message written for the Spacing option can be checked.
    testing_support::LogCapture log;
    // Spacing returns 0.4 in place of the given 0.25 and logs that default; the value is worked in
    // float, so 0.4f widened to double is what is expected.
    EXPECT_DOUBLE_EQ(c->valueForOption(*c->myCarousel(), viewers::CarouselOption::Spacing, 0.25),
                     double(0.4f));
    EXPECT_TRUE(log.contains("Spacing 0.250000 default value"));
    // Options other than spacing hand back the given default: Tilt 0.9 after a float round trip,
    // and Wrap 1.0.
    EXPECT_DOUBLE_EQ(c->valueForOption(*c->myCarousel(), viewers::CarouselOption::Tilt, 0.9),
                     double(0.9f));
    EXPECT_DOUBLE_EQ(c->valueForOption(*c->myCarousel(), viewers::CarouselOption::Wrap, 1.0), 1.0);
}

TEST_F(CarouselTest, TappingAnotherItemOpensTheCurrentOne) {
    auto c = show();
    auto* carousel = c->myCarousel();
    QWidget* neighbour = carousel->itemViewAtIndex(1);
    ASSERT_TRUE(neighbour && neighbour->isVisible());
    // A point of the neighbour that the current item does not cover.
    QRect front = carousel->itemViewAtIndex(0)->geometry();
    // Two pixels right of the front item's right edge, or the neighbour's centre if that lies
    // further right, at the neighbour's vertical centre; the assert below confirms that the
    // carousel maps the point to item 1.
    QPoint at(std::max(front.right() + 2, neighbour->geometry().center().x()),
              neighbour->geometry().center().y());
    ASSERT_EQ(carousel->indexOfItemAt(at), 1);
    // Tapping item 1 does not open item 1: the viewer gets the current item, the red 300x200
    // picture.
    click(carousel, at);
    auto viewer = presentedViewer(*nav);
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->image().size(), QSize(300, 200)); // the current (first) picture
}

TEST_F(CarouselTest, DisappearingHidesTheCarousel) {
    auto c = show();
    auto other = std::make_shared<ui::ViewController>();
    nav->pushViewController(other, false);
    // Covering the carousel controller hides its carousel, and uncovering it shows the carousel
    // again.
    EXPECT_TRUE(c->myCarousel()->isHidden());
    nav->popViewControllerAnimated(false);
    EXPECT_FALSE(c->myCarousel()->isHidden());
}

TEST_F(CarouselTest, WithoutPicturesThereIsNoItem) {
    auto c = std::make_shared<MySlideShowCarouselViewController>("Vuota", std::vector<QImage>{});
    nav->pushViewController(c, false);
    EXPECT_EQ(c->myCarousel()->numberOfItems(), 0);
    // With no items the current index is -1, and a tap at the centre presents nothing.
    EXPECT_EQ(c->myCarousel()->currentItemIndex(), -1);
    click(c->myCarousel(), c->myCarousel()->rect().center());
    EXPECT_EQ(nav->presentedViewController(), nullptr);
}

} // namespace
