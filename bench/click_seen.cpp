// The answer to a click as the user sees it: the built app (ecm-catalogue) on its sample
// catalogue, in a data folder of its own, on an X display (an Xvfb of its own, or the display
// named by ECM_BENCH_DISPLAY); a click on each home tile sent through the X server with XTest,
// the window read back through shared memory until it changes. The figure is the time from the
// moment the server has the click (press and release) to the slide's first frame: the first
// frame that differs from the home screen over a large part of the window beyond the clicked
// tile, so the tile's own pressed look and a focus ring moving are not counted (goal: median
// <= 40 ms for every tile). The pressed look's time is given beside it. Also counted: clicks
// whose slide began with the finished screen (with animations on, a slide should start from the
// old screen; goal 0). bench_push is the in-app half of it.
// ECM_BENCH_APP overrides the program; ECM_BENCH_FRAMES_DIR keeps each click's frames as PNGs.
#include "BenchSupport.h"
#include "XDisplaySupport.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "screens/MyHomeViewController.h"
#include "screens/ScreensSetup.h"
#include "services/MyApp.h"
#include "services/MyDataManager.h"
#include "store/MyDBManager.h"
#include "ui/NavigationController.h"
#include "ui/ReadableWidth.h"
#include "ui/Strings.h"
#include "ui/Style.h"
#include "ui/Window.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLayout>
#include <QPushButton>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Last: X11's macros (None, Bool, Status) would rename what the headers above declare.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using Clock = std::chrono::steady_clock;
using bench::median;
using bench::millis;
using bench::OwnDisplay;
using bench::spawn;
using bench::stop;
using namespace std::chrono_literals;

constexpr double kGoalMs = 40.0;
const char* const kButtons[] = {"btnEventiFAD",        "btnEventiRES", "btnEventiFSC",
                                "btnEventiLastMinute", "btnArchive",   "btnNews"};
const char* const kLabels[] = {"Corsi FAD",   "Corsi RES", "Corsi FSC",
                               "Last minute", "Archivio",  "Notizie"};
constexpr int kTiles = static_cast<int>(std::size(kButtons));
// A slide moves the whole screen: its first frame differs from the home screen in at least this
// share of the window's pixels, over at least this share of its rows, beyond the tile. A focus
// ring or a pressed look changes a thin band.
constexpr double kSlidePixels = 0.02;
constexpr double kSlideRows = 0.25;
// A frame this close to the finished screen is the finished screen (a ring or a caret aside).
constexpr double kSameScreen = 0.005;

// Where the home screen's buttons are in a window of the app's size, laid out here, offscreen,
// by the same screen code and style: once with the last-minute tile shown, once without.
struct HomeLayout {
    QImage picture;
    std::map<std::string, QRect> buttons;
};

std::vector<HomeLayout> homeLayouts() {
    std::vector<HomeLayout> out;
    bench::Home home;
    platform::ScopedPlatform scoped(
        platform::Platform::makeForTests(home.root, bench::benchNow(), "Europe/Rome"));
    platform::setLogEnabled(false);
    auto& loop = *platform::current().manualLoop();
    ui::Strings::shared().load("it");
    MyApp::resetForTests();
    MyApp::dataManager()->initialize();
    MyApp::dbManager()->initialize();
    screens_setup::install();
    {
        ui::Window window;
        auto homeScreen = std::make_shared<MyHomeViewController>();
        auto nav = std::make_shared<ui::NavigationController>(homeScreen);
        window.setRootViewController(nav);
        nav->setNavigationBarHidden(true);
        window.makeKeyAndVisible();
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            loop.runPending();
        }
        auto* lastMinute = homeScreen->view()->findChild<QPushButton*>("btnEventiLastMinute");
        for (bool shown : {false, true}) {
            if (lastMinute) lastMinute->setVisible(shown);
            for (auto* w : window.findChildren<QWidget*>())
                if (w->layout()) w->layout()->activate();
            QCoreApplication::processEvents();
            HomeLayout layout;
            layout.picture = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
            for (const char* name : kButtons)
                if (auto* b = homeScreen->view()->findChild<QPushButton*>(name);
                    b && b->isVisible())
                    layout.buttons[name] = QRect(b->mapTo(&window, QPoint()), b->size());
            out.push_back(layout);
        }
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    MyApp::resetForTests();
    loop.runPending();
    return out;
}

// The app started on the display, and what the benchmark sees of its window.
class SeenApp {
public:
    static SeenApp& shared() {
        static SeenApp app;
        return app;
    }
    const std::string& error() const { return error_; }

    struct Seen {
        // The first changed frame (often the tile's pressed look).
        double first = 0;
        // The slide's first frame.
        double moved = 0;
        bool finishedFirst = false;
    };

    bool shows(const std::string& button) const { return layout_.buttons.count(button) != 0; }

    // One click on the button: the times to the first changed frame and to the slide's first
    // frame, and whether the slide's first frame was already the finished screen.
    std::optional<Seen> click(const std::string& button, int round) {
        // The button's look may reach a few pixels beyond it (its shadow or border).
        const QRect own = layout_.buttons.at(button).adjusted(-6, -6, 6, 6);
        const QPoint at = layout_.buttons.at(button).center();
        // The pointer rests on the button first: its hover look is not the click's answer.
        XTestFakeMotionEvent(display_, -1, windowX_ + at.x(), windowY_ + at.y(), CurrentTime);
        XSync(display_, False);
        const QImage before = still(300ms, 5s);
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        XSync(display_, False);
        const auto clicked = Clock::now();
        std::vector<std::pair<double, QImage>> frames;
        std::optional<double> first, moved;
        std::size_t movedFrame = 0;
        while (Clock::now() - clicked < 3s) {
            // A short pause between reads leaves the cores to the app and the server.
            std::this_thread::sleep_for(1ms);
            QImage now = grab();
            if (now.isNull()) break;
            const QImage& last = frames.empty() ? before : frames.back().second;
            if (now != last) {
                const double at = millis(Clock::now() - clicked);
                if (!first) first = at;
                if (!moved && slideBegun(before, now, own)) {
                    moved = at;
                    movedFrame = frames.size();
                }
                frames.emplace_back(at, std::move(now));
            }
            if (moved && millis(Clock::now() - clicked) > *moved + 500) break;
        }
        if (!first || !moved) return std::nullopt;
        const QImage finished = still(500ms, 10s);
        const bool finishedFirst =
            differingShare(frames[movedFrame].second, finished) < kSameScreen;
        if (const char* dir = std::getenv("ECM_BENCH_FRAMES_DIR"); dir && *dir) {
            const QString folder = QString::fromUtf8(dir);
            QDir().mkpath(folder);
            const QString stem = QString("%1/%2-%3").arg(folder).arg(button.c_str()).arg(round);
            before.save(stem + "-before.png");
            for (std::size_t i = 0; i < frames.size() && i < 40; ++i)
                frames[i].second.save(QString("%1-%2-%3ms.png")
                                          .arg(stem)
                                          .arg(i, 2, 10, QChar('0'))
                                          .arg(static_cast<int>(frames[i].first)));
        }
        back(before);
        return Seen{*first, *moved, finishedFirst};
    }

private:
    SeenApp() {
        const auto layouts = homeLayouts();
        const char* app = std::getenv("ECM_BENCH_APP");
        const std::string program = app && *app ? app : ECM_APP_BINARY;
        std::string displayName;
        if (const char* named = std::getenv("ECM_BENCH_DISPLAY"); named && *named) {
            displayName = named;
        } else {
            ownDisplay_.emplace();
            displayName = ownDisplay_->name;
        }
        if (displayName.empty()) {
            error_ = "no X display: Xvfb did not start";
            return;
        }
        display_ = XOpenDisplay(displayName.c_str());
        int event, error, major, minor;
        if (!display_ || !XTestQueryExtension(display_, &event, &error, &major, &minor)) {
            error_ = "cannot open " + displayName + " with XTest";
            return;
        }
        // Its own data folder: no wait before the launch to speak of, the first update counted
        // as done (no overlay), animations on.
        std::filesystem::create_directories(home_.root / "config");
        std::ofstream(home_.root / "config" / "settings.json")
            << R"({"KEY_LAUNCH_DELAY_MS": 50, "MY_LC_FIRST_OPENING_DONE": "YES", )"
            << R"("KEY_UI_ANIMATIONS": "ENABLED"})";
        pid_ = spawn({program}, {{"DISPLAY", displayName},
                                 {"ECM_CATALOGUE_HOME", home_.root.string()},
                                 {"QT_QPA_PLATFORM", "xcb"},
                                 {"ECM_SNAPSHOT_DIR", ""}});
        if (!pid_) {
            error_ = "cannot start " + program;
            return;
        }
        const auto deadline = Clock::now() + 30s;
        while (!window_ && Clock::now() < deadline) {
            findWindow();
            std::this_thread::sleep_for(20ms);
        }
        if (!window_) {
            error_ = "the app showed no window within 30 s";
            return;
        }
        // The home screen with its catalogue in, then the layout it matches.
        still(1500ms, 30s);
        const QImage home = still(500ms, 10s);
        long best = -1;
        for (const auto& layout : layouts) {
            if (layout.picture.size() != home.size()) continue;
            long differing = 0;
            for (int y = 0; y < home.height(); ++y) {
                const auto* a = reinterpret_cast<const QRgb*>(home.constScanLine(y));
                const auto* b = reinterpret_cast<const QRgb*>(layout.picture.constScanLine(y));
                for (int x = 0; x < home.width(); ++x)
                    differing += a[x] != b[x];
            }
            if (best < 0 || differing < best) {
                best = differing;
                layout_ = layout;
            }
        }
        if (best < 0) error_ = "the app's window is not of the phone size";
    }
    ~SeenApp() {
        stop(pid_);
        if (shmImage_) {
            XShmDetach(display_, &shm_);
            XDestroyImage(shmImage_);
            shmdt(shm_.shmaddr);
        }
        if (display_) XCloseDisplay(display_);
    }

    void findWindow() {
        Window root = DefaultRootWindow(display_), parent, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display_, root, &root, &parent, &children, &count)) return;
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes a;
            if (!XGetWindowAttributes(display_, children[i], &a) || a.map_state != IsViewable)
                continue;
            if (a.width == ui::kPhoneWidth && a.height == ui::Window::kPhoneHeight) {
                window_ = children[i];
                windowX_ = a.x;
                windowY_ = a.y;
            }
        }
        if (children) XFree(children);
    }

    // Whether `b` differs from `a` beyond `own` as much as a moving screen does.
    static bool slideBegun(const QImage& a, const QImage& b, const QRect& own) {
        long pixels = 0;
        int rows = 0;
        for (int y = 0; y < a.height(); ++y) {
            const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
            const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
            bool row = false;
            for (int x = 0; x < a.width(); ++x)
                if (pa[x] != pb[x] && !own.contains(x, y)) {
                    ++pixels;
                    row = true;
                }
            rows += row;
        }
        return pixels >= kSlidePixels * a.width() * a.height() && rows >= kSlideRows * a.height();
    }

    static double differingShare(const QImage& a, const QImage& b) {
        if (a.size() != b.size()) return 1;
        long differing = 0;
        for (int y = 0; y < a.height(); ++y) {
            const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
            const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
            for (int x = 0; x < a.width(); ++x)
                differing += pa[x] != pb[x];
        }
        return double(differing) / (double(a.width()) * a.height());
    }

    // Through shared memory where the server offers it: a poll then costs the server and this
    // process little, so the app is not slowed down by being watched.
    QImage grab() {
        const int w = ui::kPhoneWidth, h = ui::Window::kPhoneHeight;
        if (!shmTried_) {
            shmTried_ = true;
            if (XShmQueryExtension(display_)) {
                const int screen = DefaultScreen(display_);
                shmImage_ =
                    XShmCreateImage(display_, DefaultVisual(display_, screen),
                                    DefaultDepth(display_, screen), ZPixmap, nullptr, &shm_, w, h);
                if (shmImage_) {
                    shm_.shmid =
                        shmget(IPC_PRIVATE, shmImage_->bytes_per_line * h, IPC_CREAT | 0600);
                    shm_.shmaddr = shmImage_->data =
                        static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
                    shm_.readOnly = False;
                    if (shm_.shmid < 0 || !XShmAttach(display_, &shm_)) {
                        XDestroyImage(shmImage_);
                        shmImage_ = nullptr;
                    }
                    XSync(display_, False);
                    // Freed once both sides let go of it.
                    if (shm_.shmid >= 0) shmctl(shm_.shmid, IPC_RMID, nullptr);
                }
            }
        }
        if (shmImage_ && XShmGetImage(display_, window_, shmImage_, 0, 0, AllPlanes))
            return toImage(shmImage_);
        XImage* image = XGetImage(display_, window_, 0, 0, w, h, AllPlanes, ZPixmap);
        if (!image) return {};
        QImage out = toImage(image);
        XDestroyImage(image);
        return out;
    }

    static QImage toImage(XImage* image) {
        return QImage(reinterpret_cast<const uchar*>(image->data), image->width, image->height,
                      image->bytes_per_line, QImage::Format_RGB32)
            .copy();
    }

    // The window once it has not changed for `quiet`.
    QImage still(Clock::duration quiet, Clock::duration limit) {
        const auto deadline = Clock::now() + limit;
        QImage last = grab();
        auto since = Clock::now();
        while (Clock::now() < deadline && Clock::now() - since < quiet) {
            std::this_thread::sleep_for(20ms);
            QImage now = grab();
            if (now != last) {
                last = std::move(now);
                since = Clock::now();
            }
        }
        return last;
    }

    // Alt+Left, the desktop's Back, until the home screen is back as it was.
    void back(const QImage& home) {
        const KeyCode alt = XKeysymToKeycode(display_, XK_Alt_L);
        const KeyCode left = XKeysymToKeycode(display_, XK_Left);
        XTestFakeKeyEvent(display_, alt, True, CurrentTime);
        XTestFakeKeyEvent(display_, left, True, CurrentTime);
        XTestFakeKeyEvent(display_, left, False, CurrentTime);
        XTestFakeKeyEvent(display_, alt, False, CurrentTime);
        XSync(display_, False);
        const auto deadline = Clock::now() + 10s;
        while (Clock::now() < deadline && grab() != home)
            std::this_thread::sleep_for(20ms);
        still(300ms, 5s);
    }

    bench::Home home_;
    std::optional<OwnDisplay> ownDisplay_;
    Display* display_ = nullptr;
    Window window_ = 0;
    int windowX_ = 0, windowY_ = 0;
    pid_t pid_ = 0;
    bool shmTried_ = false;
    XShmSegmentInfo shm_{};
    XImage* shmImage_ = nullptr;
    HomeLayout layout_;
    std::string error_;
};

std::map<int, std::vector<double>> gFirst, gMoved;
std::map<int, int> gFinishedFirst;

void BM_ClickToSeenFrame(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    auto& app = SeenApp::shared();
    if (!app.error().empty()) {
        state.SkipWithError(app.error().c_str());
        return;
    }
    if (!app.shows(kButtons[which])) {
        state.SkipWithError("the home screen does not show this tile");
        return;
    }
    int round = 0;
    for (auto _ : state) {
        const auto seen = app.click(kButtons[which], round++);
        if (!seen) {
            state.SkipWithError("no slide began within 3 s of the click");
            return;
        }
        state.SetIterationTime(seen->moved / 1000.0);
        gFirst[which].push_back(seen->first);
        gMoved[which].push_back(seen->moved);
        gFinishedFirst[which] += seen->finishedFirst;
    }
    const auto& slide = gMoved[which];
    state.counters["slide_best_ms"] = *std::min_element(slide.begin(), slide.end());
    state.counters["slide_median_ms"] = median(slide);
    state.counters["goal_ms"] = kGoalMs;
    state.counters["pressed_median_ms"] = median(gFirst[which]);
    state.counters["finished_first"] = gFinishedFirst[which];
}
BENCHMARK(BM_ClickToSeenFrame)
    ->ArgName("tile")
    ->DenseRange(0, kTiles - 1)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::applyStyle(app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    for (const auto& [which, moved] : gMoved) {
        if (moved.empty()) continue;
        const auto& pressed = gFirst[which];
        std::printf("click on \"%s\" to the slide's first frame on the display: median %.1f ms "
                    "of %zu (best %.1f, worst %.1f; goal median <= %.0f ms); it was the finished "
                    "screen in %d (goal 0)\n",
                    kLabels[which], median(moved), moved.size(),
                    *std::min_element(moved.begin(), moved.end()),
                    *std::max_element(moved.begin(), moved.end()), kGoalMs, gFinishedFirst[which]);
        std::printf("  the first changed frame (the tile's pressed look): median %.1f ms\n",
                    median(pressed));
    }
    benchmark::Shutdown();
    return 0;
}
