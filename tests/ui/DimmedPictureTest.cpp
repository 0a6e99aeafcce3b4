// The still picture under an alert or sheet is the screen below as it is while the alert is up:
// not a progress overlay that was fading out when the alert came, and laid out at the window's
// new size after a resize.
#include "UiTestSupport.h"
#include "ui/NavigationController.h"
#include "ui/ProgressOverlay.h"
#include "ui/Window.h"

#include <QLabel>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Draws nothing of its own, so the picture under it shows as the window paints it.
class SeeThroughAlert : public ui::ViewController {
protected:
    void loadView() override {
        auto* v = new QWidget;
        setView(v);
        v->setAttribute(Qt::WA_StyledBackground, false);
        v->setProperty("ecmDimsBelow", true);
    }
};

// A screen with a label pinned to its bottom right corner.
class CornerScreen : public ui::ViewController {
public:
    QLabel* corner = nullptr;

protected:
    void loadView() override {
        auto* v = new QWidget;
        auto* column = new QVBoxLayout(v);
        column->addStretch(1);
        corner = new QLabel(v);
        corner->setFixedSize(40, 40);
        corner->setAutoFillBackground(true);
        QPalette p = corner->palette();
        p.setColor(QPalette::Window, Qt::blue);
        corner->setPalette(p);
        column->addWidget(corner, 0, Qt::AlignRight);
        column->setContentsMargins(0, 0, 0, 0);
        setView(v);
    }
};

class DimmedPictureTest : public ui_test::UiTest {
protected:
    void SetUp() override {
        screen = std::make_shared<CornerScreen>();
        nav = std::make_shared<ui::NavigationController>(screen);
        nav->setNavigationBarHidden(true);
        window.setRootViewController(nav);
        window.makeKeyAndVisible();
        pump();
    }
    QColor shown(QPoint at) {
        const QImage shot = window.grab().toImage();
        return shot.pixelColor(at);
    }

    ui::Window window;
    std::shared_ptr<CornerScreen> screen;
    std::shared_ptr<ui::NavigationController> nav;
};

TEST_F(DimmedPictureTest, AnOverlayFadingOutWhenTheAlertComesIsNotInThePicture) {
    ui::HudController hud(screen->view(), "Aggiornamento");
    hud.showHUD();
    hud.showHudNow();
    hud.hud()->finishFade();
    pump();
    // Inside the panel, clear of its spinner and text.
    const QPoint panel = hud.hud()->panelRect().bottomLeft() + QPoint(20, -20);
    ASSERT_EQ(shown(panel), QColor(30, 30, 30)) << "the panel is up";
    // The wait ends and an alert comes at once, while the panel fades.
    hud.hideHUD();
    nav->presentViewController(std::make_shared<SeeThroughAlert>(), false);
    pump();
    EXPECT_EQ(shown(panel), QColor(Qt::white));
}

TEST_F(DimmedPictureTest, AnOverlayThatEndsUnderTheAlertLeavesThePicture) {
    ui::HudController hud(screen->view(), "Aggiornamento");
    hud.showHUD();
    hud.showHudNow();
    hud.hud()->finishFade();
    pump();
    const QPoint panel = hud.hud()->panelRect().bottomLeft() + QPoint(20, -20);
    nav->presentViewController(std::make_shared<SeeThroughAlert>(), false);
    pump();
    ASSERT_EQ(shown(panel), QColor(30, 30, 30)) << "still waiting when the alert came";
    hud.hideHUD();
    pump();
    EXPECT_EQ(shown(panel), QColor(Qt::white));
}

TEST_F(DimmedPictureTest, AfterAResizeThePictureIsTheScreenAtTheNewSize) {
    nav->presentViewController(std::make_shared<SeeThroughAlert>(), false);
    pump();
    ASSERT_EQ(shown(QPoint(window.width() - 20, window.height() - 20)), QColor(Qt::blue));
    window.resize(320, 568);
    pump();
    EXPECT_EQ(shown(QPoint(window.width() - 20, window.height() - 20)), QColor(Qt::blue))
        << "the corner follows the window's new size";
}

} // namespace
