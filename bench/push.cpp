// A push as the user sees it, on the app's real screens offscreen with animations on: the time
// from the click on a home button ("Archivio", "Corsi FAD", "Notizie") to the first frame of the
// slide that shows the new screen moving in, over one 16 ms frame (goal <= 1). A small catalogue
// (five courses): the wait is the slide's own, not the catalogue's.
#include "ScreensBench.h"
#include "store/MyCoreDataManager.h"
#include "ui/NavigationController.h"
#include "ui/Style.h"
#include "ui/Transition.h"
#include "ui/Window.h"

#include <QApplication>
#include <QPushButton>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;
using bench::kFrameMs;
using bench::median;
using bench::millis;
using bench::pump;

namespace {

const char* const kButtons[] = {"btnArchive", "btnEventiFAD", "btnNews"};

std::map<std::string, std::vector<double>> gFirstFrame, gHandled;

// Notes the first frame painted after the click that shows the slide: a paint of the running
// transition, or of the screen that comes in while a transition runs.
void BM_PushFirstFrame(benchmark::State& state) {
    const std::string buttonName = kButtons[state.range(0)];
    bench::AppScene scene(true);
    auto& loop = scene.loop;
    bench::AppScene::addKind(bench::kFAD, "FAD");
    {
        MyCoreDataManager::SaveGroup group;
        for (int i = 1; i <= 5; ++i)
            bench::AppScene::addCourseOnly(i, bench::dayText(i), bench::dayText(i + 30),
                                           bench::kFAD);
    }
    {
        bench::HomeWindow shown(scene);
        auto& nav = shown.nav;
        auto& window = shown.window;
        auto* button = shown.button(buttonName.c_str());
        if (!button) {
            state.SkipWithError("the home screen has no such button");
            return;
        }
        bench::SlideFrames frames(window);
        qApp->installEventFilter(&frames);
        auto& figures = gFirstFrame[buttonName];
        // One push first, uncounted: the process's first screen of a kind also loads its fonts
        // and style rules.
        button->click();
        for (int i = 0; i < 30; ++i)
            pump(loop);
        ui::Transition::finishAll(nav->topViewController()->view()->parentWidget());
        nav->popToRootViewControllerAnimated(false);
        for (int i = 0; i < 5; ++i)
            pump(loop);
        for (auto _ : state) {
            frames.first.reset();
            const auto tap = Clock::now();
            button->click();
            gHandled[buttonName].push_back(millis(Clock::now() - tap));
            const auto deadline = tap + std::chrono::seconds(10);
            while (!frames.first && Clock::now() < deadline)
                pump(loop);
            if (!frames.first) {
                state.SkipWithError("no frame of a slide was painted");
                break;
            }
            figures.push_back(millis(*frames.first - tap));
            state.PauseTiming();
            ui::Transition::finishAll(nav->topViewController()->view()->parentWidget());
            nav->popToRootViewControllerAnimated(false);
            for (int i = 0; i < 5; ++i)
                pump(loop);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            state.ResumeTiming();
        }
        qApp->removeEventFilter(&frames);
    }
    state.counters["first_frame_ms"] = median(gFirstFrame[buttonName]);
}
BENCHMARK(BM_PushFirstFrame)
    ->ArgName("button")
    ->DenseRange(0, 2)
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::applyStyle(app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    for (const auto& [button, figures] : gFirstFrame) {
        if (figures.empty()) continue;
        const double first = median(figures);
        std::printf("click on \"%s\" to the slide's first frame: %.1f ms (worst %.1f); one frame "
                    "%.0f ms; ratio %.2f (goal <= 1)\n",
                    button.c_str(), first, *std::max_element(figures.begin(), figures.end()),
                    kFrameMs, first / kFrameMs);
        std::printf("  (of which the click itself, the screen made and pushed: %.1f ms)\n",
                    median(gHandled[button]));
    }
    benchmark::Shutdown();
    return 0;
}
