#include "viewers/MyPdf.h"

#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Platform.h"
#include "platform/http/BundleResource.h"
#include "platform/http/HttpClient.h"
#include "ui/AlertController.h"
#include "ui/ModalKeyGuard.h"
#include "ui/ProgressOverlay.h"
#include "ui/Strings.h"
#include "util/MyUtils.h"
#include "viewers/MyPdfReaderViewController.h"

#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <atomic>
#include <filesystem>

namespace {

// Bundled documents are small; this only keeps a stray huge file out of memory.
constexpr std::int64_t kMaxResourceBytes = 256LL * 1024 * 1024;

std::atomic<long long> gDownloadTimeLimitMs{120000};

MyMedia::SharedBytes share(platform::http::Bytes bytes) {
    return std::make_shared<const MyMedia::Bytes>(std::move(bytes));
}

platform::GenericError failure() {
    return MyUtils::createGenericErrorWithCode(0);
}

// Removes a copy that will not be shown, and what the reader prepared for it, off the main
// thread.
void discardCopy(const std::filesystem::path& path, std::shared_ptr<PdfReaderOpener> opener) {
    platform::current().background->post([path, opener = std::move(opener)] {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        if (opener) opener->discard(path.string());
    });
}

void swallow(QAccessibleEvent*) {}

// Tells the user why the document does not open; the screen stays as it was.
void showProblem(ui::ViewController* screen, const char* key) {
    platform::log(std::string("MyPdf: the document does not open (") + key + ")");
    if (!screen || !screen->isViewLoaded()) return;
    auto alert = ui::AlertController::alertControllerWithTitle(
        ui::loc("strlocPdf_ErrorTitle"), ui::loc(key), ui::AlertController::Style::Alert);
    alert->addAction({ui::loc("strlocConfirmClose"), ui::AlertAction::Style::Cancel, nullptr});
    screen->presentViewController(alert, true);
}

const char* problemOfDownload(const platform::http::HttpError& error) {
    using platform::http::ErrorKind;
    return error.kind == ErrorKind::TimedOut ? "strlocPdf_ErrorTimeout" : "strlocPdf_ErrorDownload";
}

// What covers the asking screen while a document downloads. At once it takes the clicks and the
// keys meant for the screen, and Escape cancels; after the usual delay the progress overlay
// comes over it with a cancel button, and holds them from then on (a screen reader is then in
// it; Escape, or Return on it or on its button, cancels).
class DownloadShield : public QWidget {
public:
    DownloadShield(QWidget* view, std::function<void()> onCancel)
        : QWidget(view), onCancel_(std::move(onCancel)), focusBefore_(QApplication::focusWidget()) {
        setObjectName("pdfDownloadShield");
        setAttribute(Qt::WA_NoSystemBackground);
        setGeometry(view->rect());
        view->installEventFilter(this);
        show();
        raise();
        guard_ = new ui::ModalKeyGuard(this, view);
        guard_->engage();
        // Installed after the guard's, so it sees the keys the guard drops.
        qApp->installEventFilter(this);
        hud_ = std::make_unique<ui::HudController>(view, ui::loc("strlocPdf_Downloading"));
        hud_->showHUD();
        if (ui::ProgressOverlay* overlay = hud_->hud()) {
            overlay->setCancelButton(ui::loc("strlocAlertButtonCancel"), [this] { cancel(); })
                ->setObjectName("pdfDownloadCancel");
            overlay->installEventFilter(this);
            overlay_ = overlay;
        }
    }
    ~DownloadShield() override { end(); }

    // The wait is over: the keys go back to where they were, and the overlay goes.
    void end() {
        if (ended_) return;
        ended_ = true;
        qApp->removeEventFilter(this);
        guard_->release();
        if (overlay_) {
            overlay_->removeEventFilter(this);
            hud_->hideHUDWithDuration(0);
            overlay_->deleteLater();
        }
        hide();
    }
    // Ends the wait for an alert that comes next: the keys go back to where they were without a
    // screen reader hearing of it, so that the alert is the first thing it hears focused, and
    // the alert gives the focus back there when it goes.
    void endBeforeAlert() {
        const QAccessible::UpdateHandler before = QAccessible::installUpdateHandler(swallow);
        if (focusBefore_ && focusBefore_->isVisible() && focusBefore_->isEnabled()) {
            // Out of the guard's reach for the moment it takes.
            qApp->removeEventFilter(this);
            guard_->release();
            if (overlay_) overlay_->keyGuard()->release();
            focusBefore_->setFocus(Qt::OtherFocusReason);
        }
        end();
        QAccessible::installUpdateHandler(before);
    }
    void setProgress(std::optional<int> percent) {
        QString text = ui::loc("strlocPdf_Downloading");
        if (percent) text += QString(" %1%").arg(*percent);
        if (hud_->hud()) hud_->hud()->setLabelText(text);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == parent() && e->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
        // The overlay holds the keys once it is there.
        if (watched == overlay_ && e->type() == QEvent::Show) guard_->release();
        if (e->type() == QEvent::KeyPress && cancelsOn(watched, static_cast<QKeyEvent*>(e))) {
            cancel();
            return true;
        }
        return false;
    }

private:
    // Escape from the tap on, before the overlay shows, and Return on the overlay itself (its
    // one action), as on its button.
    bool cancelsOn(QObject* watched, QKeyEvent* e) const {
        if (ended_ || e->isAutoRepeat() || (e->modifiers() & ~Qt::KeypadModifier)) return false;
        auto* w = qobject_cast<QWidget*>(watched);
        QWidget* view = parentWidget();
        if (!w || !view || (w != view && !view->isAncestorOf(w))) return false;
        if (e->key() == Qt::Key_Escape) return true;
        return (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && overlay_ &&
               w == static_cast<QWidget*>(overlay_.data());
    }
    void cancel() {
        if (ended_) return;
        // Called once: what it calls may end this shield.
        if (auto onCancel = std::exchange(onCancel_, nullptr)) onCancel();
    }

    std::function<void()> onCancel_;
    std::unique_ptr<ui::HudController> hud_;
    QPointer<ui::ProgressOverlay> overlay_;
    QPointer<QWidget> focusBefore_;
    ui::ModalKeyGuard* guard_ = nullptr;
    bool ended_ = false;
};

// Whether the user still waits on the screen that asked: it is there and shown. A screen that
// has gone (or that another covers) hears nothing of its document.
bool waitedOn(const std::shared_ptr<ui::ViewController>& screen) {
    return screen && screen->isViewLoaded() && screen->isVisible();
}

// One download in flight, from the request to the end of its overlay.
struct PdfDownload : std::enable_shared_from_this<PdfDownload> {
    MyPdf item;
    std::weak_ptr<ui::ViewController> screen;
    std::string identifier;
    MyPdf::Completion completion;
    platform::http::DownloadHandle handle;
    platform::TimerHandle deadline;
    QPointer<DownloadShield> shield;
    // A screen asked, and is told.
    bool asked = false;
    bool over = false;

    // Ends the wait: no more reports, no overlay. False when it had ended already. `alertNext`:
    // an alert follows at once, which takes the focus from the overlay.
    bool finish(bool alertNext = false) {
        if (over) return false;
        over = true;
        if (deadline) deadline->cancel();
        if (handle) handle->cancel();
        if (shield) {
            if (alertNext)
                shield->endBeforeAlert();
            else
                shield->end();
            shield->deleteLater();
        }
        return true;
    }
    void fail(const char* key) {
        auto s = screen.lock();
        const bool told = waitedOn(s);
        if (!finish(told)) return;
        if (told)
            showProblem(s.get(), key);
        else
            platform::log(std::string("MyPdf: a download nobody waits for ended (") + key + ")");
        if (completion) completion(failure());
    }
};

} // namespace

platform::GenericError MyPdf::cancelled() {
    return platform::GenericError{"MyPdf", kCancelled};
}

void MyPdf::setDownloadTimeLimit(std::chrono::milliseconds limit) {
    gDownloadTimeLimitMs.store(std::max<long long>(1, limit.count()));
}

std::chrono::milliseconds MyPdf::downloadTimeLimit() {
    return std::chrono::milliseconds(gDownloadTimeLimitMs.load());
}

void MyPdf::showPdf(ui::ViewController* screen, const std::string& identifier,
                    Completion completion) const {
    MyUtils::logCurrentMethod("MyPdf:showPdf");
    if (!data_ && MyUtils::isStringEmptyOrNull(url_) && MyUtils::isStringEmptyOrNull(resourceName_))
        return;

    MyMedia::SharedBytes bytes;
    // A "null" text marks a missing value, as in the records.
    if (!MyUtils::isStringEmptyOrNull(resourceName_)) {
        // The resource's file name is the whole name (name, ".", extension); the bundle scheme
        // keeps the read inside the resource folder.
        auto read = platform::http::readBundleUrl(
            platform::Paths::resources(),
            "bundle:" + platform::http::encodeComponent(*resourceName_), kMaxResourceBytes);
        if (read)
            bytes = share(std::move(read).value());
        else
            platform::log("MyPdf: resource " + *resourceName_ +
                          " not read: " + read.error().message);
    } else if (!MyUtils::isStringEmptyOrNull(url_) && url_->rfind("bundle:", 0) == 0) {
        // The app's own documents are read at once; only the network is waited for.
        auto read =
            platform::http::readBundleUrl(platform::Paths::resources(), *url_, kMaxResourceBytes);
        if (read)
            bytes = share(std::move(read).value());
        else
            platform::log("MyPdf: " + read.error().message);
    } else if (!MyUtils::isStringEmptyOrNull(url_)) {
        auto download = std::make_shared<PdfDownload>();
        download->item = *this;
        download->identifier = identifier;
        download->completion = std::move(completion);
        if (screen) {
            download->asked = true;
            download->screen = screen->weakSelf();
            if (screen->isViewLoaded())
                download->shield =
                    new DownloadShield(screen->view(), [weak = std::weak_ptr(download)] {
                        if (auto d = weak.lock())
                            if (d->finish() && d->completion) d->completion(MyPdf::cancelled());
                    });
        }
        std::weak_ptr<PdfDownload> weak = download;
        download->deadline = platform::current().mainLoop->after(downloadTimeLimit(), [weak] {
            if (auto d = weak.lock()) d->fail("strlocPdf_ErrorTimeout");
        });
        download->handle = platform::http::HttpClient::shared()->download(
            *url_,
            [weak](const platform::http::Progress& progress) {
                if (auto d = weak.lock())
                    if (d->shield) d->shield->setProgress(progress.percent());
            },
            // The client holds the download until it ends or is cancelled.
            [d = download](platform::http::Result<platform::http::Bytes> result) {
                if (d->over) return;
                if (!result) {
                    platform::log("MyPdf: " + result.error().message);
                    d->fail(problemOfDownload(result.error()));
                    return;
                }
                d->finish();
                auto s = d->screen.lock();
                if (d->asked && !waitedOn(s)) {
                    platform::log("MyPdf: a download nobody waits for ended");
                    if (d->completion) d->completion(MyPdf::cancelled());
                    return;
                }
                d->item.showPdfFromData(share(std::move(result).value()), s.get(), d->identifier,
                                        std::move(d->completion));
            });
        return;
    } else {
        bytes = data_;
    }
    showPdfFromData(bytes, screen, identifier, std::move(completion));
}

void MyPdf::showPdfFromData(MyMedia::SharedBytes data, ui::ViewController* screen,
                            const std::string& identifier, Completion completion) const {
    (void)identifier;
    MyUtils::logCurrentMethod("MyPdf:showPdfFromData");
    auto refuse = [&](const char* key) {
        showProblem(screen, key);
        if (completion) completion(failure());
    };
    if (!data || data->empty()) {
        platform::log("Pdf was not successfully saved.");
        return refuse("strlocPdf_ErrorEmpty");
    }
    const auto path =
        platform::current().paths->documents() / (MyUtils::getCurrentTimestampString() + ".pdf");
    struct Opening {
        std::weak_ptr<ui::ViewController> screen;
        bool asked = false;
        std::shared_ptr<PdfReaderOpener> opener = PdfReaderOpener::shared();
        const char* problem = nullptr;
        std::string readerProblem;
        std::shared_ptr<ReaderDocument> prepared;
        Completion completion;
    };
    auto opening = std::make_shared<Opening>();
    if (screen) {
        opening->screen = screen->weakSelf();
        opening->asked = true;
    }
    opening->completion = std::move(completion);
    // The copy is written and synced, checked and the reader's record made off the main thread:
    // a file write costs the window no frame.
    platform::current().background->post([opening, data, path] {
        if (platform::writeFileAtomically(
                path,
                std::string_view(reinterpret_cast<const char*>(data->data()), data->size()))) {
            platform::log("Pdf was not successfully saved.");
            opening->problem = "strlocPdf_ErrorSave";
        } else if (opening->opener) {
            // The host is presented only for a document the reader shows.
            if (auto problem = opening->opener->problemWith(path.string())) {
                std::error_code ignored;
                std::filesystem::remove(path, ignored);
                opening->readerProblem = *problem;
                opening->problem = opening->readerProblem.c_str();
            } else {
                opening->prepared = opening->opener->prepare(path.string());
            }
        }
        platform::current().mainLoop->post([opening, path] {
            auto s = opening->screen.lock();
            if (opening->problem) {
                showProblem(s.get(), opening->problem);
                if (opening->completion) opening->completion(failure());
                return;
            }
            // As for a download: a screen that has gone, or that another covers, is shown
            // nothing, and nothing of the document stays.
            if (!waitedOn(s)) {
                platform::log(opening->asked ? "MyPdf: the asking screen has gone or is covered"
                                             : "MyPdf: no screen to show the document on");
                opening->prepared.reset();
                discardCopy(path, opening->opener);
                if (opening->completion) opening->completion(cancelled());
                return;
            }
            auto host = std::make_shared<MyPdfReaderViewController>(path.string(), s.get(),
                                                                    std::move(opening->prepared));
            // The reader comes as one presentation; the host only when the reader refuses.
            std::shared_ptr<ui::ViewController> shown = host->openReader();
            if (!shown) shown = host;
            s->presentViewController(shown, true, [completion = std::move(opening->completion)] {
                if (completion) completion(std::nullopt);
            });
        });
    });
}
