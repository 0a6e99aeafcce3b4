#pragma once

#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "ui/LauncherEntry.h"
#include "ui/NavigationController.h"
#include "ui/NotificationPresenter.h"
#include "ui/Window.h"
#include "ui/WindowLossWatcher.h"

#include <QObject>
#include <memory>
#include <optional>

class MyHomeViewController;

// The application delegate's launch and lifecycle on the desktop. The window comes at once with
// the launch screen, and keeps drawing, moving and closing during the launch delay (a timer on
// the main loop, not a frozen loop; a setting makes it 0 in tests); nothing of the app starts
// before the delay is over. Then it starts the core's cloud services, builds the home screen
// inside a navigation controller as the window's root in place of the launch screen, tints the
// window "#e30a0a" on white, wires the orientation rule and makes the window key.
class AppLaunch : public QObject {
    Q_OBJECT
public:
    AppLaunch();
    ~AppLaunch() override;

    // Shows the window with the launch screen and schedules the launch after the delay on the
    // main loop.
    void start();
    // The launch steps, in order; nothing when the window was closed during the delay.
    void didFinishLaunching();
    bool isLaunched() const { return launched_; }
    // Whether the window is on screen for the user: made, not closed, not destroyed by another
    // program.
    bool showsWindow() const;
    // Shows the window in front of the others (a click on a reminder, a second start).
    void bringWindowToFront();

    ui::Window* window() const { return window_.get(); }
    std::shared_ptr<ui::NavigationController> navigationController() const { return nav_; }
    std::shared_ptr<MyHomeViewController> homeViewController() const { return home_; }
    ui::NotificationPresenter* notificationPresenter() const { return presenter_.get(); }

    // Portrait only, or portrait and both landscapes while a video player, the image viewer or
    // the PDF reader is presented by the root screen (directly, or as the top screen of a
    // presented navigation controller, or presented by that top screen).
    static unsigned supportedInterfaceOrientations(const ui::ViewController* root);

signals:
    void launched();
    // Another program destroyed the window: the app has nothing left on screen.
    void windowLost();

private:
    void makeWindow();
    void applicationStateChanged(Qt::ApplicationState state);

    std::unique_ptr<ui::Window> window_;
    std::unique_ptr<ui::WindowLossWatcher> lossWatcher_;
    bool launched_ = false;
    std::shared_ptr<ui::NavigationController> nav_;
    std::shared_ptr<MyHomeViewController> home_;
    std::unique_ptr<ui::NotificationPresenter> presenter_;
    std::shared_ptr<ui::LauncherEntry> launcher_;
    platform::TimerHandle delay_;
    std::optional<platform::NotificationCenter::Token> saveFailures_;
    Qt::ApplicationState state_ = Qt::ApplicationInactive;
};
