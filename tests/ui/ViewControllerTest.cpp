/*
 * Tests the appearance callbacks and stacking rules of view controllers inside a navigation
 * controller and a window. Each `JournalScreen` appends "name.event" to a shared journal, and
 * `take` hands over and clears what was recorded, so each expectation sees only the latest step.
 * `LifecycleTest` makes A the root of `nav`, installs `nav` in the window and shows it. Animations
 * stay off there, so changes finish at once. `TransitionTest` turns animations back on and waits
 * on the wall clock for slides, which run over screens already in their final state.
 */
#include "UiTestSupport.h"
#include "ui/NavigationController.h"
#include "ui/PostToMain.h"
#include "ui/Transition.h"
#include "ui/Window.h"

#include <QLabel>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

using ui::NavigationController;
using ui::ViewController;
using ui::Window;

namespace {

using Journal = std::vector<std::string>;

class JournalScreen : public ViewController {
public:
    JournalScreen(std::string name, Journal& journal) : name_(std::move(name)), journal_(journal) {}
    void viewDidLoad() override { note("load"); }
    void viewWillAppear(bool) override { note("willAppear"); }
    void viewDidAppear(bool) override { note("didAppear"); }
    void viewWillDisappear(bool) override { note("willDisappear"); }
    void viewDidDisappear(bool) override { note("didDisappear"); }

private:
    void note(const char* what) { journal_.push_back(name_ + "." + what); }
    std::string name_;
    // A reference, so the journal must outlive the screen; the fixture declares `journal` before
    // the screens for that reason.
    Journal& journal_;
};

class LifecycleTest : public ui_test::UiTest {
protected:
    void SetUp() override {
        a = std::make_shared<JournalScreen>("A", journal);
        nav = std::make_shared<NavigationController>(a);
        window.setRootViewController(nav);
        window.makeKeyAndVisible();
    }
    // `std::exchange` returns the recorded entries and leaves the journal empty.
    Journal take() { return std::exchange(journal, {}); }

    // Declared first, so it is destroyed after `window`, `a` and `nav`, whose screens still write
    // to it.
    Journal journal;
    Window window;
    std::shared_ptr<JournalScreen> a;
    std::shared_ptr<NavigationController> nav;
};

TEST_F(LifecycleTest, ShowingTheWindowLoadsAndShowsTheRootScreen) {
    EXPECT_EQ(take(), (Journal{"A.load", "A.willAppear", "A.didAppear"}));
    EXPECT_TRUE(a->isVisible());
    EXPECT_EQ(nav->topViewController(), a);
}

TEST_F(LifecycleTest, PushAndPopFollowTheToolkitOrder) {
    // Discards the root's load and appear entries from `SetUp`.
    take();
    auto b = std::make_shared<JournalScreen>("B", journal);
    nav->pushViewController(b, true);
    // B loads before any appearance call, and both will-calls come before both did-calls.
    EXPECT_EQ(take(), (Journal{"B.load", "A.willDisappear", "B.willAppear", "A.didDisappear",
                               "B.didAppear"}));
    EXPECT_EQ(b->navigationController(), nav.get());
    EXPECT_TRUE(b->view()->isVisible());
    EXPECT_FALSE(a->view()->isVisible());

    auto popped = nav->popViewControllerAnimated(true);
    EXPECT_EQ(popped, b);
    EXPECT_EQ(take(),
              (Journal{"B.willDisappear", "A.willAppear", "B.didDisappear", "A.didAppear"}));
    // A popped screen no longer has a navigation controller.
    EXPECT_EQ(b->navigationController(), nullptr);

    // Pushing the same screen again does not load its view a second time.
    nav->pushViewController(b, false);
    EXPECT_EQ(take(),
              (Journal{"A.willDisappear", "B.willAppear", "A.didDisappear", "B.didAppear"}));
    // The root cannot be popped.
    nav->popViewControllerAnimated(false);
    take();
    EXPECT_EQ(nav->popViewControllerAnimated(false), nullptr);
    EXPECT_TRUE(journal.empty());
}

TEST_F(LifecycleTest, PopToSkipsTheScreensInBetween) {
    auto b = std::make_shared<JournalScreen>("B", journal);
    auto c = std::make_shared<JournalScreen>("C", journal);
    nav->pushViewController(b, false);
    nav->pushViewController(c, false);
    take();
    // The popped screens are returned in stack order, B before C.
    auto popped = nav->popToViewController(a.get(), true);
    ASSERT_EQ(popped.size(), 2u);
    EXPECT_EQ(popped[0], b);
    EXPECT_EQ(popped[1], c);
    // B was never on screen again: it gets nothing.
    EXPECT_EQ(take(),
              (Journal{"C.willDisappear", "A.willAppear", "C.didDisappear", "A.didAppear"}));
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(LifecycleTest, PresentAndDismissNeverTouchThePresenter) {
    take();
    auto p = std::make_shared<JournalScreen>("P", journal);
    bool presented = false;
    // The completion has already run when the call returns, so `presented` is checked right after.
    a->presentViewController(p, true, [&] { presented = true; });
    EXPECT_TRUE(presented);
    EXPECT_EQ(take(), (Journal{"P.load", "P.willAppear", "P.didAppear"}));
    // The presentation is made by the outermost container.
    EXPECT_EQ(nav->presentedViewController(), p);
    EXPECT_EQ(a->presentedViewController(), p);
    // The presenter is `nav`, not `a`, and `a` answers with the screen that `nav` presents.
    EXPECT_EQ(p->presentingViewController(), nav.get());
    EXPECT_EQ(window.topmostViewController(), p.get());
    EXPECT_TRUE(p->view()->isVisible());

    // A second presentation while one is up waits until that one has gone.
    auto q = std::make_shared<JournalScreen>("Q", journal);
    // Queued while P is up: nothing loads yet.
    a->presentViewController(q, false);
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(nav->presentedViewController(), p);

    p->dismissViewControllerAnimated(true);
    // Q loads only after P's `didDisappear`.
    EXPECT_EQ(take(), (Journal{"P.willDisappear", "P.didDisappear", "Q.load", "Q.willAppear",
                               "Q.didAppear"}));
    EXPECT_EQ(nav->presentedViewController(), q);
    EXPECT_FALSE(p->view()->isVisible());
    q->dismissViewControllerAnimated(false);
    EXPECT_EQ(take(), (Journal{"Q.willDisappear", "Q.didDisappear"}));
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    EXPECT_EQ(window.topmostViewController(), nav.get());
}

TEST_F(LifecycleTest, DismissingAScreenTakesWhatItPresentsWithIt) {
    // P is wrapped in its own navigation controller, which is what gets presented.
    auto p = std::make_shared<NavigationController>(std::make_shared<JournalScreen>("P", journal));
    a->presentViewController(p, false);
    auto q = std::make_shared<JournalScreen>("Q", journal);
    p->topViewController()->presentViewController(q, false);
    EXPECT_EQ(p->presentedViewController(), q);
    take();
    // Dismissing from the presenter's side removes the whole chain, the innermost presented screen
    // first.
    a->dismissViewControllerAnimated(false);
    EXPECT_EQ(take(),
              (Journal{"Q.willDisappear", "Q.didDisappear", "P.willDisappear", "P.didDisappear"}));
    EXPECT_EQ(nav->presentedViewController(), nullptr);
}

TEST_F(LifecycleTest, PushOnAContainerNotOnScreenSendsNoCallbacks) {
    Journal offscreen;
    auto root = std::make_shared<JournalScreen>("R", offscreen);
    // Not installed in any window, so it is not on screen.
    NavigationController hidden(root);
    hidden.pushViewController(std::make_shared<JournalScreen>("S", offscreen), false);
    // The push still loads S's view, but it sends no appearance callbacks.
    EXPECT_EQ(offscreen, (Journal{"S.load"}));
}

TEST_F(LifecycleTest, HiddenBarStaysHiddenAcrossPushes) {
    nav->setNavigationBarHidden(true, false);
    nav->pushViewController(std::make_shared<JournalScreen>("B", journal), false);
    EXPECT_TRUE(nav->isNavigationBarHidden());
    // Found by its object name.
    auto* bar = nav->view()->findChild<QWidget*>("navigationBar");
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isVisible());
}

TEST_F(LifecycleTest, PostToMainSkipsScreensAlreadyGone) {
    int ran = 0;
    auto b = std::make_shared<JournalScreen>("B", journal);
    std::weak_ptr<JournalScreen> weak = b;
    // Only a weak pointer is posted. `b` is released before the loop runs, so its task is skipped,
    // while `a` stays alive in the fixture.
    ui::postToMain(weak, [&](JournalScreen&) { ++ran; });
    ui::postToMain(std::weak_ptr<JournalScreen>(a), [&](JournalScreen&) { ++ran; });
    b.reset();
    loop().runPending();
    EXPECT_EQ(ran, 1);
}

TEST_F(LifecycleTest, WindowIsPhoneSizedTintedAndWhite) {
    EXPECT_EQ(window.size(), QSize(390, 844));
    EXPECT_EQ(window.tintColor(), QColor("#e30a0a"));
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_EQ(a->view()->window(), &window);
}

TEST_F(LifecycleTest, WindowTurnsOnlyWhenLandscapeIsSupported) {
    unsigned supported = ui::OrientationPortrait;
    // The lambda captures `supported` by reference, so each later `rotate` or `updateOrientation`
    // reads its current value.
    window.setSupportedOrientationsProvider([&] { return supported; });
    window.rotate();
    EXPECT_FALSE(window.isLandscape());
    EXPECT_EQ(window.size(), QSize(390, 844));

    supported = ui::OrientationAllButUpsideDown;
    window.rotate();
    EXPECT_TRUE(window.isLandscape());
    // In landscape, width and height swap.
    EXPECT_EQ(window.size(), QSize(844, 390));

    // When the viewer that allowed it goes, the window returns to portrait.
    supported = ui::OrientationPortrait;
    // Reads the provider again without a rotation request.
    window.updateOrientation();
    EXPECT_FALSE(window.isLandscape());
    EXPECT_EQ(window.size(), QSize(390, 844));
}

// A screen whose view fills its own background, or leaves it to the style.
class FilledScreen : public ViewController {
public:
    explicit FilledScreen(std::optional<QColor> fill) : fill_(fill) {}

protected:
    // Without a fill, autofill stays off and the background comes from the style.
    void loadView() override {
        auto* v = new QWidget;
        if (fill_) {
            v->setAutoFillBackground(true);
            QPalette p = v->palette();
            p.setColor(QPalette::Window, *fill_);
            v->setPalette(p);
        }
        setView(v);
    }

private:
    std::optional<QColor> fill_;
};

// A presented screen hides the one below: white by default, or in the background it fills
// itself (the page grid is grey).
TEST_F(LifecycleTest, APresentedScreenCoversTheOneBelowInItsOwnBackground) {
    struct Case {
        std::optional<QColor> own;
        QColor shown;
    } cases[] = {{std::nullopt, Qt::white}, {QColor(Qt::gray), Qt::gray}};
    for (const auto& c : cases) {
        nav->presentViewController(std::make_shared<FilledScreen>(c.own), false);
        pump();
        // The centre pixel shows whatever covers the presenter.
        const QImage shot = window.grab().toImage();
        EXPECT_EQ(shot.pixelColor(shot.width() / 2, shot.height() / 2), c.shown)
            << c.shown.name().toStdString();
        // Dismissed before the next case, since a second presentation would otherwise wait behind
        // this one.
        nav->dismissViewControllerAnimated(false);
        pump();
    }
}

} // namespace

namespace {

// With animations on, pushes, pops, presentations and dismissals play a slide of about 0.3 s
// over the screens, which are already in their final state with the same callbacks as without.
class TransitionTest : public LifecycleTest {
protected:
    // Removing the setting that `UiTest`'s constructor wrote turns animations back on before the
    // window is built; `take` then drops the root's entries.
    void SetUp() override {
        platform::current().settings->remove(ui::Transition::kAnimationsKey);
        LifecycleTest::SetUp();
        take();
    }
    // Only a visible direct child counts as running, so a transition that has ended is not
    // returned.
    static ui::Transition* running(QWidget* host) {
        for (auto* t : host->findChildren<ui::Transition*>(Qt::FindDirectChildrenOnly))
            if (t->isVisible()) return t;
        return nullptr;
    }
    // Qt runs the slide on the wall clock: waits for the state it reaches.
    static bool waitFor(const std::function<bool()>& done) {
        return qt_test::waitUntil([&] {
            // Flushing deferred deletes on each poll makes an object deleted with `deleteLater`
            // really disappear before `done` is checked.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return done();
        });
    }
};

TEST_F(TransitionTest, PushPopAndPresentationSlideWithoutChangingTheCallbacks) {
    auto b = std::make_shared<JournalScreen>("B", journal);
    // Screens that can be told apart in a picture.
    a->view()->setStyleSheet("background: #ffe0e0;");
    b->view()->setStyleSheet("background: #e0e0ff;");
    nav->pushViewController(b, true);
    EXPECT_EQ(take(), (Journal{"B.load", "A.willDisappear", "B.willAppear", "A.didDisappear",
                               "B.didAppear"}));
    EXPECT_TRUE(b->view()->isVisible()) << "the final state at once";
    // The push slide is a child of the widget that hosts the navigation stack's views.
    QWidget* host = b->view()->parentWidget();
    ui::Transition* slide = running(host);
    ASSERT_NE(slide, nullptr);
    EXPECT_EQ(slide->kind(), ui::Transition::Kind::Push);
    EXPECT_EQ(slide->geometry(), host->rect());
    // Waits until the slide has moved, so the snapshot shows a frame in the middle of it.
    EXPECT_TRUE(waitFor([&] { return slide->progress() > 0; }));
    qt_test::saveSnapshot(&window, "transition-push");
    EXPECT_TRUE(waitFor([&] { return running(host) == nullptr; })) << "gone after its time";

    nav->popViewControllerAnimated(true);
    EXPECT_EQ(take(),
              (Journal{"B.willDisappear", "A.willAppear", "B.didDisappear", "A.didAppear"}));
    ASSERT_NE(running(host), nullptr);
    EXPECT_EQ(running(host)->kind(), ui::Transition::Kind::Pop);
    // Not animated: no slide, and a new change ends a running one.
    nav->pushViewController(b, false);
    // A non-animated change ends the running pop slide at once.
    EXPECT_EQ(running(host), nullptr);
    take();

    auto c = std::make_shared<JournalScreen>("C", journal);
    nav->presentViewController(c, true);
    EXPECT_EQ(take(), (Journal{"C.load", "C.willAppear", "C.didAppear"}));
    // Presentation slides run in the window, not in the navigation host.
    ASSERT_NE(running(&window), nullptr);
    EXPECT_EQ(running(&window)->kind(), ui::Transition::Kind::PresentUp);
    // The presented screen itself moves up, over the screen below, which stays in sight.
    EXPECT_TRUE(running(&window)->isLive());
    // The presented view starts below the top and moves up.
    EXPECT_GT(c->view()->y(), 0);
    EXPECT_TRUE(nav->view()->isVisible());
    EXPECT_TRUE(waitFor([&] { return running(&window) == nullptr; }));
    EXPECT_FALSE(nav->view()->isVisible()) << "covered, the screen below still shows";
    EXPECT_EQ(c->view()->geometry(), window.rect());
    c->dismissViewControllerAnimated(true);
    EXPECT_EQ(take(), (Journal{"C.willDisappear", "C.didDisappear"}));
    ASSERT_NE(running(&window), nullptr);
    EXPECT_EQ(running(&window)->kind(), ui::Transition::Kind::DismissDown);
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    EXPECT_TRUE(waitFor([&] { return running(&window) == nullptr; }));
}

TEST_F(TransitionTest, TheSettingTurnsThemOff) {
    // Setting the key again while the test runs takes effect on the next change.
    platform::current().settings->setString(ui::Transition::kAnimationsKey, "DISABLED");
    auto b = std::make_shared<JournalScreen>("B", journal);
    nav->pushViewController(b, true);
    EXPECT_EQ(running(b->view()->parentWidget()), nullptr);
    auto c = std::make_shared<JournalScreen>("C", journal);
    nav->presentViewController(c, true);
    EXPECT_EQ(running(&window), nullptr);
    c->dismissViewControllerAnimated(true);
    EXPECT_EQ(running(&window), nullptr);
}

} // namespace
