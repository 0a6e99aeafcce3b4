// A course's description shown on the details screen: ten megabytes of it, plain text and HTML,
// converted, cut, parsed and laid out in the rationale's view at 320 px, as the screen does when
// the course opens. Beside it the same for a description of ordinary length (4 KB) as the
// baseline; the figure is also given over one 16 ms frame (goal <= 1: the window is never held
// up by a long description).
#include "BenchSupport.h"
#include "ui/DescriptionView.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;
using bench::kFrameMs;
using bench::median;

namespace {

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

std::vector<double> gShown[2][2]; // [html][long]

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
        gShown[html][big].push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - start).count());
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
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    for (int html = 0; html < 2; ++html) {
        const double big = median(gShown[html][1]);
        const double ordinary = median(gShown[html][0]);
        if (big == 0 || ordinary == 0) continue;
        std::printf("10 MB %s description shown: %.1f ms; a 4 KB one %.1f ms (ratio %.2f); over "
                    "one frame %.2f (goal <= 1)\n",
                    html ? "HTML" : "plain", big, ordinary, big / ordinary, big / kFrameMs);
    }
    benchmark::Shutdown();
    return 0;
}
