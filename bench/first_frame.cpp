// A start as the user sees it: from the moment the app's process is started to the first frame
// on an X display that shows the app's colour (#e30a0a, the launch screen), read back from the
// screen with XGetImage. Goal <= 600 ms; the launch wait (3 s) that follows is not counted. Needs
// an X display (DISPLAY, e.g. Xvfb :NN -screen 0 1280x1024x24); the app is the one built beside
// this benchmark, or the one named by ECM_APP. Each start gets a fresh data folder.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kGoalMs = 600;
// A start that shows nothing for this long has failed.
constexpr auto kGiveUp = std::chrono::seconds(30);

std::string appPath() {
    if (const char* app = std::getenv("ECM_APP"); app && *app) return app;
    return ECM_APP_PATH;
}

// Whether a pixel of the screen is the app's colour (allowing for the display's depth).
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

// Whether the screen shows the app's colour anywhere (every fourth pixel of every fourth row:
// the launch screen fills the window).
bool showsTheApp(Display* display) {
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, root, &attributes);
    XImage* image = XGetImage(display, root, 0, 0, unsigned(attributes.width),
                              unsigned(attributes.height), AllPlanes, ZPixmap);
    if (!image) return false;
    bool found = false;
    for (int y = 0; y < image->height && !found; y += 4)
        for (int x = 0; x < image->width && !found; x += 4)
            found = appColour(XGetPixel(image, x, y), *image);
    XDestroyImage(image);
    return found;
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

pid_t startApp(const std::string& app, const Scratch& scratch) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    ::setenv("ECM_CATALOGUE_HOME", (scratch.root / "home").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (scratch.root / "run").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::unsetenv("ECM_CATALOGUE_DATABASE_URL");
    ::unsetenv("ECM_SNAPSHOT_DIR");
    const int quiet = ::open("/dev/null", O_WRONLY);
    ::dup2(quiet, STDOUT_FILENO);
    ::dup2(quiet, STDERR_FILENO);
    ::execl(app.c_str(), app.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
}

void stopApp(pid_t pid) {
    ::kill(pid, SIGTERM);
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (::waitpid(pid, nullptr, WNOHANG) == 0) {
        if (Clock::now() > until) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void BM_StartToFirstFrame(benchmark::State& state) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        state.SkipWithError("no X display: set DISPLAY to an X server (e.g. Xvfb) to measure");
        return;
    }
    const std::string app = appPath();
    if (showsTheApp(display)) {
        state.SkipWithError("the screen already shows the app's colour");
        XCloseDisplay(display);
        return;
    }
    std::vector<double> times;
    for (auto _ : state) {
        Scratch scratch;
        const auto started = Clock::now();
        const pid_t pid = startApp(app, scratch);
        std::optional<Clock::time_point> shown;
        while (!shown && Clock::now() - started < kGiveUp) {
            if (showsTheApp(display))
                shown = Clock::now();
            else if (::waitpid(pid, nullptr, WNOHANG) == pid)
                break;
        }
        stopApp(pid);
        if (!shown) {
            state.SkipWithError("the app showed nothing");
            break;
        }
        const double ms = std::chrono::duration<double, std::milli>(*shown - started).count();
        times.push_back(ms);
        state.SetIterationTime(ms / 1000);
        // The next start begins on an empty screen.
        while (showsTheApp(display))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    XCloseDisplay(display);
    if (times.empty()) return;
    std::sort(times.begin(), times.end());
    state.counters["best_ms"] = times.front();
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["worst_ms"] = times.back();
    state.counters["goal_ms"] = kGoalMs;
    state.counters["ratio"] = times.front() / kGoalMs;
}
BENCHMARK(BM_StartToFirstFrame)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
