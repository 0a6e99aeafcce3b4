// Rendering one page at the scale that fits a phone screen: through our PDF layer (the page's
// display list replayed into an RGBA image) beside MuPDF's own fz_new_pixmap_from_page (the
// page's content interpreted each time), in the same run. The ratio is printed at the end.
#include <benchmark/benchmark.h>

#include "platform/pdf/Document.h"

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

constexpr int kTargetWidth = 780; // a 390 × 844 point screen at scale 2
constexpr int kTargetHeight = 1688;

// An A4 page of text, rules and curves, as an information leaflet would have.
std::string leaflet() {
    std::ostringstream content;
    content << "0.89 0.04 0.04 rg 0 792 595 50 re f\n";
    content << "BT /F1 22 Tf 1 1 1 rg 40 805 Td (Corso di ecografia clinica) Tj ET\n";
    for (int line = 0; line < 60; ++line) {
        content << "BT /F1 10 Tf 0 0 0 rg 40 " << 770 - line * 12
                << " Td (Modulo " << line
                << ": obiettivi formativi, crediti ECM, docenti e calendario delle lezioni.) Tj ET\n";
        if (line % 6 == 0)
            content << "0.6 G 0.5 w 40 " << 766 - line * 12 << " m 555 " << 766 - line * 12 << " l S\n";
    }
    for (int i = 0; i < 12; ++i)
        content << "0.2 0.3 0.8 RG 1 w " << 60 + i * 40 << " 40 m " << 80 + i * 40 << " 90 " << 100 + i * 40
                << " 10 " << 120 + i * 40 << " 60 c S\n";
    const std::string stream = content.str();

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
    obj(4, "<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream");
    obj(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    const std::size_t xref = out.size();
    out += "xref\n0 6\n0000000000 65535 f \n";
    for (int n = 1; n <= 5; ++n) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offsets[n]);
        out += line;
    }
    out += "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

const std::filesystem::path& sampleFile() {
    static const std::filesystem::path path = [] {
        auto p = std::filesystem::temp_directory_path() / ("bench_reader_" + std::to_string(::getpid()) + ".pdf");
        std::ofstream(p, std::ios::binary) << leaflet();
        return p;
    }();
    return path;
}

void BM_OurLayer_FitPage(benchmark::State& state) {
    auto doc = platform::pdf::Document::open(sampleFile());
    if (!doc) return state.SkipWithError(doc.error().message.c_str());
    auto page = doc->page(1);
    if (!page) return state.SkipWithError(page.error().message.c_str());
    const auto fit = page->fitTransform(platform::pdf::Rect{0, 0, kTargetWidth, kTargetHeight});
    if (!page->render(kTargetWidth, kTargetHeight, fit)) return state.SkipWithError("render failed");
    for (auto _ : state) {
        auto image = page->render(kTargetWidth, kTargetHeight, fit);
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BM_OurLayer_FitPage)->Unit(benchmark::kMillisecond);

void BM_MuPDF_NewPixmapFromPage(benchmark::State& state) {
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
        const float scale = fz_min(kTargetWidth / (bounds.x1 - bounds.x0), kTargetHeight / (bounds.y1 - bounds.y0));
        ctm = fz_scale(scale, scale);
    }
    fz_catch(ctx) { failed = 1; }
    if (failed) {
        state.SkipWithError("MuPDF could not open the sample");
    } else {
        for (auto _ : state) {
            fz_pixmap* pix = nullptr;
            fz_var(pix);
            fz_try(ctx) { pix = fz_new_pixmap_from_page(ctx, page, ctm, fz_device_rgb(ctx), 0); }
            fz_catch(ctx) { pix = nullptr; }
            benchmark::DoNotOptimize(pix);
            fz_drop_pixmap(ctx, pix);
        }
    }
    fz_drop_page(ctx, page);
    fz_drop_document(ctx, doc);
    fz_drop_context(ctx);
}
BENCHMARK(BM_MuPDF_NewPixmapFromPage)->Unit(benchmark::kMillisecond);

// Prints our time over MuPDF's after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs)
            if (!run.error_occurred && run.iterations > 0) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto ours = times_.find("BM_OurLayer_FitPage");
        const auto theirs = times_.find("BM_MuPDF_NewPixmapFromPage");
        if (ours != times_.end() && theirs != times_.end() && theirs->second > 0)
            std::cout << "ratio our layer / MuPDF fz_new_pixmap_from_page: " << ours->second / theirs->second
                      << "\n";
    }

private:
    std::map<std::string, double> times_;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove(sampleFile(), ignored);
    return 0;
}
