// Every way a document can fail to arrive or to open ends in an alert that says why, over the
// screen the user was on: no reader host, nothing left in the documents folder.
#include "platform/http/CurlHttpClient.h"
#include "platform/pdf/PdfTestFiles.h"
#include "ui/AlertController.h"
#include "ui/Strings.h"
#include "viewers/MyPdf.h"
#include "viewers/MyPdfReaderViewController.h"
#include "viewers/ViewersTestSupport.h"
#include "viewers/reader/ReaderOpener.h"

#include <QApplication>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <httplib.h>
#include <mutex>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using viewers_test::ViewersTest;

// A loopback server with the answers that lead nowhere: a body at one byte a second, a 404, an
// HTML page, a body that stalls after its first bytes; and a real document.
class DeadEndServer {
public:
    DeadEndServer() {
        std::signal(SIGPIPE, SIG_IGN);
        server_.Get("/slow.pdf", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/pdf",
                                             [this](std::size_t, httplib::DataSink& sink) {
                                                 if (!sink.write("%", 1)) return false;
                                                 return !waitForStop(1s);
                                             });
        });
        server_.Get("/missing.pdf", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("<html><body>Not found</body></html>", "text/html");
        });
        server_.Get("/page.pdf", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<!DOCTYPE html><html><body>Accedi per scaricare</body></html>",
                            "text/html");
        });
        server_.Get("/stalled.pdf", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(
                100000, "application/pdf",
                [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    if (offset == 0) return sink.write("%PDF-1.7\n", 9);
                    return !waitForStop(10s);
                });
        });
        server_.Get("/good.pdf", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(pdf_test::pages(2), "application/pdf");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~DeadEndServer() {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        cv_.notify_all();
        server_.stop();
        thread_.join();
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    // True once the server stops (the provider then ends its body).
    bool waitForStop(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, timeout, [this] { return stopped_; });
    }

    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool stopped_ = false;
};

class PdfDeadEndsTest : public ViewersTest {
protected:
    PdfDeadEndsTest() {
        installReaderOpener();
        // A short speed floor and time limit keep the test quick; the defaults are minutes.
        platform::http::HttpOptions options;
        options.connectTimeout = 2000ms;
        options.lowSpeedTime = 1s;
        client_ = std::make_shared<platform::http::CurlHttpClient>(options);
        previousClient_ = platform::http::HttpClient::setShared(client_);
        MyPdf::setDownloadTimeLimit(1500ms);
    }
    ~PdfDeadEndsTest() override {
        MyPdf::setDownloadTimeLimit(2min);
        platform::http::HttpClient::setShared(previousClient_);
        PdfReaderOpener::setShared(nullptr);
    }

    std::shared_ptr<ui::AlertController> alert() {
        return std::dynamic_pointer_cast<ui::AlertController>(nav->presentedViewController());
    }

    // Pumps the main loop (and moves the clock the time limit runs on) until something is
    // presented over the screen, for at most ten seconds of real time.
    void waitForAnswer() {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!nav->presentedViewController() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(20ms);
            clock().advance(20ms);
            QApplication::processEvents();
            pump();
        }
    }

    // The alert is there with the reason, the user stays on the screen, no file is left.
    void expectDeadEnd(const char* reason, const std::string& what) {
        auto shown = alert();
        ASSERT_TRUE(shown) << what;
        EXPECT_EQ(shown->message(), ui::loc(reason)) << what;
        EXPECT_EQ(shown->alertTitle(), ui::loc("strlocPdf_ErrorTitle")) << what;
        EXPECT_FALSE(
            std::dynamic_pointer_cast<MyPdfReaderViewController>(nav->presentedViewController()))
            << what;
        EXPECT_TRUE(fs::is_empty(documents())) << what;
        viewers_test::snapshot(&window, "reader_dead_end");
        shown->tapActionAtIndex(0);
        pump();
        EXPECT_EQ(nav->presentedViewController(), nullptr) << what;
        EXPECT_EQ(nav->topViewController(), root) << what;
    }

    std::shared_ptr<platform::http::HttpClient> client_, previousClient_;
};

TEST_F(PdfDeadEndsTest, AnswersThatAreNoDocumentEndInAnAlert) {
    DeadEndServer server;
    const struct {
        const char* path;
        const char* reason;
    } cases[] = {
        {"/missing.pdf", "strlocPdf_ErrorDownload"},
        {"/page.pdf", "strlocPdf_ErrorNotPdf"},
        {"/slow.pdf", "strlocPdf_ErrorTimeout"},
        {"/stalled.pdf", "strlocPdf_ErrorTimeout"},
    };
    for (const auto& c : cases) {
        MyPdf item;
        item.setFromUrl(server.url(c.path));
        std::optional<platform::GenericError> reported;
        bool completed = false;
        item.showPdf(root.get(), "id", [&](auto error) {
            reported = error;
            completed = true;
        });
        // The screen is not blocked while the download runs: the call returns at once.
        EXPECT_EQ(nav->presentedViewController(), nullptr) << c.path;
        waitForAnswer();
        expectDeadEnd(c.reason, c.path);
        EXPECT_TRUE(completed && reported) << c.path;
    }
    // A real document still opens, after all that.
    MyPdf good;
    good.setFromUrl(server.url("/good.pdf"));
    good.showPdf(root.get(), "id", nullptr);
    waitForAnswer();
    EXPECT_TRUE(
        std::dynamic_pointer_cast<MyPdfReaderViewController>(nav->presentedViewController()));
}

TEST_F(PdfDeadEndsTest, FilesTheReaderCannotShowEndInAnAlert) {
    const auto plain = dir_ / "plain.pdf";
    pdf_test::writeFile(plain, pdf_test::pages(1));
    const auto locked = dir_ / "locked.pdf";
    ASSERT_TRUE(pdf_test::encryptFile(plain, locked, "segreto", "proprietario"));
    std::string lockedBytes = viewers_test::textOf(locked);

    pdf_test::PdfBuilder zero;
    const int catalog = zero.reserve(), pages = zero.reserve();
    zero.set(pages, "<< /Type /Pages /Kids [] /Count 0 >>");
    zero.set(catalog, "<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R >>");

    const struct {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"empty", "", "strlocPdf_ErrorEmpty"},
        {"broken", "%PDF-1.7\n\x01\x02 this is not a document at all", "strlocPdf_ErrorDamaged"},
        {"zero pages", zero.finish(catalog), "strlocPdf_ErrorNoPages"},
        {"password", lockedBytes, "strlocPdf_ErrorPassword"},
        {"html", "<!DOCTYPE html><html><body>Accedi</body></html>", "strlocPdf_ErrorNotPdf"},
    };
    for (const auto& c : cases) {
        MyPdf item;
        item.setFromData(viewers_test::bytesOf(c.bytes));
        item.showPdf(root.get(), "id", nullptr);
        pump();
        expectDeadEnd(c.reason, c.name);
    }
}

} // namespace
