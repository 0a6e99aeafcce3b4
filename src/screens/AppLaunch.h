#pragma once

#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "ui/LauncherEntry.h"
#include "ui/NavigationController.h"
#include "ui/NotificationPresenter.h"
#include "ui/Window.h"

#include <QObject>
#include <memory>
#include <optional>

class MyHomeViewController;

// The application delegate's launch and lifecycle on the desktop: after the launch delay (a timer
// on the main loop, not a frozen loop; a setting makes it 0 in tests) it starts the core's cloud
// services, builds the home screen inside a navigation controller as the window's root, tints the
// window "#e30a0a" on white, wires the orientation rule and shows the window.
class AppLaunch : public QObject {
    Q_OBJECT
public:
    AppLaunch();
    ~AppLaunch() override;

    // Schedules the launch after the delay on the main loop.
    void start();
    // The launch steps, in order.
    void didFinishLaunching();
    bool isLaunched() const { return window_ != nullptr; }
    // Shows the window in front of the others (a click on a reminder, a second start); before
    // the launch there is nothing to show yet, and the launch shows it anyway.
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

private:
    void applicationStateChanged(Qt::ApplicationState state);

    std::unique_ptr<ui::Window> window_;
    std::shared_ptr<ui::NavigationController> nav_;
    std::shared_ptr<MyHomeViewController> home_;
    std::unique_ptr<ui::NotificationPresenter> presenter_;
    std::shared_ptr<ui::LauncherEntry> launcher_;
    platform::TimerHandle delay_;
    std::optional<platform::NotificationCenter::Token> saveFailures_;
    Qt::ApplicationState state_ = Qt::ApplicationInactive;
};
