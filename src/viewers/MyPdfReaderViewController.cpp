/*
 * Holds the process-wide reader opener behind a mutex and hosts the reader screen. openReader asks
 * the opener, once, for a reader on the file and hands over the prepared record. It then records
 * the host so that hostOf can map a shown reader back to its host. The reader's close comes back
 * to dismissReaderViewController, which dismisses through the asking screen when there is one, and
 * then the host's own presentation.
 */
#include "viewers/MyPdfReaderViewController.h"

#include "platform/Log.h"

#include <mutex>
#include <utility>
#include <vector>

namespace {
// Copying and swapping one shared_ptr object from two threads is a data race, so shared() and
// setShared() both take this lock.
std::mutex openerMutex;
std::shared_ptr<PdfReaderOpener>& openerSlot() {
    static std::shared_ptr<PdfReaderOpener> opener;
    return opener;
}
// The hosts whose reader may be up, for hostOf(); main thread.
std::vector<std::weak_ptr<MyPdfReaderViewController>>& hosts() {
    static std::vector<std::weak_ptr<MyPdfReaderViewController>> all;
    return all;
}
} // namespace

std::shared_ptr<PdfReaderOpener> PdfReaderOpener::shared() {
    std::lock_guard lock(openerMutex);
    return openerSlot();
}

std::shared_ptr<PdfReaderOpener> PdfReaderOpener::setShared(std::shared_ptr<PdfReaderOpener> o) {
    std::lock_guard lock(openerMutex);
    // After the swap `o` holds the previous opener, which is returned rather than destroyed while
    // the lock is held.
    std::swap(openerSlot(), o);
    return o;
}

MyPdfReaderViewController::MyPdfReaderViewController(std::string path, ui::ViewController* parent,
                                                     std::shared_ptr<ReaderDocument> prepared)
    : targetPath_(std::move(path)), prepared_(std::move(prepared)) {
    if (parent) parentC_ = parent->weakSelf();
}

std::shared_ptr<ui::ViewController> MyPdfReaderViewController::openReader() {
    if (!toLoad_) return nullptr;
    // Cleared before asking, so any later call returns null even when this one is refused.
    toLoad_ = false;

    // The reader's close reaches the host, which nothing else holds while the reader is up.
    auto self = std::static_pointer_cast<MyPdfReaderViewController>(weak_from_this().lock());
    std::shared_ptr<ui::ViewController> reader;
    if (auto opener = PdfReaderOpener::shared()) {
        reader = opener->makePreparedReader(std::exchange(prepared_, nullptr), targetPath_,
                                            parentC_, [self](ui::ViewController* r) {
                                                // `self` is null when the host is not owned by a
                                                // shared_ptr; the close then does nothing.
                                                if (self) self->dismissReaderViewController(r);
                                            });
    }
    if (reader) {
        reader_ = reader;
        // Expired entries are pruned on each addition, so the list stays bounded by the live
        // hosts.
        std::erase_if(hosts(), [](const auto& h) { return h.expired(); });
        hosts().push_back(self);
    } else {
        platform::log("-[MyPdfReaderViewController viewDidAppear:] [ReaderDocument "
                      "withDocumentFilePath:'" +
                      targetPath_ + "' password:'(null)'] failed.");
    }
    return reader;
}

std::shared_ptr<MyPdfReaderViewController>
MyPdfReaderViewController::hostOf(const std::shared_ptr<ui::ViewController>& shown) {
    if (!shown) return nullptr;
    // A host presented on its own, after a refusal, is itself the shown screen.
    if (auto host = std::dynamic_pointer_cast<MyPdfReaderViewController>(shown)) return host;
    for (const auto& weak : hosts())
        if (auto host = weak.lock(); host && host->reader_.lock() == shown) return host;
    return nullptr;
}

void MyPdfReaderViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    // Once MyPdf has called openReader and been refused, this returns null and the host stays
    // empty.
    if (auto reader = openReader()) presentViewController(reader, true);
}

void MyPdfReaderViewController::dismissReaderViewController(ui::ViewController* reader) {
    std::weak_ptr<ui::ViewController> self = weakSelf();
    // A host presented on its own goes with the reader it presents.
    auto afterwards = [self] {
        if (auto host = self.lock()) host->dismissViewControllerAnimated(false);
    };
    // The asking screen's dismissal takes down whatever it presents; `afterwards` then dismisses
    // what the host presents.
    if (auto parent = parentC_.lock()) {
        parent->dismissViewControllerAnimated(true, afterwards);
    } else if (reader) {
        reader->dismissViewControllerAnimated(true);
        afterwards();
    } else {
        afterwards();
    }
}
