#include "screens/AppLaunch.h"

#include "platform/Platform.h"
#include "screens/CoreAccess.h"
#include "screens/LaunchScreen.h"
#include "screens/MyHomeViewController.h"
#include "services/MyAppDelegate.h"
#include "ui/Strings.h"
#include "ui/ViewAdditions.h"
#include "util/MyUtils.h"
#include "viewers/MyPdfReaderViewController.h"

#include <QGuiApplication>
#include <optional>

namespace {

// The viewer class of a screen for the orientation rule, by class name (subclasses included).
MyAppDelegate::Viewer viewerOf(const ui::ViewController* vc) {
    using Viewer = MyAppDelegate::Viewer;
    if (!vc) return Viewer::None;
    if (vc->inherits("MyVideoViewController")) return Viewer::Video;
    if (vc->inherits("MyImageViewController")) return Viewer::Image;
    if (vc->inherits("ReaderViewController")) return Viewer::Reader;
    return Viewer::None;
}

QColor toQColor(const util::Color& c) {
    return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha));
}

void bringToFront(QWidget* window) {
    if (!window) return;
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

AppLaunch::AppLaunch() {
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this,
                &AppLaunch::applicationStateChanged);
}

AppLaunch::~AppLaunch() {
    if (delay_) delay_->cancel();
    if (saveFailures_) platform::current().notifications->removeObserver(*saveFailures_);
}

void AppLaunch::start() {
    if (!window_) {
        makeWindow();
        window_->setRootViewController(std::make_shared<LaunchScreen>());
        window_->makeKeyAndVisible();
    }
    auto delay = core_access::launchDelay();
    delay_ = platform::current().mainLoop->after(delay, [this] { didFinishLaunching(); });
}

void AppLaunch::makeWindow() {
    window_ = std::make_unique<ui::Window>();
    // One name, the string table's, for the window and for what the desktop shows of the app.
    QGuiApplication::setApplicationDisplayName(ui::loc("strlocAppName"));
    window_->setWindowTitle(ui::loc("strlocAppName"));
    lossWatcher_ = std::make_unique<ui::WindowLossWatcher>(window_.get());
    connect(lossWatcher_.get(), &ui::WindowLossWatcher::lost, this, &AppLaunch::windowLost);
}

bool AppLaunch::showsWindow() const {
    return window_ && window_->isVisible() && !(lossWatcher_ && lossWatcher_->isLost());
}

void AppLaunch::didFinishLaunching() {
    if (launched_) return;
    // A window closed during the wait ends the app; nothing of it starts.
    if (window_ && !showsWindow()) return;
    launched_ = true;
    core_access::startCloudServices();
    // A store that cannot be written is told once per run of failed saves (a full disk, a
    // folder that cannot be written); the catalogue keeps working from memory meanwhile.
    saveFailures_ = platform::current().notifications->addObserver(
        core_access::saveFailedNotification(), [](const platform::Json& info) {
            const std::string kind = platform::json::stringAt(info, "kind").value_or("");
            const char* key = kind == "full"       ? "strlocErrorStoreFull"
                              : kind == "readonly" ? "strlocErrorStoreReadOnly"
                                                   : "strlocErrorStoreSave";
            platform::current().mainLoop->post(
                [key] { ui::alertWithTitle(ui::loc(key), std::nullopt); });
        });
    // The icon badge is the desktop's launcher entry.
    launcher_ = std::make_shared<ui::LauncherEntry>();
    core_access::setBadgeSetter([entry = launcher_](int count) { entry->setCount(count); });

    home_ = std::make_shared<MyHomeViewController>();
    nav_ = std::make_shared<ui::NavigationController>(home_);
    // The window has shown the launch screen since the start; the home screen takes its place.
    if (!window_) makeWindow();
    window_->setRootViewController(nav_);
    window_->setSupportedOrientationsProvider(
        [this] { return supportedInterfaceOrientations(nav_.get()); });
    window_->setTintColor(toQColor(MyUtils::colorFromHexString("#e30a0a")));
    window_->setBackgroundColor(Qt::white);
    window_->makeKeyAndVisible();

    // Due reminders are shown on the desktop, except while the app is in the foreground.
    auto center = std::dynamic_pointer_cast<platform::PersistentUserNotificationCenter>(
        platform::current().userNotifications);
    if (center) {
        presenter_ = std::make_unique<ui::NotificationPresenter>(center);
        presenter_->setFilter([this](const platform::NotificationRequest& r) {
            if (state_ != Qt::ApplicationActive) return true;
            return core_access::willPresentNotification(r.userInfo);
        });
        presenter_->setBadgeHandler([entry = launcher_](int count) { entry->setCount(count); });
        // A click on a reminder brings the app to the front; every answer reaches the delegate.
        presenter_->setResponseHandler([this](const ui::NotificationPresenter::Response& r) {
            if (r.actionIdentifier == ui::NotificationPresenter::kDefaultAction)
                bringToFront(window_.get());
            core_access::didReceiveNotificationResponse(r.identifier, r.actionIdentifier,
                                                        r.userInfo);
        });
        presenter_->start();
    }
    emit launched();
}

void AppLaunch::bringWindowToFront() {
    bringToFront(window_.get());
}

unsigned AppLaunch::supportedInterfaceOrientations(const ui::ViewController* root) {
    auto presented = root ? root->presentedViewController() : nullptr;
    std::optional<MyAppDelegate::PresentedScreen> screen;
    if (presented) {
        screen.emplace();
        // A reader presented in its host's place counts as the host, as the rule knows it.
        screen->viewer = MyPdfReaderViewController::hostOf(presented) ? MyAppDelegate::Viewer::None
                                                                      : viewerOf(presented.get());
        if (auto* nav = qobject_cast<ui::NavigationController*>(presented.get())) {
            screen->isNavigationController = true;
            auto top = nav->topViewController();
            screen->topScreen = viewerOf(top.get());
            if (top) screen->presentedByTopScreen = viewerOf(top->presentedViewController().get());
        }
    }
    // The delegate's masks are the window's orientation flags.
    return static_cast<unsigned>(MyAppDelegate::supportedInterfaceOrientations(screen));
}

void AppLaunch::applicationStateChanged(Qt::ApplicationState state) {
    if (state_ == Qt::ApplicationActive && state != Qt::ApplicationActive)
        core_access::applicationWillResignActive();
    if (state == Qt::ApplicationActive && state_ != Qt::ApplicationActive)
        core_access::applicationDidBecomeActive();
    state_ = state;
}
