// What a screen reader asks of a long list, offscreen, with 10,000 and 50,000 rows laid out as the
// kind lists are (a section of one row per course), each figure over Qt's own answer for a
// QListView of as many rows, timed in the same run:
// - where the row in view is among all the rows: its index as a child of the list, its row index
//   and the list's size, for a row half way down;
// - rows read at their places: the child at a place and its name, for places spread over the
//   whole list (most of them out of view), first after a reload and then again. A row out of view
//   is read through a spare cell filled by the list's data source, which a QListView's model
//   answers at once: the first read costs that fill.
#include "ui/TableView.h"
#include "ui/ViewAdditions.h"

#include <QAccessible>
#include <QApplication>
#include <QListView>
#include <QStringListModel>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

class Courses : public ui::TableViewDataSource {
public:
    explicit Courses(int count) : count_(count) {}
    int numberOfSectionsInTableView(ui::TableView&) override { return count_; }
    int numberOfRowsInSection(ui::TableView&, int) override { return 1; }
    ui::TableViewCell* cellForRowAtIndexPath(ui::TableView& t, const ui::IndexPath& ip) override {
        ui::TableViewCell* cell = t.dequeueReusableCell("course", ip);
        ui::resetCell(cell);
        cell->textLabel()->setText(QStringLiteral("Corso di aggiornamento %1").arg(ip.section));
        return cell;
    }

private:
    int count_;
};

struct Lists {
    explicit Lists(int count) : courses(count) {
        table.registerClass<ui::TableViewCell>("course");
        table.setDataSource(&courses);
        table.setEstimatedRowHeight(50);
        table.resize(390, 700);
        table.show();
        table.reloadData();
        table.scrollToRowAtIndexPath({count / 2, 0});
        QStringList texts;
        texts.reserve(count);
        for (int i = 0; i < count; ++i)
            texts << QStringLiteral("Corso di aggiornamento %1").arg(i);
        model.setStringList(texts);
        view.setModel(&model);
        view.resize(390, 700);
        view.show();
        view.scrollTo(model.index(count / 2, 0));
        QApplication::processEvents();
    }
    Courses courses;
    ui::TableView table;
    QStringListModel model;
    QListView view;
};

// Nanoseconds per question: ours, Qt's.
std::map<std::string, std::pair<double, double>> gFigures;

template <class F> double nanosPer(int times, F&& f) {
    const auto start = Clock::now();
    for (int i = 0; i < times; ++i)
        f(i);
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / times;
}

void BM_WhereTheRowIs(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Lists lists(count);
    QAccessibleInterface* ours = QAccessible::queryAccessibleInterface(&lists.table);
    QAccessibleInterface* qts = QAccessible::queryAccessibleInterface(&lists.view);
    QAccessibleInterface* ourRow =
        QAccessible::queryAccessibleInterface(lists.table.cellForRowAtIndexPath({count / 2, 0}));
    QAccessibleInterface* qtRow = qts->tableInterface()->cellAt(count / 2, 0);
    long long sum = 0;
    auto ask = [&](QAccessibleInterface* list, QAccessibleInterface* row) {
        return [&sum, list, row](int) {
            sum += list->indexOfChild(row) + row->tableCellInterface()->rowIndex() +
                   list->childCount() + list->tableInterface()->rowCount();
        };
    };
    double mine = 0, theirs = 0;
    for (auto _ : state) {
        mine = nanosPer(2000, ask(ours, ourRow));
        theirs = nanosPer(2000, ask(qts, qtRow));
    }
    benchmark::DoNotOptimize(sum);
    gFigures["where the row half way down is, " + std::to_string(count) + " rows"] = {mine, theirs};
    state.counters["ours_ns"] = mine;
    state.counters["qt_ns"] = theirs;
}
BENCHMARK(BM_WhereTheRowIs)->Arg(10000)->Arg(50000)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_RowsReadAtTheirPlaces(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Lists lists(count);
    QAccessibleInterface* ours = QAccessible::queryAccessibleInterface(&lists.table);
    QAccessibleInterface* qts = QAccessible::queryAccessibleInterface(&lists.view);
    constexpr int kPlaces = 1000;
    long long sum = 0;
    auto read = [&](QAccessibleInterface* list) {
        return [&sum, list, count](int i) {
            QAccessibleInterface* row = list->child(int((long long)i * 7919 % count));
            sum += row ? row->text(QAccessible::Name).size() : -1;
        };
    };
    double mine = 0, theirs = 0, mineAgain = 0, theirsAgain = 0;
    for (auto _ : state) {
        // What was read before is forgotten, as a reload does.
        state.PauseTiming();
        lists.table.reloadData();
        lists.model.setStringList(lists.model.stringList());
        state.ResumeTiming();
        mine = nanosPer(kPlaces, read(ours));
        theirs = nanosPer(kPlaces, read(qts));
        mineAgain = nanosPer(kPlaces, read(ours));
        theirsAgain = nanosPer(kPlaces, read(qts));
    }
    benchmark::DoNotOptimize(sum);
    gFigures["a row read at its place, " + std::to_string(count) + " rows"] = {mine, theirs};
    gFigures["a row read again at its place, " + std::to_string(count) + " rows"] = {mineAgain,
                                                                                     theirsAgain};
    state.counters["ours_ns"] = mine;
    state.counters["qt_ns"] = theirs;
}
BENCHMARK(BM_RowsReadAtTheirPlaces)
    ->Arg(10000)
    ->Arg(50000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    for (const auto& [what, figures] : gFigures)
        std::printf("%s: %.0f ns; a QListView's %.0f ns; ratio %.2f\n", what.c_str(), figures.first,
                    figures.second, figures.first / figures.second);
    benchmark::Shutdown();
    return 0;
}
