// An archive year read for the first time, on the app's real screens offscreen, from a file
// catalogue of 50,000 courses (6,250 a year, 2019 to 2026, a third of each kind) served by the
// local backend as the app opens it (read aside), the store holding no course yet. Each round
// clicks, through the window, the FAD row of a year not read before (2019 to 2023) and gives:
// - the time from the click to the first frame of the year's list with rows, against 0.5 s;
// - the main thread's longest pass from the click until then, and until the year's list holds
//   every course of the year and the year is stored, against one 16 ms frame;
// - the time until then.
#include "BenchSupport.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Platform.h"
#include "platform/rtdb/Database.h"
#include "platform/rtdb/LocalBackend.h"
#include "screens/MyEventsArchiveViewController.h"
#include "screens/MyEventsListViewController.h"
#include "screens/ScreensSetup.h"
#include "services/MyApp.h"
#include "services/MyDataManager.h"
#include "services/MyEventConstantsManager.h"
#include "store/MyDBManager.h"
#include "store/MyEventTypesDBManager.h"
#include "sync/MyEventsNetworkManager.h"
#include "sync/MyNetworkManager.h"
#include "ui/NavigationController.h"
#include "ui/Strings.h"
#include "ui/Style.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "ui/Transition.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

#include <QApplication>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <malloc.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using platform::Json;
using Clock = std::chrono::steady_clock;
using bench::kFrameMs;
using bench::median;
using bench::millis;

namespace {

// The three course kinds' ids: each is stored as an event type named FAD, FSC or RES, and set as
// the single categoria of the courses built below.
constexpr const char* kFAD = "4a33b233b0f34ca67343ae014441ec4b";
constexpr const char* kFSC = "438c96a1f18d16e2ddaad3686d53ae41";
constexpr const char* kRES = "59a2104ef3237945cd8378a51f853ca8";
constexpr int kCourses = 50000;
// Goal for the time from the click to the first frame with rows; the report divides the median by
// it, so 400 ms gives a ratio of 0.80.
constexpr double kGoalMs = 500;

// The catalogue file's text: course i starts in 2019 + i % 8, on one of 336 days of that year
// (about 19 courses a day, of the three kinds in turn).
const std::string& catalogueText() {
    // Built once and kept in a function-local static, so every run reuses the same text. Trace for
    // i = 100: year 2019 + 100 % 8 = 2023, month 1 + 12 % 12 = 1, day 1 + 1 % 28 = 2, so
    // "20230102", kind kinds[1 % 3] = kFSC. Each year gets every eighth i, 50,000 / 8 = 6,250
    // courses, spread over 12 × 28 = 336 days.
    static const std::string text = [] {
        Json posts = Json::object();
        const char* kinds[] = {kFAD, kFSC, kRES};
        for (int i = 0; i < kCourses; ++i) {
            char day[16];
            // Eight digits plus the terminator fit the 16-byte buffer.
            std::snprintf(day, sizeof day, "%04d%02d%02d", 2019 + i % 8, 1 + i / 8 % 12,
                          1 + i / 96 % 28);
            // Keys run from 100000 to 149999; each course starts and ends on the same day.
            Json post = bench::coursePost(100000 + i, day, day);
            post["fields"]["categoria"] = Json::array({kinds[i / 96 % 3]});
            posts[std::to_string(100000 + i)] = std::move(post);
        }
        // The posts sit under prod/wp/posts/post; the single read below asks for "prod/wp".
        return platform::json::dump(Json{{"prod", {{"wp", {{"posts", {{"post", posts}}}}}}}});
    }();
    return text;
}

// Notes the first paint of the year list's viewport with rows.
class Paints : public QObject {
public:
    explicit Paints(ui::NavigationController& nav) : nav_(nav) {}
    std::optional<Clock::time_point> withRows;

protected:
    // Installed on the whole application, so it sees every paint; it always returns false, so
    // painting goes on untouched. Only the first qualifying paint is kept until the round resets
    // withRows.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || withRows) return false;
        auto list = std::dynamic_pointer_cast<MyEventsListViewController>(nav_.topViewController());
        if (!list || !list->isViewLoaded() || watched != list->tableView()->viewport())
            return false;
        // A paint made while a visible transition reports not live is not counted.
        for (auto* t : list->view()->window()->findChildren<ui::Transition*>())
            if (t->isVisible() && !t->isLive()) return false;
        // Rows are judged by the table having at least one section.
        if (list->tableView()->numberOfSections() > 0) withRows = Clock::now();
        return false;
    }

private:
    ui::NavigationController& nav_;
};

// One entry per finished round, kept global so the reporter can read them after the runs; rows is
// overwritten each round and so holds the last year's count.
struct Figures {
    std::vector<double> shown, passToShown, complete, passToComplete;
    std::size_t rows = 0;
};
Figures gFigures;

void BM_ArchiveFirstYearRead(benchmark::State& state) {
    bench::Home home;
    platform::ScopedPlatform scoped(
        platform::Platform::makeForTests(home.root, bench::benchNow(), "Europe/Rome"));
    platform::setLogEnabled(false);
    auto& loop = *platform::current().manualLoop();
    auto pump = [&loop] {
        QCoreApplication::processEvents();
        loop.runPending();
    };
    ui::Strings::shared().load("it");
    // Pushes and pops then run without animations, so the paint watched is the list's, not a
    // slide's.
    platform::current().settings->setString("KEY_UI_ANIMATIONS", "DISABLED");
    const auto file = home.root / "catalogue.json";
    // Written before the backend below opens it.
    platform::writeFileAtomically(file, catalogueText());
    MyApp::resetForTests();
    MyApp::dataManager()->initialize();
    MyApp::dbManager()->initialize();
    screens_setup::install();
    // The year's reader alone: no live listener stores the coming courses meanwhile.
    MyApp::networkManager()->setEventsNetworkManager(std::make_shared<MyEventsNetworkManager>());
    auto types = MyApp::dbManager()->eventTypesDBManager();
    for (auto [id, name] : {std::pair{kFAD, "FAD"}, {kFSC, "FSC"}, {kRES, "RES"}})
        types->insertUpdateEventType(id, Json{{"details", {{"id", id}, {"name", name}}}});
    // The backend reads the file written above; watching for changes is off, so the catalogue
    // stays as written.
    platform::rtdb::LocalOptions options;
    options.watch = false;
    options.loadAside = true;
    auto backend = std::make_shared<platform::rtdb::LocalBackend>(file, options);
    // setInstance hands back the database in place, which is put back at the end.
    auto previous =
        platform::rtdb::Database::setInstance(std::make_shared<platform::rtdb::Database>(backend));
    {
        // The tree is read before the first click, as it is a while after the start.
        std::atomic<bool> read{false};
        // Waits up to 120 s for the whole tree; on failure the benchmark is marked skipped, so its
        // timing loop runs no round.
        platform::rtdb::Database::instance()->reference("prod/wp").observeSingleValue(
            [&read](const platform::rtdb::DataSnapshot&) { read = true; }, {});
        loop.runUntil([&read] { return read.load(); }, std::chrono::seconds(120));
        if (!read) state.SkipWithError("the catalogue was never read");
    }
    {
        // Scoped so the window and its screens are gone before the app's services are reset below.
        ui::Window window;
        // A plain root screen under the archive, so each pop below lands back on the archive.
        auto nav =
            std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
        window.setRootViewController(nav);
        window.makeKeyAndVisible();
        nav->setNavigationBarHidden(true);
        auto archive = std::make_shared<MyEventsArchiveViewController>(std::string());
        nav->pushViewController(archive, false);
        // A few passes of the Qt queue and the main loop so the archive is laid out and drawn.
        for (int i = 0; i < 5; ++i)
            pump();
        Paints paints(*nav);
        qApp->installEventFilter(&paints);
        // One year per round; the five iterations cover 2019 to 2023, and the check guards any
        // extra round.
        int year = 2019;
        for (auto _ : state) {
            if (year > 2023) {
                state.SkipWithError("no year left that was never read");
                break;
            }
            // FAD: the second section; a year not read before.
            const int row = year - MyEventsArchiveViewController::kFirstYear;
            ui::TableView* table = archive->tableView();
            // Scrolled and pumped first so the row's cell exists and has a place to map the click
            // to.
            table->scrollToRowAtIndexPath({1, row});
            pump();
            ui::TableViewCell* cell = table->cellForRowAtIndexPath({1, row});
            // A year already stored would be read from the store, not from the catalogue, so the
            // round is refused.
            if (!cell || MyEventConstantsManager::isDownloadedByYear(year)) {
                state.SkipWithError("no FAD row of a year not read");
                break;
            }
            // Gives freed heap back to the system so one round's leftovers weigh less on the next.
            malloc_trim(0);
            paints.withRows.reset();
            const auto tap = Clock::now();
            const auto deadline = tap + std::chrono::seconds(120);
            QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {},
                              cell->mapTo(&window, cell->rect().center()));
            // The click is handled inside mouseClick, so its duration is the first pass counted.
            double longest = millis(Clock::now() - tap);
            // Each pump is counted as one pass of the main thread; the longest one so far is kept.
            auto timedPump = [&] {
                const auto start = Clock::now();
                pump();
                longest = std::max(longest, millis(Clock::now() - start));
            };
            while (!paints.withRows && Clock::now() < deadline)
                timedPump();
            if (!paints.withRows) {
                state.SkipWithError("the year's list was never painted with rows");
                break;
            }
            // Measured to the paint's own time, not to when the waiting loop noticed it.
            gFigures.shown.push_back(millis(*paints.withRows - tap));
            gFigures.passToShown.push_back(longest);
            auto list =
                std::dynamic_pointer_cast<MyEventsListViewController>(nav->topViewController());
            // longest keeps growing from the first phase, so the complete figure is never below
            // the shown one.
            while (Clock::now() < deadline && (!list || list->isLoading() ||
                                               !MyEventConstantsManager::isDownloadedByYear(year)))
                timedPump();
            if (!list || list->isLoading() || !MyEventConstantsManager::isDownloadedByYear(year)) {
                state.SkipWithError("the year was never complete");
                break;
            }
            gFigures.complete.push_back(millis(Clock::now() - tap));
            gFigures.passToComplete.push_back(longest);
            gFigures.rows = list->allEvents() ? list->allEvents()->size() : 0;
            // Tearing down the year's list is left out of the timed round.
            state.PauseTiming();
            nav->popViewControllerAnimated(false);
            // Drops this function's hold on the list so the popped screen can be deleted with the
            // deferred deletes.
            list.reset();
            for (int i = 0; i < 5; ++i)
                pump();
            // Deferred deletes flushed and background work drained, so the next round starts with
            // nothing pending.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (auto pool = std::dynamic_pointer_cast<platform::ThreadPoolQueue>(
                    platform::current().background))
                pool->waitIdle();
            pump();
            ++year;
            state.ResumeTiming();
        }
        // Removed before paints, a local, goes out of scope.
        qApp->removeEventFilter(&paints);
        nav->popToRootViewControllerAnimated(false);
        pump();
    }
    // Order matters: widgets deleted, background queue idle, then the services reset and their
    // last posted work run, and only then the previous database restored.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (auto pool =
            std::dynamic_pointer_cast<platform::ThreadPoolQueue>(platform::current().background))
        pool->waitIdle();
    MyApp::resetForTests();
    loop.runPending();
    platform::rtdb::Database::setInstance(previous);
    // Medians over the rounds run so far in this process, since the figures are global.
    state.counters["shown_ms"] = median(gFigures.shown);
    state.counters["complete_ms"] = median(gFigures.complete);
}
// Five iterations, one for each year from 2019 to 2023.
BENCHMARK(BM_ArchiveFirstYearRead)->Iterations(5)->Unit(benchmark::kMillisecond);

class Reporter : public benchmark::ConsoleReporter {
public:
    // Runs once after all benchmarks; prints nothing when no round reached a shown list.
    void Finalize() override {
        ConsoleReporter::Finalize();
        const Figures& f = gFigures;
        if (f.shown.empty()) return;
        // The largest figure of a series.
        auto worst = [](const std::vector<double>& v) {
            return *std::max_element(v.begin(), v.end());
        };
        std::printf("An archive year read for the first time from a file catalogue of %d courses "
                    "(%zu in the year's list):\n",
                    kCourses, f.rows);
        std::printf("  click to the first frame with rows %.0f ms (worst %.0f); goal %.0f ms; "
                    "ratio %.2f (goal <= 1)\n",
                    median(f.shown), worst(f.shown), kGoalMs, median(f.shown) / kGoalMs);
        std::printf("  the main thread's longest pass until then %.1f ms (worst %.1f); one frame "
                    "%.0f ms; ratio %.2f (goal <= 1)\n",
                    median(f.passToShown), worst(f.passToShown), kFrameMs,
                    median(f.passToShown) / kFrameMs);
        std::printf("  click to every course in the list and the year stored %.0f ms (worst %.0f); "
                    "the main thread's longest pass until then %.1f ms (worst %.1f); ratio %.2f "
                    "(goal <= 1)\n",
                    median(f.complete), worst(f.complete), median(f.passToComplete),
                    worst(f.passToComplete), median(f.passToComplete) / kFrameMs);
    }
};

} // namespace

int main(int argc, char** argv) {
    // Must be set before QApplication exists, which then picks the offscreen platform.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::applyStyle(app);
    benchmark::Initialize(&argc, argv);
    // Exits with 1 when an argument is unknown to the benchmark library.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Reporter reporter;
    // The custom reporter adds the summary after the usual console output.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
