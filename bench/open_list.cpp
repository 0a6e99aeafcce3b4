// A kind list over a big catalogue, on the app's real screens offscreen, with 10,000 and 50,000
// available FAD courses in the store. Four ratios, each against a baseline timed in the same run:
// - the main thread's time from the click on "Corsi FAD" to the list's first painted frame,
//   over one 16 ms frame;
// - the time until the list shows its courses (first frame painted with rows, not hidden under
//   a picture of a screen transition), over a raw SQLite read of the same rows and columns,
//   copied out as texts, without JSON parsing; with screen transitions off and on (the list
//   then slides in while its courses are read);
// - one search keystroke (the key sent to the field, the filter and the repaint) in the list
//   once it has slid in, over a plain substring scan of the same six fields of the same courses;
// - the peak resident memory added by opening the list, over the stored text of the events it
//   shows.
// Beside them, from the click to the first frame with rows (its first page when the courses are
// read in the background), against 300 ms, and the main thread's longest pass until then and
// until every course is taken in.
// "Corsi RES" when none of the courses is RES, "Corsi FAD" when a third of 50,000 are and "Corsi
// FSC" when two thirds are: from the click to the list's first frame, over one 16 ms frame, and
// to its first frame as read, against 300 ms.
// Two more cases, each over one 16 ms frame:
// - an archive year already read (about 9% of the courses lie in it): the main thread's time from
//   the click on the year to the year's first frame;
// - "Corsi FAD", back at once while its courses are read, then "Corsi RES": the longest the main
//   thread is busy in one go from the way back until the second list has its courses (the pass
//   that takes them in, which the first ratio's kind already pays, left out).
// The cards' pictures are not in the store (their entries have an address and no bytes): they
// are asked for and never arrive, so no frame waits for them.
#include "ScreensBench.h"
#include "model/MyEvent.h"
#include "platform/Platform.h"
#include "screens/MyEventsArchiveViewController.h"
#include "screens/MyEventsListViewController.h"
#include "services/MyEventConstantsManager.h"
#include "services/MyEventsManager.h"
#include "store/MyCoreDataManager.h"
#include "ui/NavigationController.h"
#include "ui/SearchBar.h"
#include "ui/Style.h"
#include "ui/TableView.h"
#include "ui/Transition.h"
#include "ui/Window.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <malloc.h>
#include <map>
#include <optional>
#include <sqlite3.h>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;
using bench::kFrameMs;
using bench::median;
using bench::millis;
using bench::pump;

namespace {

// Resident and peak resident memory of the process, in bytes.
std::size_t statusBytes(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::stoull(line.substr(std::strlen(field))) * 1024;
    return 0;
}

struct Figures {
    std::vector<double> firstFrame, shown, raw, key, scan, listRead;
    // Click to every course taken in, and the main thread's longest pass until the rows show
    // and until then.
    std::vector<double> complete, passToRows, passToComplete;
    double memory = 0, text = 0;
    int rows = 0;
    // The archive year's first frame, and the longest main-thread pass of back-and-open.
    std::vector<double> yearFrame, backAndOpen;
    // "Corsi RES" without RES courses, "Corsi FAD" with a third of the courses FAD and "Corsi
    // FSC" with the other two thirds: click to the first frame as read, and click to the first
    // frame at all (the main thread's work).
    std::vector<double> emptyKind, kindAmongOthers, kindMost;
    std::vector<double> emptyKindFirst, kindAmongOthersFirst, kindMostFirst;
    int yearRows = 0;
};
// By course count and animations (0 off, 1 on).
std::map<std::pair<int, int>, Figures> gFigures;

// Notes the paints of the shown list's viewport: the first one, and the first one with rows.
class Paints : public QObject {
public:
    explicit Paints(ui::NavigationController& nav) : nav_(nav) {}
    std::optional<Clock::time_point> first, withRows, any;
    void reset() { first.reset(), withRows.reset(), any.reset(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint) return false;
        auto list = std::dynamic_pointer_cast<MyEventsListViewController>(nav_.topViewController());
        if (!list || !list->isViewLoaded() || watched != list->tableView()->viewport())
            return false;
        // A transition drawing pictures over the screens hides what the list paints.
        for (auto* t : list->view()->window()->findChildren<ui::Transition*>())
            if (t->isVisible() && !t->isLive()) return false;
        const auto now = Clock::now();
        if (!first) first = now;
        if (!withRows && list->tableView()->numberOfSections() > 0) withRows = now;
        any = now;
        return false;
    }

private:
    ui::NavigationController& nav_;
};

// The raw read: the rows the list reads (available from today), every column copied out.
struct RawRow {
    std::int64_t rowId = 0, start = 0, end = 0;
    std::string texts[10];
};
std::vector<RawRow> rawRead(const std::string& file, std::int64_t today, std::size_t* textBytes) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT rowid, eventId, title, location, professions, specializations,"
                       " eventLeaderId, eventTypeId, json_details, json_fields, json_images,"
                       " start_date, end_date FROM DB_Events WHERE start_date >= ?1 OR"
                       " end_date >= ?1",
                       -1, &st, nullptr);
    sqlite3_bind_int64(st, 1, today);
    std::vector<RawRow> rows;
    std::size_t text = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        RawRow& r = rows.emplace_back();
        r.rowId = sqlite3_column_int64(st, 0);
        for (int c = 0; c < 10; ++c) {
            auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c + 1));
            r.texts[c].assign(t ? t : "",
                              static_cast<std::size_t>(sqlite3_column_bytes(st, c + 1)));
        }
        r.start = sqlite3_column_int64(st, 11);
        r.end = sqlite3_column_int64(st, 12);
        text += r.texts[7].size() + r.texts[8].size() + r.texts[9].size();
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    if (textBytes) *textBytes = text;
    return rows;
}

bool contains(const std::string& a, const std::string& b) {
    return a.find(b) != std::string::npos;
}

void BM_BigKindList(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const bool animated = state.range(1) != 0;
    Figures& f = gFigures[{count, static_cast<int>(animated)}];
    bench::AppScene scene(animated);
    auto& loop = scene.loop;
    bench::AppScene::addKinds();
    // Courses running now or starting within the next 200 days, all of the FAD kind.
    std::vector<std::string> days;
    for (int d = -21; d <= 230; ++d)
        days.push_back(bench::dayText(d));
    auto day = [&days](int offset) { return days[static_cast<std::size_t>(offset + 21)]; };
    for (int first = 1; first <= count; first += 1000) {
        MyCoreDataManager::SaveGroup group;
        for (int i = first; i < first + 1000 && i <= count; ++i) {
            const int start = i % 4 == 0 ? -(i % 20) - 1 : i % 200;
            bench::AppScene::addCourse(i, day(start), day(start + 30), bench::kFAD);
        }
    }
    const std::string storeFile = MyApp::coreDataManager()->storeFile().string();
    const std::int64_t today = platform::toMillis(
        platform::current().calendar->startOfDay(platform::current().clock->now()));
    // The same courses, for the scan baseline.
    const auto all = MyApp::dataManager()->eventsManager()->getAllEventsAvailable();

    {
        bench::HomeWindow shown(scene);
        auto& nav = shown.nav;
        auto* button = shown.button("btnEventiFAD");
        if (!button) {
            state.SkipWithError("the home screen has no FAD button");
            return;
        }
        Paints paints(*nav);
        qApp->installEventFilter(&paints);

        auto back = [&] {
            nav->popToRootViewControllerAnimated(false);
            for (int i = 0; i < 5; ++i)
                pump(loop);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        };
        // Opens the list and waits for its rows; false when they never come.
        auto open = [&]() -> bool {
            paints.reset();
            const auto tap = Clock::now();
            button->click();
            const auto deadline = tap + std::chrono::seconds(60);
            double longest = millis(Clock::now() - tap);
            auto timedPump = [&] {
                const auto start = Clock::now();
                pump(loop);
                longest = std::max(longest, millis(Clock::now() - start));
            };
            while (!paints.withRows && Clock::now() < deadline)
                timedPump();
            if (!paints.withRows) return false;
            f.firstFrame.push_back(millis(*paints.first - tap));
            f.shown.push_back(millis(*paints.withRows - tap));
            f.passToRows.push_back(longest);
            // The rest of the courses, before anything is typed.
            auto list =
                std::dynamic_pointer_cast<MyEventsListViewController>(nav->topViewController());
            while (list && list->isLoading() && Clock::now() < deadline)
                timedPump();
            if (!list || list->isLoading()) return false;
            f.complete.push_back(millis(Clock::now() - tap));
            f.passToComplete.push_back(longest);
            return true;
        };

        // Memory first, on a heap given back to the system.
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        const std::size_t before = statusBytes("VmRSS:");
        if (!open()) {
            state.SkipWithError("the list was never painted with rows");
            return;
        }
        for (int i = 0; i < 5; ++i)
            pump(loop);
        const std::size_t peak = statusBytes("VmHWM:");
        std::size_t text = 0;
        auto rows = rawRead(storeFile, today, &text);
        f.memory = double(peak > before ? peak - before : 0);
        f.text = double(text);
        f.rows = static_cast<int>(rows.size());
        rows.clear();
        back();

        for (auto _ : state) {
            const auto readStart = Clock::now();
            auto raw = rawRead(storeFile, today, nullptr);
            f.raw.push_back(millis(Clock::now() - readStart));
            benchmark::DoNotOptimize(raw.data());
            raw = {};
            // The baseline's freed rows are given back, so that the click does not pay for
            // consolidating them.
            malloc_trim(0);

            if (!open()) {
                state.SkipWithError("the list was never painted with rows");
                break;
            }
            auto list =
                std::dynamic_pointer_cast<MyEventsListViewController>(nav->topViewController());
            // The keys come once the list has slid in: a key typed during the slide waits for
            // a frame of the whole slide, which is not the keystroke's own cost.
            auto sliding = [&window = shown.window] {
                for (auto* t : window.findChildren<ui::Transition*>())
                    if (t->isVisible()) return true;
                return false;
            };
            for (const auto slid = Clock::now() + std::chrono::seconds(10);
                 sliding() && Clock::now() < slid;)
                pump(loop);
            QLineEdit* field = list->searchBar()->textField();
            field->setFocus();
            QTest::keyClicks(field, "Cors");
            for (int i = 0; i < 5; ++i)
                pump(loop);
            // The keystroke that makes "Corso": every course still matches, all are listed.
            for (int k = 0; k < 3; ++k) {
                paints.reset();
                const auto key = Clock::now();
                QTest::keyClick(field, Qt::Key_O);
                while (!paints.any && Clock::now() < key + std::chrono::seconds(10))
                    pump(loop);
                if (paints.any) f.key.push_back(millis(*paints.any - key));
                QTest::keyClick(field, Qt::Key_Backspace);
                for (int i = 0; i < 3; ++i)
                    pump(loop);

                const std::string word = "Corso";
                const auto scanStart = Clock::now();
                std::size_t found = 0;
                for (const auto& e : all) {
                    const auto& c = e.customFields;
                    found += contains(e.details.title, word) || contains(c.city, word) ||
                             contains(c.location, word) || contains(c.professions, word) ||
                             contains(c.specializations, word) || contains(c.province, word);
                }
                f.scan.push_back(millis(Clock::now() - scanStart));
                benchmark::DoNotOptimize(found);
            }
            state.PauseTiming();
            back();
            // The list's own read alone, for where the time goes.
            const auto listStart = Clock::now();
            auto listed = MyApp::dataManager()->eventsManager()->getListedEventsAvailable();
            f.listRead.push_back(millis(Clock::now() - listStart));
            listed = {};
            // That read ran on this thread, unlike the list's: its freed memory is given back so
            // that the next click does not pay for consolidating it.
            malloc_trim(0);
            state.ResumeTiming();
        }
        qApp->removeEventFilter(&paints);
        nav->popToRootViewControllerAnimated(false);
        pump(loop);
    }
    state.counters["first_frame_ms"] = median(f.firstFrame);
    state.counters["shown_ms"] = median(f.shown);
    state.counters["key_ms"] = median(f.key);
}
BENCHMARK(BM_BigKindList)
    ->ArgNames({"courses", "animated"})
    ->Args({10000, 0})
    ->Args({50000, 0})
    ->Args({10000, 1})
    ->Args({50000, 1})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// The app's services on a scratch folder, with `count` FAD courses available from today; every
// course i with i % 32 in {3, 13, 23} instead ran in 2023, a year marked read.
struct Scene : bench::AppScene {
    // `fadEvery`: one course in that many is FAD, the others FSC.
    explicit Scene(int count, int fadEvery = 1) : AppScene(false) {
        addKinds();
        // 2023 runs from 500 to 138 days before the pinned day.
        for (int first = 1; first <= count; first += 1000) {
            MyCoreDataManager::SaveGroup group;
            for (int i = first; i < first + 1000 && i <= count; ++i) {
                const bool past = i % 32 == 3 || i % 32 == 13 || i % 32 == 23;
                const int start = past ? -500 + i % 360 : (i % 4 == 0 ? -(i % 20) - 1 : i % 200);
                addCourse(i, bench::dayText(start), bench::dayText(start + 2),
                          i % fadEvery == 0 ? bench::kFAD : bench::kFSC);
            }
        }
        MyEventConstantsManager::setDownloadedEventByYear(2023);
    }
};

// The home screen in a window, with the list paints noted.
struct Shown : bench::HomeWindow {
    Paints paints{*nav};
    explicit Shown(Scene& scene) : HomeWindow(scene) { qApp->installEventFilter(&paints); }
    ~Shown() { qApp->removeEventFilter(&paints); }
    Shown(const Shown&) = delete;
    Shown& operator=(const Shown&) = delete;
    std::shared_ptr<MyEventsListViewController> list() const {
        return std::dynamic_pointer_cast<MyEventsListViewController>(nav->topViewController());
    }
};

void BM_ArchiveYear(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    // The screen transitions are off in these scenes.
    Figures& f = gFigures[{count, 0}];
    Scene scene(count);
    {
        Shown shown(scene);
        auto archive = std::make_shared<MyEventsArchiveViewController>(std::string());
        shown.nav->pushViewController(archive, false);
        for (int i = 0; i < 5; ++i)
            scene.pump();
        for (auto _ : state) {
            // FAD 2023: the second section's fifth year.
            ui::TableView* table = archive->tableView();
            table->scrollToRowAtIndexPath({1, 4});
            scene.pump();
            ui::TableViewCell* cell = table->cellForRowAtIndexPath({1, 4});
            if (!cell) {
                state.SkipWithError("the archive shows no FAD 2023 row");
                break;
            }
            malloc_trim(0);
            shown.paints.reset();
            const auto tap = Clock::now();
            // Through the window, at the row, as the user clicks.
            QTest::mouseClick(shown.window.windowHandle(), Qt::LeftButton, {},
                              cell->mapTo(&shown.window, cell->rect().center()));
            while (!shown.paints.first && Clock::now() < tap + std::chrono::seconds(60))
                scene.pump();
            if (!shown.paints.first) {
                state.SkipWithError("the year's list was never painted");
                break;
            }
            f.yearFrame.push_back(millis(*shown.paints.first - tap));
            // Its courses, before going back for the next round.
            auto year = shown.list();
            while (year && year->isLoading() && Clock::now() < tap + std::chrono::seconds(60))
                scene.pump();
            if (year) f.yearRows = static_cast<int>(year->allEvents()->size());
            state.PauseTiming();
            shown.nav->popViewControllerAnimated(false);
            year.reset();
            for (int i = 0; i < 5; ++i)
                scene.pump();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            state.ResumeTiming();
        }
    }
    state.counters["year_frame_ms"] = median(f.yearFrame);
}
BENCHMARK(BM_ArchiveYear)->Arg(10000)->Arg(50000)->Iterations(5)->Unit(benchmark::kMillisecond);

// "Corsi RES" when none of the courses is of that kind, "Corsi FAD" when a third of them are and
// "Corsi FSC" when the other two thirds are: from the click to the list's first frame (the main
// thread's work before the screen shows), and to the first frame of the list as it stays (read,
// and showing its courses or saying it has none).
void BM_KindAmongOthers(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const int kind = static_cast<int>(state.range(1)); // 0 RES (none), 1 FAD (a third), 2 FSC
    Figures& f = gFigures[{count, 0}];
    Scene scene(count, kind == 0 ? 1 : 3);
    auto& shownFigure = kind == 0 ? f.emptyKind : kind == 1 ? f.kindAmongOthers : f.kindMost;
    auto& firstFigure = kind == 0   ? f.emptyKindFirst
                        : kind == 1 ? f.kindAmongOthersFirst
                                    : f.kindMostFirst;
    {
        Shown shown(scene);
        QPushButton* button = shown.button(kind == 0   ? "btnEventiRES"
                                           : kind == 1 ? "btnEventiFAD"
                                                       : "btnEventiFSC");
        if (!button) {
            state.SkipWithError("the home screen has no such kind button");
            return;
        }
        for (auto _ : state) {
            malloc_trim(0);
            shown.paints.reset();
            const auto tap = Clock::now();
            button->click();
            const auto deadline = tap + std::chrono::seconds(60);
            bool read = false;
            std::optional<Clock::time_point> first;
            while (Clock::now() < deadline) {
                if (!first && shown.paints.first) first = shown.paints.first;
                auto list = shown.list();
                if (!read && list && !list->isLoading()) {
                    read = true;
                    shown.paints.reset();
                }
                if (read && shown.paints.first) break;
                scene.pump();
            }
            if (!first) first = shown.paints.first;
            if (!read || !shown.paints.first || !first) {
                state.SkipWithError("the list was never shown read");
                break;
            }
            shownFigure.push_back(millis(*shown.paints.first - tap));
            firstFigure.push_back(millis(*first - tap));
            state.PauseTiming();
            shown.nav->popToRootViewControllerAnimated(false);
            for (int i = 0; i < 5; ++i)
                scene.pump();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (auto pool = std::dynamic_pointer_cast<platform::ThreadPoolQueue>(
                    platform::current().background))
                pool->waitIdle();
            scene.pump();
            state.ResumeTiming();
        }
    }
    state.counters["first_frame_ms"] = median(firstFigure);
    state.counters["shown_ms"] = median(shownFigure);
}
BENCHMARK(BM_KindAmongOthers)
    ->ArgNames({"courses", "kind"})
    ->Args({10000, 0})
    ->Args({50000, 0})
    ->Args({50000, 1})
    ->Args({50000, 2})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// The back from a list that shows its courses, sliding, and the push after it: the longest
// main-thread pass of each, the back's until its slide has ended and the screen that went is let
// go.
struct BackThenPush {
    std::vector<double> back, push;
};
std::map<int, BackThenPush> gBackThenPush;

void BM_BackAndOpenAnother(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    // The screen transitions are off in these scenes.
    Figures& f = gFigures[{count, 0}];
    Scene scene(count);
    {
        Shown shown(scene);
        QPushButton* fad = shown.button("btnEventiFAD");
        QPushButton* res = shown.button("btnEventiRES");
        if (!fad || !res) {
            state.SkipWithError("the home screen has no kind buttons");
            return;
        }
        for (auto _ : state) {
            malloc_trim(0);
            shown.paints.reset();
            fad->click();
            const auto deadline = Clock::now() + std::chrono::seconds(60);
            while (!shown.paints.first && Clock::now() < deadline)
                scene.pump();
            // The read has started and is well into its scan.
            for (int i = 0; i < 3; ++i)
                scene.pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            auto first = shown.list();
            if (!first || !first->isLoading()) {
                state.SkipWithError("the first list was not reading its courses");
                break;
            }
            first.reset();
            double longest = 0;
            auto timed = [&longest](const std::function<void()>& pass) {
                const auto start = Clock::now();
                pass();
                longest = std::max(longest, millis(Clock::now() - start));
            };
            timed([&] {
                auto top = shown.list();
                top->view()->findChild<QPushButton*>("backButton")->click();
            });
            // Until the home screen is drawn again.
            for (int i = 0; i < 3; ++i)
                timed([&] { scene.pump(); });
            timed([&] {
                shown.paints.reset();
                res->click();
            });
            auto second = shown.list();
            // The pass that takes the second list's courses in is the cost of any big list.
            while (second && second->isLoading() && Clock::now() < deadline) {
                const auto start = Clock::now();
                scene.pump();
                if (second->isLoading()) longest = std::max(longest, millis(Clock::now() - start));
            }
            // And a while after, when the first list's read would have answered.
            const auto after = Clock::now() + std::chrono::milliseconds(300);
            while (Clock::now() < after)
                timed([&] { scene.pump(); });
            f.backAndOpen.push_back(longest);
            state.PauseTiming();
            second.reset();
            shown.nav->popToRootViewControllerAnimated(false);
            for (int i = 0; i < 5; ++i)
                scene.pump();

            // "Corsi FAD" with its courses on screen, then back with the slide, then "Corsi RES".
            shown.paints.reset();
            fad->click();
            while (!shown.paints.withRows && Clock::now() < deadline)
                scene.pump();
            for (auto list = shown.list(); list && list->isLoading() && Clock::now() < deadline;)
                scene.pump();
            for (int i = 0; i < 5; ++i)
                scene.pump();
            platform::current().settings->setString("KEY_UI_ANIMATIONS", "ENABLED");
            longest = 0;
            timed([&] { shown.list()->view()->findChild<QPushButton*>("backButton")->click(); });
            // The slide's frames and its end, when the list is let go.
            const auto slid =
                Clock::now() + std::chrono::milliseconds(ui::Transition::kDurationMs + 200);
            while (Clock::now() < slid)
                timed([&] { scene.pump(); });
            gBackThenPush[count].back.push_back(longest);
            platform::current().settings->setString("KEY_UI_ANIMATIONS", "DISABLED");
            longest = 0;
            timed([&] { res->click(); });
            for (int i = 0; i < 3; ++i)
                timed([&] { scene.pump(); });
            gBackThenPush[count].push.push_back(longest);
            shown.nav->popToRootViewControllerAnimated(false);
            for (int i = 0; i < 5; ++i)
                scene.pump();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (auto pool = std::dynamic_pointer_cast<platform::ThreadPoolQueue>(
                    platform::current().background))
                pool->waitIdle();
            scene.pump();
            state.ResumeTiming();
        }
    }
    state.counters["longest_pass_ms"] = median(f.backAndOpen);
    state.counters["back_ms"] = median(gBackThenPush[count].back);
    state.counters["push_after_ms"] = median(gBackThenPush[count].push);
}
BENCHMARK(BM_BackAndOpenAnother)
    ->Arg(10000)
    ->Arg(50000)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::applyStyle(app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    for (const auto& [sizeAndMode, f] : gFigures) {
        const auto [count, animated] = sizeAndMode;
        if (!f.yearFrame.empty())
            std::printf("An archive year already read, %d courses in the store (%d in the year): "
                        "click to the year's first frame on the main thread %.1f ms (worst %.1f); "
                        "one frame %.0f ms; ratio %.2f (goal <= 1)\n",
                        count, f.yearRows, median(f.yearFrame),
                        *std::max_element(f.yearFrame.begin(), f.yearFrame.end()), kFrameMs,
                        median(f.yearFrame) / kFrameMs);
        auto kindLine = [count = count](const char* what, const std::vector<double>& first,
                                        const std::vector<double>& shown) {
            if (shown.empty()) return;
            std::printf("%s, %d courses in the store: click to the list's first frame on the "
                        "main thread %.1f ms (worst %.1f), ratio %.2f (goal <= 1); to its first "
                        "frame as read %.1f ms (worst %.1f), goal <= 300 ms\n",
                        what, count, median(first), *std::max_element(first.begin(), first.end()),
                        median(first) / kFrameMs, median(shown),
                        *std::max_element(shown.begin(), shown.end()));
        };
        kindLine("\"Corsi RES\" without RES courses", f.emptyKindFirst, f.emptyKind);
        kindLine("\"Corsi FAD\" with a third of the courses FAD, the others FSC",
                 f.kindAmongOthersFirst, f.kindAmongOthers);
        kindLine("\"Corsi FSC\" with two thirds of the courses FSC, the others FAD",
                 f.kindMostFirst, f.kindMost);
        if (!f.backAndOpen.empty())
            std::printf("\"Corsi FAD\", back at once, \"Corsi RES\", %d courses: longest "
                        "main-thread pass %.1f ms (worst %.1f); one frame %.0f ms; ratio %.2f "
                        "(goal <= 1)\n",
                        count, median(f.backAndOpen),
                        *std::max_element(f.backAndOpen.begin(), f.backAndOpen.end()), kFrameMs,
                        median(f.backAndOpen) / kFrameMs);
        if (const auto& b = gBackThenPush[count]; !f.backAndOpen.empty() && !b.back.empty())
            std::printf("  back from \"Corsi FAD\" with its courses shown, sliding: longest "
                        "main-thread pass %.1f ms (worst %.1f), ratio %.2f; then \"Corsi RES\": "
                        "%.1f ms (worst %.1f), ratio %.2f (goal <= 1 each)\n",
                        median(b.back), *std::max_element(b.back.begin(), b.back.end()),
                        median(b.back) / kFrameMs, median(b.push),
                        *std::max_element(b.push.begin(), b.push.end()), median(b.push) / kFrameMs);
        if (f.shown.empty()) continue;
        const double first = median(f.firstFrame), shown = median(f.shown), raw = median(f.raw),
                     key = median(f.key), scan = median(f.scan);
        std::printf("\"Corsi FAD\" with %d courses in the store (%d listed), screen transitions "
                    "%s:\n",
                    count, f.rows, animated ? "on" : "off");
        std::printf("  click to the list's first frame on the main thread: %.1f ms; one frame "
                    "%.0f ms; ratio %.2f (goal <= 1)\n",
                    first, kFrameMs, first / kFrameMs);
        std::printf("  click to the courses shown: %.1f ms; raw SQLite read of the same rows and "
                    "columns %.1f ms; ratio %.2f (goal <= 2)\n",
                    shown, raw, shown / std::max(raw, 1e-9));
        std::printf("    (the list's read of the store alone %.1f ms)\n", median(f.listRead));
        std::printf("  click to the first frame with rows: %.1f ms (worst %.1f); goal <= 300 ms; "
                    "every course taken in after %.1f ms\n",
                    shown, *std::max_element(f.shown.begin(), f.shown.end()), median(f.complete));
        std::printf("  the main thread's longest pass until the rows show %.1f ms (worst %.1f), "
                    "until every course is taken in %.1f ms (worst %.1f)\n",
                    median(f.passToRows),
                    *std::max_element(f.passToRows.begin(), f.passToRows.end()),
                    median(f.passToComplete),
                    *std::max_element(f.passToComplete.begin(), f.passToComplete.end()));
        std::printf("  one search keystroke, filter and repaint: %.1f ms; substring scan of the "
                    "six fields %.2f ms; ratio %.2f (goal <= 3)\n",
                    key, scan, key / std::max(scan, 1e-9));
        std::printf("  peak resident memory added by opening the list: %.1f MB; the events' "
                    "stored text %.1f MB; ratio %.2f (goal <= 1.5)\n",
                    f.memory / 1e6, f.text / 1e6, f.memory / std::max(f.text, 1.0));
    }
    benchmark::Shutdown();
    return 0;
}
