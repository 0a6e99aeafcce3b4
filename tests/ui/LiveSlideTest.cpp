// A push with animations on moves the screens themselves from the first frame: the new screen is
// on screen at once, partly in, draws what it gets during the slide, and takes clicks, while the
// screen it covers takes none. Pops move the leaving screen out the same way.
#include "RealInput.h"
#include "UiTestSupport.h"
#include "ui/NavigationController.h"
#include "ui/Transition.h"
#include "ui/Window.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

class ButtonScreen : public ui::ViewController {
public:
    explicit ButtonScreen(QColor fill) : fill_(fill) {}
    QPushButton* button = nullptr;
    QLabel* label = nullptr;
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
        column->addWidget(button);
        column->addWidget(label);
        column->addStretch(1);
        QObject::connect(button, &QPushButton::clicked, v, [this] { ++clicks; });
        setView(v);
    }

private:
    QColor fill_;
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
    static ui::Transition* running(QWidget* host) {
        for (auto* t : host->findChildren<ui::Transition*>(Qt::FindDirectChildrenOnly))
            if (t->isVisible()) return t;
        return nullptr;
    }

    ui::Window window;
    std::shared_ptr<ButtonScreen> a;
    std::shared_ptr<ui::NavigationController> nav;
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

    ASSERT_TRUE(qt_test::waitUntil([&] { return running(host) == nullptr; }));
    EXPECT_EQ(b->view()->geometry(), host->rect());
    EXPECT_FALSE(a->view()->isVisible());

    // A pop slides the live screen out; it is let go when the slide ends.
    std::weak_ptr<ButtonScreen> leaving = b;
    nav->popViewControllerAnimated(true);
    b.reset();
    ASSERT_NE(running(host), nullptr);
    EXPECT_FALSE(leaving.expired()) << "still sliding out";
    EXPECT_TRUE(a->view()->isVisible());
    ASSERT_TRUE(qt_test::waitUntil([&] { return running(host) == nullptr; }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(leaving.expired());
    EXPECT_EQ(a->view()->geometry(), host->rect());
    EXPECT_EQ(nav->topViewController(), a);
}

} // namespace
