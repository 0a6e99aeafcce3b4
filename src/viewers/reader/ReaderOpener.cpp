#include "viewers/reader/ReaderOpener.h"

#include "viewers/MyPdfReaderViewController.h"
#include "viewers/reader/ReaderDocument.h"
#include "viewers/reader/ReaderViewController.h"

namespace {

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
        auto document = ReaderDocument::withDocumentFilePath(path, "");
        if (!document) return nullptr;
        document->setOriginController(origin);
        document->refreshGUID();
        auto reader = ReaderViewController::initWithReaderDocument(document);
        if (!reader) return nullptr;
        reader->holdDelegate(std::make_shared<Closer>(std::move(onDismiss)));
        return reader;
    }
};

} // namespace

void installReaderOpener() {
    PdfReaderOpener::setShared(std::make_shared<ReaderOpener>());
}
