// Opening a document as the information pages do (Info → Qualità), on the app's real reader,
// offscreen, with the data folder on the machine's disk and the screen transitions on, as a user
// sees it: the longest stretch the main thread is held, from the call until the reader shows its
// first page and its slide has ended, over one 16 ms frame (goal <= 1).
// Beside it, what the document's copy alone costs when written (and synced) where it is asked
// for: what the main thread paid for it when it wrote it itself.
#include "BenchSupport.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Platform.h"
#include "ui/NavigationController.h"
#include "ui/Strings.h"
#include "ui/Style.h"
#include "ui/Transition.h"
#include "ui/Window.h"
#include "viewers/MyPdf.h"
#include "viewers/PdfPageRendererEngine.h"
#include "viewers/reader/ReaderOpener.h"
#include "viewers/reader/ReaderViewController.h"

#include <QApplication>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

using Clock = std::chrono::steady_clock;
using bench::kFrameMs;
using bench::median;
using bench::millis;

namespace {

MyMedia::SharedBytes qualityDocument() {
    const auto file = platform::Paths::resources() / "catalogue/documents/politica-qualita.pdf";
    std::ifstream in(file, std::ios::binary);
    MyMedia::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return std::make_shared<const MyMedia::Bytes>(std::move(bytes));
}

std::vector<double> gLongest, gWhole, gCopy;
double gFirstLongest = 0;

// One turn of the main thread: Qt's events (painting among them), then the app's main-loop
// tasks, which the app's loop runs as Qt events of their own. The longer of the two.
double pump(platform::ManualMainLoop& loop) {
    const auto start = Clock::now();
    QCoreApplication::processEvents();
    const auto events = Clock::now();
    loop.runPending();
    return std::max(millis(events - start), millis(Clock::now() - events));
}

void BM_OpenDocumentMainThread(benchmark::State& state) {
    bench::Home home;
    platform::ScopedPlatform scoped(
        platform::Platform::makeForTests(home.root, bench::benchNow(), "Europe/Rome"));
    platform::setLogEnabled(false);
    auto& loop = *platform::current().manualLoop();
    ui::Strings::shared().load("it");
    // The slide is part of what the user waits through.
    platform::current().settings->setString(ui::Transition::kAnimationsKey, "ENABLED");
    installReaderOpener();
    viewers::installPdfPageRenderer();
    const MyMedia::SharedBytes bytes = qualityDocument();
    if (!bytes || bytes->empty()) {
        state.SkipWithError("the quality document is not in the resources");
        return;
    }
    {
        ui::Window window;
        auto screen = std::make_shared<ui::ViewController>();
        auto nav = std::make_shared<ui::NavigationController>(screen);
        nav->setNavigationBarHidden(true);
        window.setRootViewController(nav);
        window.makeKeyAndVisible();
        for (int i = 0; i < 5; ++i)
            pump(loop);
        auto sliding = [&] {
            for (auto* t : window.findChildren<ui::Transition*>(Qt::FindDirectChildrenOnly))
                if (t->isVisible()) return true;
            return false;
        };
        auto readerShown = [&] {
            auto* reader = qobject_cast<ReaderViewController*>(window.topmostViewController());
            return reader && reader->isVisible() && reader->currentPage() == 1 && !sliding();
        };
        bool first = true;
        for (auto _ : state) {
            MyPdf pdf;
            pdf.setFromData(bytes);
            const auto asked = Clock::now();
            pdf.showPdf(screen.get(), "INFO_QUALITY_LINKPDF", nullptr);
            double longest = millis(Clock::now() - asked);
            const auto deadline = asked + std::chrono::seconds(10);
            while (!readerShown() && Clock::now() < deadline)
                longest = std::max(longest, pump(loop));
            if (!readerShown()) {
                state.SkipWithError("the reader did not show the document");
                break;
            }
            // The process's first reader also loads its pictures and fonts: told apart.
            if (first)
                gFirstLongest = longest;
            else {
                gLongest.push_back(longest);
                gWhole.push_back(millis(Clock::now() - asked));
            }
            first = false;
            state.PauseTiming();
            nav->dismissViewControllerAnimated(false);
            for (int i = 0; i < 5; ++i)
                pump(loop);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // A copy alone, as the document's opening writes it.
            const auto copy = platform::current().paths->documents() / "bench-copy.pdf";
            const auto written = Clock::now();
            platform::writeFileAtomically(
                copy,
                std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
            gCopy.push_back(millis(Clock::now() - written));
            state.ResumeTiming();
        }
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    loop.runPending();
    state.counters["longest_ms"] = median(gLongest);
}
BENCHMARK(BM_OpenDocumentMainThread)->Iterations(16)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::applyStyle(app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (!gLongest.empty()) {
        const double longest = median(gLongest);
        std::printf("opening a document, the longest stretch of the main thread: %.1f ms (worst "
                    "%.1f); one frame %.0f ms; ratio %.2f (goal <= 1)\n",
                    longest, *std::max_element(gLongest.begin(), gLongest.end()), kFrameMs,
                    longest / kFrameMs);
        std::printf("  (the whole opening %.1f ms; the copy's synced write alone %.1f ms; the "
                    "process's first opening, fonts and pictures loaded, %.1f ms)\n",
                    median(gWhole), median(gCopy), gFirstLongest);
    }
    benchmark::Shutdown();
    return 0;
}
