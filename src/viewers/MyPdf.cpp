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

#include <QEvent>
#include <QPointer>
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
// keys meant for the screen; after the usual delay the progress overlay comes over it with a
// cancel button, and holds them from then on (a screen reader is then in it).
class DownloadShield : public QWidget {
public:
    DownloadShield(QWidget* view, std::function<void()> onCancel) : QWidget(view) {
        setObjectName("pdfDownloadShield");
        setAttribute(Qt::WA_NoSystemBackground);
        setGeometry(view->rect());
        view->installEventFilter(this);
        show();
        raise();
        guard_ = new ui::ModalKeyGuard(this, view);
        guard_->engage();
        hud_ = std::make_unique<ui::HudController>(view, ui::loc("strlocPdf_Downloading"));
        hud_->showHUD();
        if (ui::ProgressOverlay* overlay = hud_->hud()) {
            overlay->setCancelButton(ui::loc("strlocAlertButtonCancel"), std::move(onCancel))
                ->setObjectName("pdfDownloadCancel");
            overlay->installEventFilter(this);
            overlay_ = overlay;
        }
    }
    ~DownloadShield() override { end(); }

    // The wait is over: the keys go back to where they were, and the overlay goes.
    void end() {
        guard_->release();
        if (overlay_) {
            overlay_->removeEventFilter(this);
            hud_->hideHUDWithDuration(0);
            overlay_->deleteLater();
        }
        hide();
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
        return false;
    }

private:
    std::unique_ptr<ui::HudController> hud_;
    QPointer<QWidget> overlay_;
    ui::ModalKeyGuard* guard_ = nullptr;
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

    // Ends the wait: no more reports, no overlay. False when it had ended already.
    bool finish() {
        if (over) return false;
        over = true;
        if (deadline) deadline->cancel();
        if (handle) handle->cancel();
        if (shield) {
            shield->end();
            shield->deleteLater();
        }
        return true;
    }
    void fail(const char* key) {
        if (!finish()) return;
        auto s = screen.lock();
        if (waitedOn(s))
            showProblem(s.get(), key);
        else
            platform::log(std::string("MyPdf: a download nobody waits for ended (") + key + ")");
        if (completion) completion(failure());
    }
};

} // namespace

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
                            if (d->finish() && d->completion) d->completion(failure());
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
                    if (d->completion) d->completion(failure());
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
        std::shared_ptr<void> prepared;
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
            if (!s) {
                if (opening->asked) platform::log("MyPdf: the asking screen has gone");
                return;
            }
            auto host = std::make_shared<MyPdfReaderViewController>(path.string(), s.get(),
                                                                    std::move(opening->prepared));
            s->presentViewController(host, true, [completion = std::move(opening->completion)] {
                if (completion) completion(std::nullopt);
            });
        });
    });
}
