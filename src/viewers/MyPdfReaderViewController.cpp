#include "viewers/MyPdfReaderViewController.h"

#include "platform/Log.h"

#include <mutex>
#include <utility>

namespace {
std::mutex openerMutex;
std::shared_ptr<PdfReaderOpener>& openerSlot() {
    static std::shared_ptr<PdfReaderOpener> opener;
    return opener;
}
} // namespace

std::shared_ptr<PdfReaderOpener> PdfReaderOpener::shared() {
    std::lock_guard lock(openerMutex);
    return openerSlot();
}

std::shared_ptr<PdfReaderOpener> PdfReaderOpener::setShared(std::shared_ptr<PdfReaderOpener> o) {
    std::lock_guard lock(openerMutex);
    std::swap(openerSlot(), o);
    return o;
}

MyPdfReaderViewController::MyPdfReaderViewController(std::string path, ui::ViewController* parent,
                                                     std::shared_ptr<void> prepared)
    : targetPath_(std::move(path)), prepared_(std::move(prepared)) {
    if (parent) parentC_ = parent->weakSelf();
}

void MyPdfReaderViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    if (!toLoad_) return;
    toLoad_ = false;

    std::shared_ptr<ui::ViewController> reader;
    if (auto opener = PdfReaderOpener::shared()) {
        std::weak_ptr<ui::ViewController> self = weakSelf();
        reader = opener->makePreparedReader(
            std::exchange(prepared_, nullptr), targetPath_, parentC_,
            [self](ui::ViewController* r) {
                if (auto host = std::dynamic_pointer_cast<MyPdfReaderViewController>(self.lock()))
                    host->dismissReaderViewController(r);
            });
    }
    if (!reader) {
        platform::log("-[MyPdfReaderViewController viewDidAppear:] [ReaderDocument "
                      "withDocumentFilePath:'" +
                      targetPath_ + "' password:'(null)'] failed.");
        return;
    }
    presentViewController(reader, true);
}

void MyPdfReaderViewController::dismissReaderViewController(ui::ViewController* reader) {
    (void)reader;
    std::weak_ptr<ui::ViewController> self = weakSelf();
    auto afterwards = [self] {
        if (auto host = self.lock()) host->dismissViewControllerAnimated(false);
    };
    if (auto parent = parentC_.lock())
        parent->dismissViewControllerAnimated(true, afterwards);
    else
        afterwards();
}
