#pragma once

// Small PDF files written by hand for the tests of the PDF layer and the reader. Header only, so
// that the reader's tests can include it too.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

namespace pdf_test {

// Objects by number, written out with a correct cross-reference table.
class PdfBuilder {
public:
    int reserve() { return next_++; }
    int add(std::string body) {
        const int n = reserve();
        set(n, std::move(body));
        return n;
    }
    void set(int number, std::string body) { bodies_[number] = std::move(body); }
    // A stream object with the given data.
    int addStream(const std::string& data, const std::string& extraDict = "") {
        return add("<< /Length " + std::to_string(data.size()) + " " + extraDict + " >>\nstream\n" +
                   data + "\nendstream");
    }

    std::string finish(int root, const std::string& extraTrailer = "") const {
        std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
        std::map<int, std::size_t> offsets;
        for (const auto& [n, body] : bodies_) {
            offsets[n] = out.size();
            out += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
        }
        const std::size_t xref = out.size();
        out += "xref\n0 " + std::to_string(next_) + "\n0000000000 65535 f \n";
        for (int n = 1; n < next_; ++n) {
            char line[32];
            auto it = offsets.find(n);
            if (it == offsets.end())
                std::snprintf(line, sizeof line, "0000000000 65535 f \n");
            else
                std::snprintf(line, sizeof line, "%010zu 00000 n \n", it->second);
            out += line;
        }
        out += "trailer\n<< /Size " + std::to_string(next_) + " /Root " + std::to_string(root) +
               " 0 R " + extraTrailer + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
        return out;
    }

private:
    int next_ = 1;
    std::map<int, std::string> bodies_;
};

struct PageSpec {
    double width = 200;
    double height = 100;
    int rotate = 0;
    std::string cropBox;      // e.g. "[0 0 100 100]"; empty for none
    std::string content = ""; // the content stream
    std::string extra = "";   // more entries of the page dictionary
};

// The object numbers of a document made by makeDocument.
struct Layout {
    int catalog = 0;
    int pages = 0;
    std::vector<int> pageObjects;
};

// A document with the given pages. `catalogExtra` goes into the catalog dictionary; `more` may
// add objects (it gets the builder and the layout, with page numbers already assigned).
template <class More>
std::string makeDocument(const std::vector<PageSpec>& pages, const std::string& catalogExtra,
                         More&& more) {
    PdfBuilder b;
    Layout layout;
    layout.catalog = b.reserve();
    layout.pages = b.reserve();
    const int font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (std::size_t i = 0; i < pages.size(); ++i)
        layout.pageObjects.push_back(b.reserve());
    std::string kids;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const PageSpec& p = pages[i];
        const int content = b.addStream(p.content);
        std::ostringstream dict;
        dict << "<< /Type /Page /Parent " << layout.pages << " 0 R /MediaBox [0 0 " << p.width
             << " " << p.height << "] /Contents " << content << " 0 R"
             << " /Resources << /Font << /F1 " << font << " 0 R >> >>";
        if (p.rotate) dict << " /Rotate " << p.rotate;
        if (!p.cropBox.empty()) dict << " /CropBox " << p.cropBox;
        dict << " " << p.extra << " >>";
        b.set(layout.pageObjects[i], dict.str());
        kids += std::to_string(layout.pageObjects[i]) + " 0 R ";
    }
    b.set(layout.pages,
          "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
    const std::string catalogBody = more(b, layout);
    b.set(layout.catalog, "<< /Type /Catalog /Pages " + std::to_string(layout.pages) + " 0 R " +
                              catalogExtra + " " + catalogBody + " >>");
    return b.finish(layout.catalog);
}

inline std::string makeDocument(const std::vector<PageSpec>& pages,
                                const std::string& catalogExtra = "") {
    return makeDocument(pages, catalogExtra,
                        [](PdfBuilder&, const Layout&) { return std::string(); });
}

// n pages of 200 × 100 points, each with a black square over its left half.
inline std::string pages(int n) {
    std::vector<PageSpec> specs(static_cast<std::size_t>(n));
    for (auto& s : specs)
        s.content = "0 0 0 rg 0 0 100 100 re f";
    return makeDocument(specs);
}

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Saves a copy of `source` encrypted with AES-256 through MuPDF's writer. Empty text on failure.
inline bool encryptFile(const std::filesystem::path& source, const std::filesystem::path& target,
                        const char* userPassword, const char* ownerPassword) {
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_UNLIMITED);
    if (!ctx) return false;
    fz_set_warning_callback(
        ctx, [](void*, const char*) {}, nullptr);
    fz_set_error_callback(
        ctx, [](void*, const char*) {}, nullptr);
    pdf_document* doc = nullptr;
    int ok = 1;
    const char* src = source.c_str();
    const char* dst = target.c_str();
    fz_var(doc);
    fz_try(ctx) {
        doc = pdf_open_document(ctx, src);
        pdf_write_options opts = pdf_default_write_options;
        opts.do_encrypt = PDF_ENCRYPT_AES_256;
        opts.permissions = -1;
        std::snprintf(opts.upwd_utf8, sizeof opts.upwd_utf8, "%s", userPassword);
        std::snprintf(opts.opwd_utf8, sizeof opts.opwd_utf8, "%s", ownerPassword);
        pdf_save_document(ctx, doc, dst, &opts);
    }
    fz_always(ctx) {
        pdf_drop_document(ctx, doc);
    }
    fz_catch(ctx) {
        ok = 0;
    }
    fz_drop_context(ctx);
    return ok != 0;
}

} // namespace pdf_test
