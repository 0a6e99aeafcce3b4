// A push with animations on moves the screens themselves from the first frame: the new screen is
// on screen at once, partly in, draws what it gets during the slide, and takes clicks, while the
// screen it covers takes none. Pops move the leaving screen out the same way. The animations'
// clock is held: the slides move only when a test steps them.
#include "HeldAnimationClock.h"
#include "RealInput.h"
#include "UiTestSupport.h"
#include "ui/NavigationController.h"
#include "ui/Transition.h"
#include "ui/Window.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace {

class ButtonScreen : public ui::ViewController {
public:
    explicit ButtonScreen(QColor fill) : fill_(fill) {}
    QPushButton* button = nullptr;
    QLabel* label = nullptr;
    // Hidden until the screen has appeared, then shown by the main loop, as a list shows the
    // rows it has read: a widget shown inside a sliding screen.
    QLabel* late = nullptr;
    int clicks = 0;

protected:
    void loadView() override {
        auto* v = new QWidget;
        v->setAutoFillBackground(true);
        QPalette p = v->palette();
        p.setColor(QPalette::Window, fill_);
        v->setPalette(p);
        auto* column = new QVBoxLayout(v);
        button = new QPushButton(QStringLiteral("Premi"), v);
        label = new QLabel(v);
        late = new QLabel(QStringLiteral("Righe"), v);
        late->setMinimumHeight(40);
        late->hide();
        column->addWidget(button);
        column->addWidget(label);
        column->addWidget(late);
        column->addStretch(1);
        QObject::connect(button, &QPushButton::clicked, v, [this] { ++clicks; });
        setView(v);
    }

    void viewDidAppear(bool animated) override {
        ViewController::viewDidAppear(animated);
        QTimer::singleShot(0, late, [l = late] { l->show(); });
    }

private:
    QColor fill_;
};

// Where the screen's left edge was, in its host, each time a part of it was painted.
class PaintedAt : public QObject {
public:
    explicit PaintedAt(QWidget* screen) : screen_(screen) { qApp->installEventFilter(this); }
    ~PaintedAt() override { qApp->removeEventFilter(this); }
    std::vector<int> xs;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        auto* w = qobject_cast<QWidget*>(watched);
        if (e->type() == QEvent::Paint && w && (w == screen_ || screen_->isAncestorOf(w)))
            if (xs.empty() || xs.back() != screen_->x()) xs.push_back(screen_->x());
        return false;
    }

private:
    QWidget* screen_;
};

class LiveSlideTest : public ui_test::UiTest {
protected:
    void SetUp() override {
        platform::current().settings->setString(ui::Transition::kAnimationsKey, "ENABLED");
        a = std::make_shared<ButtonScreen>(QColor(255, 224, 224));
        nav = std::make_shared<ui::NavigationController>(a);
        nav->setNavigationBarHidden(true);
        window.setRootViewController(nav);
        window.makeKeyAndVisible();
        ASSERT_TRUE(real_input::activate(&window));
        pump();
    }
    // Steps the held clock a frame at a time until the slides over the host have ended; false if
    // one still runs after a second of frames.
    bool slideToTheEnd(QWidget* host) {
        for (int frame = 0; frame < 60 && running(host); ++frame) {
            clock.step(16);
            pump();
        }
        return running(host) == nullptr;
    }
    static ui::Transition* running(QWidget* host) {
        for (auto* t : host->findChildren<ui::Transition*>(Qt::FindDirectChildrenOnly))
            if (t->isVisible()) return t;
        return nullptr;
    }

    ui::Window window;
    std::shared_ptr<ButtonScreen> a;
    std::shared_ptr<ui::NavigationController> nav;
    HeldAnimationClock clock;
};

TEST_F(LiveSlideTest, TheNewScreenMovesInLiveAndTakesClicksFromTheFirstFrame) {
    auto b = std::make_shared<ButtonScreen>(QColor(224, 224, 255));
    nav->pushViewController(b, true);
    QWidget* host = b->view()->parentWidget();
    ui::Transition* slide = running(host);
    ASSERT_NE(slide, nullptr);
    EXPECT_TRUE(slide->isLive());
    // Already moving: part of the new screen is in, the old one still shows beside it.
    const int x = b->view()->geometry().x();
    EXPECT_GT(x, 0);
    EXPECT_LT(x, host->width());
    EXPECT_TRUE(a->view()->isVisible());

    // What the new screen gets during the slide shows at once.
    b->label->setText(QStringLiteral("Arrivato"));
    const QImage shot = window.grab().toImage();
    EXPECT_EQ(shot.pixelColor(host->mapTo(&window, QPoint(host->width() - 4, host->height() - 4))),
              QColor(224, 224, 255));

    // A click on the new screen's button is taken; the old screen's, in sight at the left, is not.
    const QPoint onNewButton(host->mapTo(&window, QPoint((x + host->width()) / 2, 0)).x(),
                             b->button->mapTo(&window, b->button->rect().center()).y());
    real_input::click(b->button, b->button->mapFrom(&window, onNewButton));
    EXPECT_EQ(b->clicks, 1);
    const QPoint onOldButton(host->mapTo(&window, QPoint(x / 2, 0)).x(),
                             a->button->mapTo(&window, a->button->rect().center()).y());
    ASSERT_TRUE(a->button->rect().contains(a->button->mapFrom(&window, onOldButton)));
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, onOldButton);
    EXPECT_EQ(a->clicks, 0);
    ASSERT_EQ(running(host), slide) << "the clicks were not sent during the slide";
    EXPECT_EQ(b->view()->geometry().x(), x);

    ASSERT_TRUE(slideToTheEnd(host));
    EXPECT_EQ(b->view()->geometry(), host->rect());
    EXPECT_FALSE(a->view()->isVisible());

    // A pop slides the live screen out; it is let go when the slide ends.
    std::weak_ptr<ButtonScreen> leaving = b;
    nav->popViewControllerAnimated(true);
    b.reset();
    ASSERT_NE(running(host), nullptr);
    pump();
    EXPECT_FALSE(leaving.expired()) << "still sliding out";
    EXPECT_TRUE(a->view()->isVisible());
    EXPECT_GT(leaving.lock()->view()->x(), 0) << "the leaving screen does not move out";
    ASSERT_TRUE(slideToTheEnd(host));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(leaving.expired());
    EXPECT_EQ(a->view()->geometry(), host->rect());
    EXPECT_EQ(nav->topViewController(), a);
}

// The frames painted after a click on a button that pushes a screen, which shows a widget of
// its own right after it appeared: with animations on, the first frame of the new screen is the
// slide's, partly in, and it only moves further in; with animations off, it is the finished
// screen. Never the finished screen first and then the start of the slide.
TEST_F(LiveSlideTest, TheFirstFrameAfterAClickIsTheSlidesOrWithoutAnimationsTheFinishedScreen) {
    for (const bool animated : {true, false}) {
        SCOPED_TRACE(animated ? "animations on" : "animations off");
        platform::current().settings->setString(ui::Transition::kAnimationsKey,
                                                animated ? "ENABLED" : "DISABLED");
        auto b = std::make_shared<ButtonScreen>(QColor(224, 224, 255));
        QWidget* host = a->view()->parentWidget();
        const int width = host->width();
        auto opens = QObject::connect(a->button, &QPushButton::clicked, a->view(),
                                      [&] { nav->pushViewController(b, true); });
        PaintedAt painted(b->view());
        real_input::click(a->button);
        QObject::disconnect(opens);
        ASSERT_EQ(nav->topViewController(), b);
        // The frames drawn while the slide stands still: the screen's own widget comes meanwhile.
        ASSERT_TRUE(
            qt_test::waitUntil([&] { return b->late->isVisible() && !painted.xs.empty(); }));
        for (int i = 0; i < 5; ++i)
            pump();
        if (animated) {
            ASSERT_NE(running(host), nullptr);
            EXPECT_GT(painted.xs.front(), 0) << "the finished screen was drawn before the slide";
            EXPECT_LT(painted.xs.front(), width);
            ASSERT_TRUE(slideToTheEnd(host));
            pump();
            EXPECT_TRUE(std::is_sorted(painted.xs.rbegin(), painted.xs.rend()))
                << "the screen went back while it slid in";
        } else {
            EXPECT_EQ(running(host), nullptr);
            EXPECT_EQ(painted.xs.front(), 0);
        }
        EXPECT_EQ(painted.xs.back(), 0);
        EXPECT_EQ(b->view()->geometry(), host->rect());
        EXPECT_FALSE(a->view()->isVisible());
        nav->popViewControllerAnimated(false);
        pump();
    }
}

// Going back costs the main thread no restyling of the screen that goes (taken out of its
// parent, every widget of it would get the style sheet again), and the screen is still deleted
// when it has gone, with or without its slide.
TEST_F(LiveSlideTest, AScreenGoneBackFromIsNotStyledAgainAndIsDeletedWithIt) {
    for (const bool animated : {true, false}) {
        SCOPED_TRACE(animated ? "animations on" : "animations off");
        auto b = std::make_shared<ButtonScreen>(QColor(224, 224, 255));
        nav->pushViewController(b, false);
        pump();
        QPointer<QWidget> view = b->view();
        QPointer<QWidget> button = b->button;
        struct Restyles : QObject {
            QWidget* screen = nullptr;
            int count = 0;
            bool eventFilter(QObject* watched, QEvent* e) override {
                auto* w = qobject_cast<QWidget*>(watched);
                if (e->type() == QEvent::StyleChange && w && screen &&
                    (w == screen || screen->isAncestorOf(w)))
                    ++count;
                return false;
            }
        } restyles;
        restyles.screen = view;
        qApp->installEventFilter(&restyles);
        nav->popViewControllerAnimated(animated);
        b.reset();
        ASSERT_TRUE(slideToTheEnd(a->view()->parentWidget()));
        qApp->removeEventFilter(&restyles);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(restyles.count, 0) << "the screen that went was styled again";
        EXPECT_TRUE(view.isNull()) << "the screen that went was kept";
        EXPECT_TRUE(button.isNull());
        EXPECT_EQ(nav->topViewController(), a);
        EXPECT_TRUE(a->view()->isVisible());
    }
}

} // namespace
