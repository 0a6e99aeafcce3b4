/*
 * Registers the reader as the application's shared PDF opener. ReaderOpener checks a file for
 * problems, prepares or discards its archived ReaderDocument record, and builds a
 * ReaderViewController. The reader's close request goes back to the caller's onDismiss through a
 * Closer delegate. makeReader prepares the record and builds the reader in one step, while prepare
 * and makePreparedReader let the record be made ahead of the reader.
 */
#include "viewers/reader/ReaderOpener.h"

#include "viewers/MyPdfReaderViewController.h"
#include "viewers/reader/ReaderDocument.h"
#include "viewers/reader/ReaderOpenPDFDocument.h"
#include "viewers/reader/ReaderViewController.h"

#include <filesystem>
#include <system_error>

namespace {

// Turns the reader's dismiss request into a call of the caller's function. With an empty function,
// dismissing does nothing.
class Closer : public ReaderViewControllerDelegate {
public:
    explicit Closer(std::function<void(ui::ViewController*)> onDismiss)
        : onDismiss_(std::move(onDismiss)) {}
    void dismissReaderViewController(ReaderViewController* viewController) override {
        if (onDismiss_) onDismiss_(viewController);
    }

private:
    std::function<void(ui::ViewController*)> onDismiss_;
};

class ReaderOpener : public PdfReaderOpener {
public:
    std::shared_ptr<ui::ViewController>
    makeReader(const std::string& path, std::weak_ptr<ui::ViewController> origin,
               std::function<void(ui::ViewController*)> onDismiss) override {
        return makePreparedReader(prepare(path), path, std::move(origin), std::move(onDismiss));
    }

    // The record, read from its archive or made and archived (a synced write).
    std::shared_ptr<ReaderDocument> prepare(const std::string& path) override {
        return ReaderDocument::withDocumentFilePath(path, "");
    }

    // The record is found by the file's name alone, not its full path. Removal errors are ignored,
    // so a missing record is not a failure.
    void discard(const std::string& path) override {
        const auto record =
            ReaderDocument::archiveFilePath(std::filesystem::path(path).filename().string());
        std::error_code ignored;
        if (!record.empty()) std::filesystem::remove(record, ignored);
    }

    std::shared_ptr<ui::ViewController>
    makePreparedReader(std::shared_ptr<ReaderDocument> prepared, const std::string& path,
                       std::weak_ptr<ui::ViewController> origin,
                       std::function<void(ui::ViewController*)> onDismiss) override {
        auto document = std::move(prepared);
        // A null prepared record is made again from the path. If that also fails, no reader is
        // built.
        if (!document) document = ReaderDocument::withDocumentFilePath(path, "");
        if (!document) return nullptr;
        document->setOriginController(origin);
        document->refreshGUID();
        auto reader = ReaderViewController::initWithReaderDocument(document);
        if (!reader) return nullptr;
        // A new Closer is made for each reader and handed over as a shared_ptr.
        reader->holdDelegate(std::make_shared<Closer>(std::move(onDismiss)));
        return reader;
    }

    // Returns a string key for the first check that fails, or nullopt when the file can be read.
    // Only the empty password is tried, so any file that needs a real password is reported as a
    // password problem. An encrypted file with a broken page tree is also reported as a password
    // problem.
    std::optional<std::string> problemWith(const std::string& path) override {
        if (!ReaderDocument::isPDF(path)) return "strlocPdf_ErrorNotPdf";
        auto opened = platform::pdf::Document::open(path);
        if (!opened) return "strlocPdf_ErrorDamaged";
        if (opened->isEncrypted() && !opened->unlock("")) return "strlocPdf_ErrorPassword";
        const auto count = ReaderValidPageCount(*opened);
        if (!count) return "strlocPdf_ErrorDamaged";
        if (*count == 0) return "strlocPdf_ErrorNoPages";
        return std::nullopt;
    }
};

} // namespace

// Each call replaces the shared opener with a fresh instance.
void installReaderOpener() {
    PdfReaderOpener::setShared(std::make_shared<ReaderOpener>());
}
