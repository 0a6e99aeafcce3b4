// A start as the user sees it: from the moment a program is started to the first frame on an X
// display that shows the app's colour (#e30a0a, the launch screen). The app is timed side by side
// with a minimal Qt Widgets program that shows a window of the same size and colour (the
// baseline: what any Qt window costs on this machine), the two started in turns; the figure is
// the ratio of their medians (goal <= 1.5), beside the app's own times (goal <= 600 ms). The
// launch wait (3 s) that follows is not counted.
// The screen is not polled: the X server's Damage extension reports what is drawn, and only
// those areas are read back, so watching costs the programs nothing while they start.
// Runs on an Xvfb of its own, or on the display named by ECM_BENCH_DISPLAY; the programs are the
// ones built beside this benchmark, or those named by ECM_APP and ECM_BASELINE. Each start gets
// a fresh data folder.
#include "BenchSupport.h"
#include "XDisplaySupport.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <poll.h>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

// Last: X11's macros would rename what the headers above declare.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

constexpr double kGoalMs = 600;
constexpr double kGoalRatio = 1.5;
// A start that shows nothing for this long has failed.
constexpr auto kGiveUp = 30s;

std::string program(const char* variable, const char* built) {
    if (const char* named = std::getenv(variable); named && *named) return named;
    return built;
}

// Whether a pixel is the app's colour (allowing for the display's depth).
bool appColour(unsigned long pixel, const XImage& image) {
    auto channel = [&](unsigned long mask) {
        if (!mask) return 0ul;
        int shift = 0;
        while (!((mask >> shift) & 1))
            ++shift;
        const unsigned long value = (pixel & mask) >> shift;
        return value * 255 / (mask >> shift);
    };
    const unsigned long r = channel(image.red_mask), g = channel(image.green_mask),
                        b = channel(image.blue_mask);
    return r >= 0xd0 && g <= 0x30 && b <= 0x30;
}

struct Scratch {
    fs::path root;
    Scratch() {
        std::random_device rd;
        root = fs::temp_directory_path() / ("ecm-first-frame-" + std::to_string(rd()));
        fs::create_directories(root / "home");
        fs::create_directories(root / "run");
        fs::permissions(root / "run", fs::perms::owner_all, fs::perm_options::replace);
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

class Screen {
public:
    Screen() {
        std::string name;
        if (const char* named = std::getenv("ECM_BENCH_DISPLAY"); named && *named) {
            name = named;
        } else {
            own_ = std::make_unique<bench::OwnDisplay>();
            name = own_->name;
        }
        if (name.empty()) {
            error_ = "no X display: Xvfb did not start";
            return;
        }
        name_ = name;
        display_ = XOpenDisplay(name.c_str());
        int error = 0;
        if (!display_ || !XDamageQueryExtension(display_, &damageEvent_, &error)) {
            error_ = "cannot open " + name + " with the Damage extension";
            return;
        }
        root_ = DefaultRootWindow(display_);
        damage_ = XDamageCreate(display_, root_, XDamageReportRawRectangles);
        XSync(display_, False);
        if (showsTheApp(whole())) error_ = "the screen already shows the app's colour";
    }
    ~Screen() {
        if (display_) {
            if (damage_) XDamageDestroy(display_, damage_);
            XCloseDisplay(display_);
        }
    }
    const std::string& error() const { return error_; }

    // Milliseconds from the program's start to its first frame in the app's colour; nullopt
    // when it showed none.
    std::optional<double> start(const std::string& path) {
        Scratch scratch;
        drain();
        const auto started = Clock::now();
        const pid_t pid = bench::spawn({path},
                                       {{"DISPLAY", name_},
                                        {"ECM_CATALOGUE_HOME", (scratch.root / "home").string()},
                                        {"XDG_RUNTIME_DIR", (scratch.root / "run").string()},
                                        {"QT_QPA_PLATFORM", "xcb"},
                                        {"ECM_CATALOGUE_DATABASE_URL", ""},
                                        {"ECM_SNAPSHOT_DIR", ""}},
                                       true);
        if (!pid) return std::nullopt;
        std::optional<double> shown;
        pollfd fd{ConnectionNumber(display_), POLLIN, 0};
        while (!shown && Clock::now() - started < kGiveUp) {
            while (!shown && XPending(display_)) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type != damageEvent_ + XDamageNotify) continue;
                const auto& damage = *reinterpret_cast<XDamageNotifyEvent*>(&event);
                if (showsTheApp(area(damage.area))) shown = bench::millis(Clock::now() - started);
            }
            if (shown) break;
            if (::waitpid(pid, nullptr, WNOHANG) == pid) return std::nullopt;
            ::poll(&fd, 1, 50);
        }
        bench::stop(pid);
        // The next start begins on a screen without the colour.
        const auto until = Clock::now() + 5s;
        while (showsTheApp(whole()) && Clock::now() < until)
            std::this_thread::sleep_for(20ms);
        return shown;
    }

private:
    void drain() {
        XSync(display_, False);
        while (XPending(display_)) {
            XEvent event;
            XNextEvent(display_, &event);
        }
    }

    XImage* area(const XRectangle& r) {
        if (r.width == 0 || r.height == 0) return nullptr;
        return XGetImage(display_, root_, r.x, r.y, r.width, r.height, AllPlanes, ZPixmap);
    }
    XImage* whole() {
        XWindowAttributes attributes;
        XGetWindowAttributes(display_, root_, &attributes);
        return XGetImage(display_, root_, 0, 0, unsigned(attributes.width),
                         unsigned(attributes.height), AllPlanes, ZPixmap);
    }

    // Whether the picture (taken and freed here) holds the app's colour over at least a 32 px
    // square's worth (every fourth pixel of every fourth row): a window's, not an icon's.
    static bool showsTheApp(XImage* image) {
        if (!image) return false;
        long coloured = 0;
        for (int y = 0; y < image->height; y += 4)
            for (int x = 0; x < image->width; x += 4)
                coloured += appColour(XGetPixel(image, x, y), *image);
        XDestroyImage(image);
        return coloured >= 64;
    }

    std::unique_ptr<bench::OwnDisplay> own_;
    std::string name_;
    Display* display_ = nullptr;
    Window root_ = 0;
    Damage damage_ = 0;
    int damageEvent_ = 0;
    std::string error_;
};

void BM_StartToFirstFrame(benchmark::State& state) {
    Screen screen;
    if (!screen.error().empty()) {
        state.SkipWithError(screen.error().c_str());
        return;
    }
    const std::string app = program("ECM_APP", ECM_APP_PATH);
    const std::string baseline = program("ECM_BASELINE", ECM_BASELINE_PATH);
    // One start of each before timing: the programs' files are then in the page cache for both.
    screen.start(baseline);
    screen.start(app);
    std::vector<double> appTimes, baseTimes;
    for (auto _ : state) {
        const auto base = screen.start(baseline);
        const auto own = screen.start(app);
        if (!base || !own) {
            state.SkipWithError(base ? "the app showed nothing" : "the baseline showed nothing");
            return;
        }
        baseTimes.push_back(*base);
        appTimes.push_back(*own);
        state.SetIterationTime(*own / 1000);
    }
    const double appMedian = bench::median(appTimes), baseMedian = bench::median(baseTimes);
    state.counters["best_ms"] = *std::min_element(appTimes.begin(), appTimes.end());
    state.counters["median_ms"] = appMedian;
    state.counters["worst_ms"] = *std::max_element(appTimes.begin(), appTimes.end());
    state.counters["goal_ms"] = kGoalMs;
    state.counters["baseline_median_ms"] = baseMedian;
    state.counters["ratio"] = appMedian / baseMedian;
    state.counters["goal_ratio"] = kGoalRatio;
}
BENCHMARK(BM_StartToFirstFrame)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
