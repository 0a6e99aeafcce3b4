// A progress overlay keeps the keys as well as the mouse from what it covers, leaves a search
// field (and what a screen leaves in reach) usable under it, and gives the focus back when it goes.
#include "RealInput.h"
#include "UiTestSupport.h"
#include "ui/NavigationController.h"
#include "ui/ProgressOverlay.h"
#include "ui/SearchBar.h"
#include "ui/Window.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

class BusyScreen : public ui::ViewController {
public:
    ui::SearchBar* search = nullptr;
    QPushButton* open = nullptr;
    QPushButton* back = nullptr;
    int opened = 0;

protected:
    void loadView() override {
        auto* v = new QWidget;
        auto* column = new QVBoxLayout(v);
        back = new QPushButton(QStringLiteral("Indietro"), v);
        back->setObjectName(QStringLiteral("backButton"));
        search = new ui::SearchBar(v);
        open = new QPushButton(QStringLiteral("Apri"), v);
        column->addWidget(back);
        column->addWidget(search);
        column->addWidget(open);
        column->addStretch(1);
        QObject::connect(open, &QPushButton::clicked, v, [this] { ++opened; });
        QObject::connect(back, &QPushButton::clicked, v, [this] {
            if (auto* nav = navigationController()) nav->popViewControllerAnimated(false);
        });
        setView(v);
    }
};

class OverlayKeysTest : public ui_test::UiTest {
protected:
    void SetUp() override {
        screen = std::make_shared<BusyScreen>();
        nav = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
        nav->setNavigationBarHidden(true);
        window.setRootViewController(nav);
        window.makeKeyAndVisible();
        nav->pushViewController(screen, false);
        ASSERT_TRUE(real_input::activate(&window));
        pump();
        hud = std::make_unique<ui::HudController>(screen->view(), QStringLiteral("Caricamento"));
    }
    void showOverlay() {
        hud->showHUD();
        hud->showHudNow();
        hud->hud()->finishFade();
        pump();
    }
    // The platform's Back key, as the window system sends it (shortcuts included).
    void pressBack() {
        QTest::keyClick(window.windowHandle(), Qt::Key_Left, Qt::AltModifier);
        pump();
    }
    bool insideOverlayOrSearch(QWidget* w) const {
        return w == hud->hud() || screen->search->isAncestorOf(w);
    }

    ui::Window window;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<BusyScreen> screen;
    std::unique_ptr<ui::HudController> hud;
};

TEST_F(OverlayKeysTest, KeysUnderTheOverlayActOnNothingAndTabSkipsWhatItCovers) {
    screen->open->setFocus();
    showOverlay();
    EXPECT_EQ(real_input::focused(), hud->hud())
        << "the overlay takes the focus from what it covers";
    for (Qt::Key k : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab,
                      Qt::Key_Space, Qt::Key_Return}) {
        real_input::press(k);
        EXPECT_TRUE(insideOverlayOrSearch(real_input::focused())) << "after key " << k;
    }
    pressBack();
    EXPECT_EQ(screen->opened, 0);
    EXPECT_EQ(nav->topViewController(), screen) << "Back is covered too";

    // A key sent to a covered widget that got the focus anyway is dropped, and the overlay
    // takes the focus back.
    screen->open->setFocus();
    QTest::keyClick(screen->open, Qt::Key_Space);
    EXPECT_EQ(screen->opened, 0);
    EXPECT_EQ(real_input::focused(), hud->hud());

    // The mouse reaches the search field, which takes what is typed; not the covered button.
    real_input::click(screen->search->textField());
    real_input::type(QStringLiteral("cardio"));
    EXPECT_TRUE(screen->search->text().endsWith(QStringLiteral("cardio")))
        << screen->search->text().toStdString();
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {},
                      screen->open->mapTo(&window, screen->open->rect().center()));
    EXPECT_EQ(screen->opened, 0);

    // When it goes, the keys reach the screen again, from where they were.
    hud->hideHUDWithDuration(0);
    EXPECT_EQ(real_input::focused(), screen->search->textField());
    screen->open->setFocus();
    real_input::press(Qt::Key_Space);
    EXPECT_EQ(screen->opened, 1);
}

TEST_F(OverlayKeysTest, AWidgetLeftInReachTakesClicksAndKeysAndTheFocusReturnsWhenItGoes) {
    hud->leaveReachable(screen->back);
    screen->open->setFocus();

    showOverlay();
    EXPECT_EQ(ui::ProgressOverlay::covering(screen->back), nullptr);
    EXPECT_EQ(ui::ProgressOverlay::covering(screen->open), hud->hud());
    hud->hideHUDWithDuration(0);
    EXPECT_EQ(real_input::focused(), screen->open);

    showOverlay();
    // Back reaches the button left in reach.
    pressBack();
    EXPECT_NE(nav->topViewController(), screen);
}

} // namespace
