// Rendering one page at the scale that fits a phone screen: through our PDF layer (the page's
// display list replayed into an RGBA image) beside MuPDF's own fz_new_pixmap_from_page (the
// page's content interpreted each time), in the same run. The ratio is printed at the end.
//
// The reader's memory, driven offscreen as a user reads: the peak resident size over 200 page
// turns, over a pan across a whole page at the deepest zoom, and for a 14,400-point page at fit
// zoom, each beside its bound (the tile cache's limit plus a fixed margin).
#include "ProcessMemory.h"
#include "platform/Platform.h"
#include "platform/pdf/Document.h"
#include "ui/Window.h"
#include "viewers/reader/ReaderDocument.h"
#include "viewers/reader/ReaderTileCache.h"
#include "viewers/reader/ReaderViewController.h"

#include <QApplication>
#include <QScrollBar>
#include <benchmark/benchmark.h>
#include <chrono>
#include <thread>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// Builds small PDFs in memory from hand-written content streams and cross-reference tables, writes
// them to files, and measures reading them. Two timing benchmarks render the same leaflet file to
// fit 780 × 1688 pixels, one through platform::pdf::Document and one directly through MuPDF's fitz
// API. Three memory benchmarks each drive a ReaderSession (a reader presented in an offscreen
// window over a test platform), read VmRSS and VmHWM through statusKiB along with the tile cache's
// peak cost, and store a MemoryFigure under a name. RatioReporter keeps run times as runs are
// reported, then prints the time ratio and each memory figure against the tile limit plus
// kMarginMiB.
constexpr int kTargetWidth = 780; // a 390 × 844 point screen at scale 2
constexpr int kTargetHeight = 1688;

// An A4 page of text, rules and curves, as an information leaflet would have.
std::string leaflet() {
    std::ostringstream content;
    content << "0.89 0.04 0.04 rg 0 792 595 50 re f\n";
    content << "BT /F1 22 Tf 1 1 1 rg 40 805 Td (Corso di ecografia clinica) Tj ET\n";
    for (int line = 0; line < 60; ++line) {
        content
            << "BT /F1 10 Tf 0 0 0 rg 40 " << 770 - line * 12 << " Td (Modulo " << line
            << ": obiettivi formativi, crediti ECM, docenti e calendario delle lezioni.) Tj ET\n";
        // The rule sits 4 points below that line's baseline.
        if (line % 6 == 0)
            content << "0.6 G 0.5 w 40 " << 766 - line * 12 << " m 555 " << 766 - line * 12
                    << " l S\n";
    }
    for (int i = 0; i < 12; ++i)
        content << "0.2 0.3 0.8 RG 1 w " << 60 + i * 40 << " 40 m " << 80 + i * 40 << " 90 "
                << 100 + i * 40 << " 10 " << 120 + i * 40 << " 60 c S\n";
    const std::string stream = content.str();

    // Each object's byte offset is recorded before it is appended, because the xref table must
    // give the exact offset of every "n 0 obj".
    std::string out = "%PDF-1.7\n";
    std::map<int, std::size_t> offsets;
    auto obj = [&](int n, const std::string& body) {
        offsets[n] = out.size();
        out += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
    };
    obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
           "/Resources << /Font << /F1 5 0 R >> >> >>");
    // The length counts only the content between "stream\n" and "\nendstream", which is exactly
    // stream.size().
    obj(4,
        "<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream");
    obj(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    const std::size_t xref = out.size();
    // After the free entry for object 0, each entry is exactly 20 bytes: a 10-digit offset, a
    // space, generation 00000, a space, "n", a space and a newline; 32 bytes of buffer hold that
    // and the terminator.
    out += "xref\n0 6\n0000000000 65535 f \n";
    for (int n = 1; n <= 5; ++n) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offsets[n]);
        out += line;
    }
    // startxref holds the offset of the "xref" keyword, taken before the table was appended.
    out += "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// The leaflet's page `n` times, and one poster page of `side` points.
std::string documentOf(const std::string& leafletBytes, int n) {
    // The leaflet's objects: 1 catalog, 2 pages, 3 page, 4 content, 5 font. The page and its
    // content are shared by every entry of the page tree (a page object may appear once only,
    // so each entry is a page of its own pointing at the same content).
    const auto start = leafletBytes.find("stream\n") + 7;
    // The content is cut from just after "stream\n" to just before "\nendstream", the exact bytes
    // leaflet() put there.
    const auto end = leafletBytes.find("\nendstream");
    const std::string content = leafletBytes.substr(start, end - start);
    std::string out = "%PDF-1.7\n";
    std::map<int, std::size_t> offsets;
    auto obj = [&](int number, const std::string& body) {
        offsets[number] = out.size();
        out += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
    };
    // Pages are objects 5 to 4 + n; for n = 20 that is 5 to 24.
    std::string kids;
    for (int i = 0; i < n; ++i)
        kids += std::to_string(5 + i) + " 0 R ";
    obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    obj(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>");
    obj(3,
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    obj(4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (int i = 0; i < n; ++i)
        obj(5 + i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 3 0 R "
                   "/Resources << /Font << /F1 4 0 R >> >> >>");
    const std::size_t xref = out.size();
    // Object 0, the four shared objects and n pages: n = 1 gives 6 entries, the same count as the
    // leaflet, and n = 20 gives 25.
    const int size = 5 + n;
    out += "xref\n0 " + std::to_string(size) + "\n0000000000 65535 f \n";
    for (int number = 1; number < size; ++number) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offsets[number]);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(size) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

std::string posterOf(double side) {
    std::ostringstream content;
    content << "0 0 0 RG " << side / 400 << " w\n";
    for (int i = 1; i < 40; ++i)
        content << side * i / 40 << " 0 m " << side * i / 40 << " " << side << " l S 0 "
                << side * i / 40 << " m " << side << " " << side * i / 40 << " l S\n";
    content << "BT /F1 " << side / 30 << " Tf 40 " << side / 2
            << " Td (Manifesto del congresso) Tj ET\n";
    const std::string stream = content.str();
    std::string out = "%PDF-1.7\n";
    std::map<int, std::size_t> offsets;
    auto obj = [&](int number, const std::string& body) {
        offsets[number] = out.size();
        out += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
    };
    std::ostringstream page;
    page << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " << side << " " << side
         << "] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>";
    obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    obj(3, page.str());
    obj(4,
        "<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream");
    obj(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    const std::size_t xref = out.size();
    out += "xref\n0 6\n0000000000 65535 f \n";
    for (int number = 1; number <= 5; ++number) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offsets[number]);
        out += line;
    }
    out += "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// The function-local static writes the leaflet once, on the first call; the process id in the name
// keeps concurrent runs apart. main removes the file at exit.
const std::filesystem::path& sampleFile() {
    static const std::filesystem::path path = [] {
        auto p = std::filesystem::temp_directory_path() /
                 ("bench_reader_" + std::to_string(::getpid()) + ".pdf");
        std::ofstream(p, std::ios::binary) << leaflet();
        return p;
    }();
    return path;
}

// Page numbers are one-based here (page 1), while fz_load_page below takes index 0. The render
// before the loop skips the benchmark on failure and leaves the first render out of the timing.
void BM_OurLayer_FitPage(benchmark::State& state) {
    auto doc = platform::pdf::Document::open(sampleFile());
    if (!doc) return state.SkipWithError(doc.error().message.c_str());
    auto page = doc->page(1);
    if (!page) return state.SkipWithError(page.error().message.c_str());
    const auto fit = page->fitTransform(platform::pdf::Rect{0, 0, kTargetWidth, kTargetHeight});
    if (!page->render(kTargetWidth, kTargetHeight, fit))
        return state.SkipWithError("render failed");
    for (auto _ : state) {
        auto image = page->render(kTargetWidth, kTargetHeight, fit);
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BM_OurLayer_FitPage)->Unit(benchmark::kMillisecond);

void BM_MuPDF_NewPixmapFromPage(benchmark::State& state) {
    // fz_var keeps the values these locals get inside fz_try when an error unwinds to fz_catch.
    // The scale is the smaller of the two ratios: 780 / 595 ≈ 1.31 against 1688 / 842 ≈ 2.00, so
    // the width fits and the height is not filled.
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    fz_document* doc = nullptr;
    fz_page* page = nullptr;
    fz_matrix ctm = fz_identity;
    int failed = 0;
    const char* file = sampleFile().c_str();
    fz_var(doc);
    fz_var(page);
    fz_var(failed);
    fz_var(ctm);
    fz_try(ctx) {
        fz_register_document_handlers(ctx);
        doc = fz_open_document(ctx, file);
        page = fz_load_page(ctx, doc, 0);
        const fz_rect bounds = fz_bound_page(ctx, page);
        const float scale =
            fz_min(kTargetWidth / (bounds.x1 - bounds.x0), kTargetHeight / (bounds.y1 - bounds.y0));
        ctm = fz_scale(scale, scale);
    }
    fz_catch(ctx) {
        failed = 1;
    }
    if (failed) {
        state.SkipWithError("MuPDF could not open the sample");
    } else {
        for (auto _ : state) {
            fz_pixmap* pix = nullptr;
            fz_var(pix);
            fz_try(ctx) {
                // Each iteration builds a fresh RGB pixmap without alpha from the page's content
                // and drops it, so no result is reused between iterations.
                pix = fz_new_pixmap_from_page(ctx, page, ctm, fz_device_rgb(ctx), 0);
            }
            fz_catch(ctx) {
                pix = nullptr;
            }
            benchmark::DoNotOptimize(pix);
            fz_drop_pixmap(ctx, pix);
        }
    }
    fz_drop_page(ctx, page);
    fz_drop_document(ctx, doc);
    fz_drop_context(ctx);
}
BENCHMARK(BM_MuPDF_NewPixmapFromPage)->Unit(benchmark::kMillisecond);

// --- The reader's memory ---

using bench::resetPeak;
using bench::statusKiB;

// lateGrowthMiB is filled only by measure; the poster benchmark leaves it at 0.
struct MemoryFigure {
    double peakGrowthMiB = 0; // the peak resident size above the size at the start
    double lateGrowthMiB = 0; // growth of the resident size over the second half (flatness)
    double tilePeakMiB = 0;   // the tile cache's own peak
};
std::map<std::string, MemoryFigure>& memoryFigures() {
    static std::map<std::string, MemoryFigure> figures;
    return figures;
}

// A margin for what is not tiles: the pages' display lists, thumbnails, widgets, allocator slack.
constexpr double kMarginMiB = 48;
double tileLimitMiB() {
    // Cost units are counted as four bytes each: a limit of 16,777,216 gives 64 MiB.
    return static_cast<double>(ReaderTileCache::shared().totalCostLimit()) * 4 / (1024 * 1024);
}

// One reader on a document, offscreen, in a phone-sized window.
class ReaderSession {
public:
    // The settings are written before the reader is made so it starts with animations off. The
    // document is written into the platform's documents folder, and the reader is presented
    // unanimated before two pumps let it lay out.
    explicit ReaderSession(const std::string& bytes, const std::string& name)
        : home_(std::filesystem::temp_directory_path() /
                ("bench_reader_home_" + std::to_string(::getpid()))),
          platform_(platform::Platform::makeForTests(home_, platform::TimePoint{})) {
        std::filesystem::create_directories(home_);
        // Pages turn at once: the fake clock would never end a sliding turn.
        platform_.get().settings->setString("KEY_UI_ANIMATIONS", "DISABLED");
        file_ = platform_.get().paths->documents() / name;
        std::filesystem::create_directories(file_.parent_path());
        std::ofstream(file_, std::ios::binary) << bytes;
        window_.resize(390, 844);
        root_ = std::make_shared<ui::ViewController>();
        window_.setRootViewController(root_);
        window_.makeKeyAndVisible();
        auto document = ReaderDocument::withDocumentFilePath(file_, "");
        reader_ = ReaderViewController::initWithReaderDocument(document);
        root_->presentViewController(reader_, false);
        pump();
        pump();
    }
    // Dismissal and the deferred deletes run before the members go, so the views are gone before
    // the platform and its home folder are.
    ~ReaderSession() {
        root_->dismissViewControllerAnimated(false);
        pump();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::error_code ignored;
        std::filesystem::remove_all(home_, ignored);
    }
    // Three rounds, because each of Qt's events, deferred deletes and the platform's manual loop
    // can post work for the others.
    void pump() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            // Outside an event loop's exec() Qt leaves deleted views to the caller.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            platform_.get().manualLoop()->runPending();
        }
    }
    // Paints the page shown until its tiles are all there.
    void settle() {
        // No view for the current page means nothing to wait for. Otherwise the page is repainted
        // and pumped until no tile is pending and at least one exists, or until 30 seconds pass; a
        // timeout returns silently.
        auto found = reader_->contentViews().find(reader_->currentPage());
        if (found == reader_->contentViews().end()) return;
        ReaderContentPage* page = found->second->contentPage();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        do {
            page->repaint();
            pump();
            if (page->pendingTiles() == 0 && page->tileCount() > 0) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } while (std::chrono::steady_clock::now() < deadline);
    }
    ReaderViewController& reader() { return *reader_; }

private:
    // home_ is declared before platform_ so it is built first: platform_'s initializer uses it.
    std::filesystem::path home_;
    platform::ScopedPlatform platform_;
    std::filesystem::path file_;
    ui::Window window_;
    std::shared_ptr<ui::ViewController> root_;
    std::shared_ptr<ReaderViewController> reader_;
};

// Runs `steps` steps of a reading session and records the peak growth of the resident size.
template <class Step>
void measure(benchmark::State& state, const std::string& name, ReaderSession& session, int steps,
             Step step) {
    // Both peaks are reset at the start of each iteration, so VmHWM minus the starting VmRSS is
    // the growth during these steps only. The middle reading is taken after step steps / 2 (step
    // 100 of 200), so lateGrowthMiB is the change over the second half; readings are KiB, divided
    // by 1024 for MiB.
    for (auto _ : state) {
        ReaderTileCache::shared().resetPeak();
        const long start = statusKiB("VmRSS");
        resetPeak();
        long middle = 0;
        for (int i = 0; i < steps; ++i) {
            step(i);
            session.settle();
            if (i == steps / 2) middle = statusKiB("VmRSS");
        }
        const long end = statusKiB("VmRSS");
        MemoryFigure figure;
        figure.peakGrowthMiB = (statusKiB("VmHWM") - start) / 1024.0;
        figure.lateGrowthMiB = (end - middle) / 1024.0;
        figure.tilePeakMiB =
            static_cast<double>(ReaderTileCache::shared().peakCost()) * 4 / (1024 * 1024);
        memoryFigures()[name] = figure;
        state.counters["peak_growth_MiB"] = figure.peakGrowthMiB;
        state.counters["tiles_peak_MiB"] = figure.tilePeakMiB;
    }
}

void BM_Reader_200PageTurns(benchmark::State& state) {
    ReaderSession session(documentOf(leaflet(), 20), "leaflet.pdf");
    session.settle();
    measure(state, "200 page turns", session, 200, [&](int i) {
        ReaderViewController& reader = session.reader();
        // Forward through the twenty pages, back, and forward again.
        if ((i / 19) % 2 == 0)
            reader.incrementPageNumber();
        else
            reader.decrementPageNumber();
    });
}
BENCHMARK(BM_Reader_200PageTurns)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Reader_PanAtMaximumZoom(benchmark::State& state) {
    ReaderSession session(documentOf(leaflet(), 1), "leaflet.pdf");
    session.settle();
    // Content views are keyed by page number; at throws if page 1 has none.
    ReaderContentView* content = session.reader().contentViews().at(1);
    content->setZoomScale(content->maximumZoomScale());
    session.pump();
    QScrollBar* h = content->horizontalScrollBar();
    QScrollBar* v = content->verticalScrollBar();
    // One more column than whole screens fit in the scroll range: a maximum of 2000 and a
    // 390-pixel viewport give 6 columns at 0, 390, …, 1950, the scroll bar clamping any value past
    // its maximum. std::max keeps a zero-sized viewport from dividing by zero.
    const int columns = h->maximum() / std::max(1, content->viewport()->width()) + 1;
    const int rows = v->maximum() / std::max(1, content->viewport()->height()) + 1;
    measure(state, "pan at maximum zoom", session, columns * rows, [&](int i) {
        // Row by row, one screenful at a time, over the whole page.
        const int row = i / columns, column = i % columns;
        h->setValue(column * content->viewport()->width());
        v->setValue(row * content->viewport()->height());
    });
    state.counters["screens"] = columns * rows;
}
BENCHMARK(BM_Reader_PanAtMaximumZoom)->Iterations(1)->Unit(benchmark::kMillisecond);

// The session is made and destroyed inside the iteration, so its creation and teardown fall within
// the peak; VmHWM is read after it is gone and still holds the peak.
void BM_Reader_PosterAtFitZoom(benchmark::State& state) {
    for (auto _ : state) {
        ReaderTileCache::shared().resetPeak();
        const long start = statusKiB("VmRSS");
        resetPeak();
        {
            ReaderSession session(posterOf(14400), "manifesto.pdf");
            session.settle();
            // Turning it about: the window resized and back, the page drawn each time.
            for (int i = 0; i < 4; ++i)
                session.settle();
        }
        MemoryFigure figure;
        figure.peakGrowthMiB = (statusKiB("VmHWM") - start) / 1024.0;
        figure.tilePeakMiB =
            static_cast<double>(ReaderTileCache::shared().peakCost()) * 4 / (1024 * 1024);
        memoryFigures()["14,400 pt page at fit zoom"] = figure;
        state.counters["peak_growth_MiB"] = figure.peakGrowthMiB;
    }
}
BENCHMARK(BM_Reader_PosterAtFitZoom)->Iterations(1)->Unit(benchmark::kMillisecond);

// Prints our time over MuPDF's after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Only runs without error and with iterations are kept, by name, before the base class prints
    // the table.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs)
            if (!run.error_occurred && run.iterations > 0)
                times_[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    // The ratio prints only when both rendering benchmarks ran and MuPDF's time is positive. The
    // bound is the tile limit plus 48 MiB: a 64 MiB limit gives 112, so 56 MiB of growth prints a
    // ratio of 0.5.
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto ours = times_.find("BM_OurLayer_FitPage");
        const auto theirs = times_.find("BM_MuPDF_NewPixmapFromPage");
        if (ours != times_.end() && theirs != times_.end() && theirs->second > 0)
            std::cout << "ratio our layer / MuPDF fz_new_pixmap_from_page: "
                      << ours->second / theirs->second << "\n";
        const double bound = tileLimitMiB() + kMarginMiB;
        for (const auto& [name, figure] : memoryFigures())
            std::cout << "reader peak RSS growth, " << name << ": " << figure.peakGrowthMiB
                      << " MiB (tiles at most " << figure.tilePeakMiB
                      << " MiB, growth over the second half " << figure.lateGrowthMiB
                      << " MiB); bound (tile cache " << tileLimitMiB() << " MiB + margin "
                      << kMarginMiB << " MiB) " << bound << " MiB; ratio "
                      << figure.peakGrowthMiB / bound << "\n";
    }

private:
    std::map<std::string, double> times_;
};

} // namespace

// The platform is set before QApplication is made. Qt sees only the program name, so benchmark
// flags never reach it, while the benchmark library parses the real arguments and an unknown one
// ends the run with 1. Calling sampleFile() at the end writes the file if no benchmark did, then
// removes it.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove(sampleFile(), ignored);
    return 0;
}
