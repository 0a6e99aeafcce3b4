#pragma once
// What the benchmarks on the app's real screens share: the app's services on a scratch folder at
// the pinned day, the course kinds, a course stored with its picture entry, and the home screen
// in a window, offscreen.
#include "BenchSupport.h"
#include "model/MyMedia.h"
#include "platform/Dispatch.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "screens/MyHomeViewController.h"
#include "screens/ScreensSetup.h"
#include "services/MyApp.h"
#include "services/MyDataManager.h"
#include "store/MyDBManager.h"
#include "store/MyEventTypesDBManager.h"
#include "store/MyEventsDBManager.h"
#include "store/MyMediaDBManager.h"
#include "sync/MyMediaManager.h"
#include "ui/NavigationController.h"
#include "ui/Strings.h"
#include "ui/Transition.h"
#include "ui/Window.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPushButton>
#include <QWidget>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace bench {

inline constexpr const char* kFAD = "4a33b233b0f34ca67343ae014441ec4b";
inline constexpr const char* kFSC = "438c96a1f18d16e2ddaad3686d53ae41";
inline constexpr const char* kRES = "59a2104ef3237945cd8378a51f853ca8";

// Notes the first paint of the window while a slide is on it: the slide's first frame.
class SlideFrames : public QObject {
public:
    explicit SlideFrames(ui::Window& window) : window_(window) {}
    std::optional<std::chrono::steady_clock::time_point> first;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (first || event->type() != QEvent::Paint) return false;
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w || w->window() != &window_) return false;
        for (auto* t : window_.findChildren<ui::Transition*>())
            if (t->isVisible()) {
                first = std::chrono::steady_clock::now();
                break;
            }
        return false;
    }

private:
    ui::Window& window_;
};

inline void pump(platform::ManualMainLoop& loop) {
    QCoreApplication::processEvents();
    loop.runPending();
}

// The app's services on a scratch folder, in Italian, at the pinned day in Rome, with the screens
// installed and the screen transitions on or off.
struct AppScene {
    Home home;
    platform::ScopedPlatform scoped{
        platform::Platform::makeForTests(home.root, benchNow(), "Europe/Rome")};
    platform::ManualMainLoop& loop = *platform::current().manualLoop();

    explicit AppScene(bool animated) {
        platform::setLogEnabled(false);
        ui::Strings::shared().load("it");
        platform::current().settings->setString(ui::Transition::kAnimationsKey,
                                                animated ? "ENABLED" : "DISABLED");
        MyApp::resetForTests();
        MyApp::dataManager()->initialize();
        MyApp::dbManager()->initialize();
        screens_setup::install();
    }
    ~AppScene() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (auto pool = std::dynamic_pointer_cast<platform::ThreadPoolQueue>(
                platform::current().background))
            pool->waitIdle();
        MyApp::resetForTests();
        loop.runPending();
    }
    AppScene(const AppScene&) = delete;
    AppScene& operator=(const AppScene&) = delete;

    void pump() { bench::pump(loop); }

    static void addKind(const char* id, const char* name) {
        MyApp::dbManager()->eventTypesDBManager()->insertUpdateEventType(
            id, platform::Json{{"details", {{"id", id}, {"name", name}}}});
    }
    static void addKinds() {
        addKind(kFAD, "FAD");
        addKind(kFSC, "FSC");
        addKind(kRES, "RES");
    }

    // Course `id` of `kind` with its "medium_large" picture entry: with `picture` as its bytes,
    // or without any (its address only, as before it comes).
    static void addCourse(int id, const std::string& start, const std::string& end,
                          const char* kind, MyMedia::SharedBytes picture = nullptr) {
        platform::Json post = coursePost(id, start, end);
        post["fields"]["categoria"] = platform::Json::array({kind});
        const std::string key = std::to_string(id);
        MyApp::dbManager()->eventsDBManager()->insertUpdateEvent(key, post);
        MyMedia media;
        media.mediaId = MyMediaManager::getMediaIdEventImageMediumLarge(key);
        media.data_url = post["image"]["medium_large"].get<std::string>();
        if (picture) {
            media.setNewData(std::move(picture));
            media.setDataValid();
        }
        MyApp::dbManager()->mediaDBManager()->insertUpdateMedia(media);
    }
    // The course alone, without a picture entry.
    static void addCourseOnly(int id, const std::string& start, const std::string& end,
                              const char* kind) {
        platform::Json post = coursePost(id, start, end);
        post["fields"]["categoria"] = platform::Json::array({kind});
        MyApp::dbManager()->eventsDBManager()->insertUpdateEvent(std::to_string(id), post);
    }
};

// The home screen in a window, its navigation bar hidden, drawn.
struct HomeWindow {
    ui::Window window;
    std::shared_ptr<MyHomeViewController> home = std::make_shared<MyHomeViewController>();
    std::shared_ptr<ui::NavigationController> nav =
        std::make_shared<ui::NavigationController>(home);

    explicit HomeWindow(AppScene& scene) {
        window.setRootViewController(nav);
        window.makeKeyAndVisible();
        nav->setNavigationBarHidden(true);
        for (int i = 0; i < 5; ++i)
            scene.pump();
    }
    ~HomeWindow() {
        nav->popToRootViewControllerAnimated(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    HomeWindow(const HomeWindow&) = delete;
    HomeWindow& operator=(const HomeWindow&) = delete;

    QPushButton* button(const char* name) const {
        return home->view()->findChild<QPushButton*>(name);
    }
};

} // namespace bench
