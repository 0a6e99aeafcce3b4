// How long a tap on "Corsi FAD" takes to show the list, with 10,000 available FAD courses in the
// store: from the click on the home screen's button to the first paint of the list's viewport,
// offscreen, on the app's real screens. The baseline is the store's own read of the same events
// (the read the list screen is made from), timed in the same run. The pictures of the cards are
// not in the store yet (their entries have an address and no bytes): the cards ask for them and
// they arrive later, so the frame never waits for them.
#include "BenchSupport.h"
#include "model/MyMedia.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "screens/MyEventsListViewController.h"
#include "screens/MyHomeViewController.h"
#include "screens/ScreensSetup.h"
#include "services/MyApp.h"
#include "services/MyDataManager.h"
#include "services/MyEventFilterManager.h"
#include "services/MyEventsManager.h"
#include "store/MyDBManager.h"
#include "store/MyEventTypesDBManager.h"
#include "store/MyEventsDBManager.h"
#include "store/MyMediaDBManager.h"
#include "sync/MyMediaManager.h"
#include "ui/NavigationController.h"
#include "ui/Strings.h"
#include "ui/Style.h"
#include "ui/TableView.h"
#include "ui/Window.h"

#include <QApplication>
#include <QPushButton>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

using platform::Json;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kEvents = 10000;
constexpr const char* kFAD = "4a33b233b0f34ca67343ae014441ec4b";
constexpr const char* kFSC = "438c96a1f18d16e2ddaad3686d53ae41";
constexpr const char* kRES = "59a2104ef3237945cd8378a51f853ca8";

double millis(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Figures {
    std::vector<double> open, read, click, rows, filter;
};
Figures gFigures;

// Notes the first paint of the shown list's viewport.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(ui::NavigationController& nav) : nav_(nav) {}
    std::optional<Clock::time_point> at;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !at) {
            auto list =
                std::dynamic_pointer_cast<MyEventsListViewController>(nav_.topViewController());
            if (list && list->isViewLoaded() && watched == list->tableView()->viewport())
                at = Clock::now();
        }
        return false;
    }

private:
    ui::NavigationController& nav_;
};

void pump(platform::ManualMainLoop& loop) {
    QCoreApplication::processEvents();
    loop.runPending();
}

void BM_OpenFADList(benchmark::State& state) {
    bench::Home home;
    platform::ScopedPlatform scoped(
        platform::Platform::makeForTests(home.root, bench::benchNow(), "Europe/Rome"));
    platform::setLogEnabled(false);
    auto& loop = *platform::current().manualLoop();
    ui::Strings::shared().load("it");
    platform::current().settings->setString("KEY_UI_ANIMATIONS", "DISABLED");
    MyApp::resetForTests();
    MyApp::dataManager()->initialize();
    MyApp::dbManager()->initialize();
    screens_setup::install();

    auto types = MyApp::dbManager()->eventTypesDBManager();
    for (auto [id, name] : {std::pair{kFAD, "FAD"}, {kFSC, "FSC"}, {kRES, "RES"}})
        types->insertUpdateEventType(id, Json{{"details", {{"id", id}, {"name", name}}}});
    // Courses running now or starting within the next 200 days, all of the FAD kind.
    std::vector<std::string> days;
    for (int d = -21; d <= 230; ++d)
        days.push_back(bench::dayText(d));
    auto day = [&days](int offset) { return days[static_cast<std::size_t>(offset + 21)]; };
    auto events = MyApp::dbManager()->eventsDBManager();
    auto media = MyApp::dbManager()->mediaDBManager();
    for (int i = 1; i <= kEvents; ++i) {
        const int start = i % 4 == 0 ? -(i % 20) - 1 : i % 200;
        Json post = bench::coursePost(i, day(start), day(start + 30));
        post["fields"]["categoria"] = Json::array({kFAD});
        events->insertUpdateEvent(std::to_string(i), post);
        // Its picture entry as synchronisation leaves it: an address, no bytes yet.
        MyMedia picture;
        picture.mediaId = MyMediaManager::getMediaIdEventImageMediumLarge(std::to_string(i));
        picture.data_url = post["image"]["medium_large"].get<std::string>();
        media->insertUpdateMedia(picture);
    }

    {
        ui::Window window;
        auto homeScreen = std::make_shared<MyHomeViewController>();
        auto nav = std::make_shared<ui::NavigationController>(homeScreen);
        window.setRootViewController(nav);
        window.makeKeyAndVisible();
        nav->setNavigationBarHidden(true);
        for (int i = 0; i < 5; ++i)
            pump(loop);
        auto* button = homeScreen->view()->findChild<QPushButton*>("btnEventiFAD");
        if (!button) {
            state.SkipWithError("the home screen has no FAD button");
            return;
        }
        FirstPaint paint(*nav);
        qApp->installEventFilter(&paint);

        for (auto _ : state) {
            // The store's own read of the same events.
            const auto readStart = Clock::now();
            auto available = MyApp::dataManager()->eventsManager()->getAllEventsAvailable();
            gFigures.read.push_back(millis(Clock::now() - readStart));
            benchmark::DoNotOptimize(available.data());

            paint.at.reset();
            const auto tap = Clock::now();
            button->click();
            gFigures.click.push_back(millis(Clock::now() - tap));
            const auto deadline = tap + std::chrono::seconds(30);
            while (!paint.at && Clock::now() < deadline)
                pump(loop);
            if (!paint.at) {
                state.SkipWithError("the list was never painted");
                break;
            }
            gFigures.open.push_back(millis(*paint.at - tap));
            auto list =
                std::dynamic_pointer_cast<MyEventsListViewController>(nav->topViewController());
            gFigures.rows.push_back(list ? double(list->toShow().size()) : 0);

            state.PauseTiming();
            // The list's own work on the events read: its kind filter and the sort by start.
            const auto filterStart = Clock::now();
            auto shown = MyEventFilterManager::instance().getEventsFiltered(
                available, std::string(), true, true, true, true, true);
            MyEventsListViewController::sortByStartDate(shown);
            gFigures.filter.push_back(millis(Clock::now() - filterStart));
            benchmark::DoNotOptimize(shown.data());
            state.ResumeTiming();

            state.PauseTiming();
            // Pictures asked for by the cards, then back to the home screen.
            for (int i = 0; i < 5; ++i)
                pump(loop);
            nav->popToRootViewControllerAnimated(false);
            for (int i = 0; i < 5; ++i)
                pump(loop);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            state.ResumeTiming();
        }
        qApp->removeEventFilter(&paint);
        nav->popToRootViewControllerAnimated(false);
        pump(loop);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    MyApp::resetForTests();
    loop.runPending();
    state.counters["open_ms"] = median(gFigures.open);
    state.counters["read_ms"] = median(gFigures.read);
}
BENCHMARK(BM_OpenFADList)->Iterations(7)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::applyStyle(app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const auto& f = gFigures;
    if (!f.open.empty()) {
        const double open = median(f.open), read = median(f.read);
        std::printf(
            "opening the \"Corsi FAD\" list with %d events in the store (%.0f rows), tap "
            "to first painted frame: median %.1f ms (range %.1f-%.1f; the click itself "
            "%.1f ms, the list's filter and sort timed apart %.1f ms); the store's read of the "
            "same events %.1f ms; ratio %.2f (goal <= 1.5)\n",
            kEvents, median(f.rows), open, *std::min_element(f.open.begin(), f.open.end()),
            *std::max_element(f.open.begin(), f.open.end()), median(f.click), median(f.filter),
            read, open / std::max(read, 1e-9));
    }
    benchmark::Shutdown();
    return 0;
}
