// A course's description as the user meets it, on the app's real screens offscreen with
// animations on: the time from the click on a course in "Corsi FAD" to the first frame of the
// slide that brings its details in, for a course with a 10 MB description (plain text and HTML)
// beside one with an ordinary description (4 KB) in the same list; the goal is the ordinary
// course's time, within one 16 ms frame. Beside it, the description alone: 10 MB converted, cut,
// parsed and laid out in the rationale's view at 320 px, as when its tab is opened (goal: one
// frame).
#include "BenchSupport.h"
#include "ScreensBench.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "screens/MyEventTableViewCell.h"
#include "screens/MyHomeViewController.h"
#include "screens/ScreensSetup.h"
#include "services/MyApp.h"
#include "services/MyDataManager.h"
#include "store/MyCoreDataManager.h"
#include "store/MyDBManager.h"
#include "store/MyEventTypesDBManager.h"
#include "store/MyEventsDBManager.h"
#include "ui/DescriptionView.h"
#include "ui/NavigationController.h"
#include "ui/Strings.h"
#include "ui/Style.h"
#include "ui/TableView.h"
#include "ui/Transition.h"
#include "ui/Window.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

using platform::Json;
using Clock = std::chrono::steady_clock;
using bench::kFrameMs;
using bench::median;
using bench::millis;

namespace {

constexpr const char* kFAD = "4a33b233b0f34ca67343ae014441ec4b";

std::string description(std::size_t bytes, bool html) {
    std::string out;
    out.reserve(bytes + 128);
    for (int line = 0; out.size() < bytes; ++line)
        out += html ? "<p>Paragrafo " + std::to_string(line) +
                          " del razionale, con <strong>enfasi</strong> e un elenco:</p><ul><li>"
                          "voce</li></ul>\n"
                    : "Riga " + std::to_string(line) +
                          " del razionale del corso, scritta per intero e senza marcatori.\n";
    return out;
}

// [html][ten megabytes]
std::vector<double> gOpened[2][2];
std::vector<double> gShown[2][2];

// Notes the first frame painted after the click that shows the slide: a paint of the running
// transition, or of the screen that comes in while a transition runs.
void pump(platform::ManualMainLoop& loop) {
    QCoreApplication::processEvents();
    loop.runPending();
}

// The card of the course of that title, once the list shows it.
MyEventTableViewCell* card(QWidget* list, const QString& title) {
    for (auto* cell : list->findChildren<MyEventTableViewCell*>())
        if (cell->isVisible())
            for (auto* label : cell->findChildren<QLabel*>())
                if (label->text() == title) return cell;
    return nullptr;
}

void BM_OpenCourse(benchmark::State& state) {
    const bool html = state.range(0) != 0;
    const bool big = state.range(1) != 0;
    bench::Home home;
    platform::ScopedPlatform scoped(
        platform::Platform::makeForTests(home.root, bench::benchNow(), "Europe/Rome"));
    platform::setLogEnabled(false);
    auto& loop = *platform::current().manualLoop();
    ui::Strings::shared().load("it");
    platform::current().settings->setString(ui::Transition::kAnimationsKey, "ENABLED");
    MyApp::resetForTests();
    MyApp::dataManager()->initialize();
    MyApp::dbManager()->initialize();
    screens_setup::install();
    MyApp::dbManager()->eventTypesDBManager()->insertUpdateEventType(
        kFAD, Json{{"details", {{"id", kFAD}, {"name", "FAD"}}}});
    {
        MyCoreDataManager::SaveGroup group;
        // The first course, at the top of the list, is the one opened.
        for (int i = 1; i <= 5; ++i) {
            Json post = bench::coursePost(i, bench::dayText(i), bench::dayText(i + 30));
            post["fields"]["categoria"] = Json::array({kFAD});
            if (i == 1) post["post_content"] = description(big ? 10u << 20 : 4u << 10, html);
            MyApp::dbManager()->eventsDBManager()->insertUpdateEvent(std::to_string(i), post);
        }
    }
    const QString title = QStringLiteral("Corso di aggiornamento 1");
    {
        ui::Window window;
        auto homeScreen = std::make_shared<MyHomeViewController>();
        auto nav = std::make_shared<ui::NavigationController>(homeScreen);
        window.setRootViewController(nav);
        window.makeKeyAndVisible();
        nav->setNavigationBarHidden(true);
        for (int i = 0; i < 5; ++i)
            pump(loop);
        auto* fad = homeScreen->view()->findChild<QPushButton*>("btnEventiFAD");
        if (!fad) {
            state.SkipWithError("the home screen has no \"Corsi FAD\"");
            return;
        }
        fad->click();
        const auto listed = Clock::now() + std::chrono::seconds(20);
        auto list = nav->topViewController();
        while ((!card(list->view(), title)) && Clock::now() < listed) {
            pump(loop);
            ui::Transition::finishAll(list->view()->parentWidget());
        }
        if (!card(list->view(), title)) {
            state.SkipWithError("the list does not show the course");
            return;
        }
        bench::SlideFrames frames(window);
        qApp->installEventFilter(&frames);
        // Clicks the course, waits for the slide's first frame, goes back: that frame's time
        // after the click, or nothing.
        auto open = [&]() -> std::optional<double> {
            MyEventTableViewCell* row = card(list->view(), title);
            if (!row) return std::nullopt;
            frames.first.reset();
            const auto tap = Clock::now();
            QTest::mouseClick(row, Qt::LeftButton);
            const auto deadline = tap + std::chrono::seconds(20);
            while (!frames.first && Clock::now() < deadline)
                pump(loop);
            if (!frames.first) return std::nullopt;
            const double ms = millis(*frames.first - tap);
            ui::Transition::finishAll(nav->topViewController()->view()->parentWidget());
            for (int i = 0; i < 5; ++i)
                pump(loop);
            nav->popViewControllerAnimated(false);
            for (int i = 0; i < 5; ++i)
                pump(loop);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return ms;
        };
        // One opening first, uncounted: the process's first details screen also loads its
        // fonts and style rules.
        if (!open()) state.SkipWithError("the course does not open");
        for (auto _ : state) {
            const auto ms = open();
            if (!ms) {
                state.SkipWithError("no frame of a slide after the click on the course");
                break;
            }
            gOpened[html][big].push_back(*ms);
        }
        qApp->removeEventFilter(&frames);
        nav->popToRootViewControllerAnimated(false);
        for (int i = 0; i < 5; ++i)
            pump(loop);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    MyApp::resetForTests();
    loop.runPending();
    state.counters["click_to_frame_ms"] = median(gOpened[html][big]);
}
BENCHMARK(BM_OpenCourse)
    ->ArgNames({"html", "ten_megabytes"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Iterations(9)
    ->Unit(benchmark::kMillisecond);

void BM_ShowDescription(benchmark::State& state) {
    const bool html = state.range(0) != 0;
    const bool big = state.range(1) != 0;
    const std::string text = description(big ? 10u << 20 : 4u << 10, html);
    for (auto _ : state) {
        ui::DescriptionView view;
        view.resize(320, 400);
        const auto start = Clock::now();
        view.setDescription(std::string_view(text));
        benchmark::DoNotOptimize(view.document()->documentLayout()->documentSize());
        gShown[html][big].push_back(millis(Clock::now() - start));
    }
}
BENCHMARK(BM_ShowDescription)
    ->ArgNames({"html", "ten_megabytes"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::applyStyle(app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    for (int html = 0; html < 2; ++html) {
        const double big = median(gOpened[html][1]);
        const double ordinary = median(gOpened[html][0]);
        if (big == 0 || ordinary == 0) continue;
        std::printf("click on a course with a 10 MB %s description to the slide's first frame: "
                    "%.1f ms (worst %.1f); with a 4 KB one %.1f ms; difference %.1f ms, over one "
                    "frame %.2f (goal <= 1); the course over one frame %.2f\n",
                    html ? "HTML" : "plain", big,
                    *std::max_element(gOpened[html][1].begin(), gOpened[html][1].end()), ordinary,
                    big - ordinary, (big - ordinary) / kFrameMs, big / kFrameMs);
    }
    for (int html = 0; html < 2; ++html) {
        const double big = median(gShown[html][1]);
        const double ordinary = median(gShown[html][0]);
        if (big == 0 || ordinary == 0) continue;
        std::printf("10 MB %s description shown in its tab: %.1f ms; a 4 KB one %.1f ms; over "
                    "one frame %.2f (goal <= 1)\n",
                    html ? "HTML" : "plain", big, ordinary, big / kFrameMs);
    }
    benchmark::Shutdown();
    return 0;
}
