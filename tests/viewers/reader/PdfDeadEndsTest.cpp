// Every way a document can fail to arrive or to open ends in an alert that says why, over the
// screen the user was on: no reader host, nothing left in the documents folder.
#include "platform/http/CurlHttpClient.h"
#include "platform/pdf/PdfTestFiles.h"
#include "ui/AlertController.h"
#include "ui/Strings.h"
#include "viewers/MyPdf.h"
#include "viewers/MyPdfReaderViewController.h"
#include "viewers/ViewersTestSupport.h"
#include "viewers/reader/ReaderDocument.h"
#include "viewers/reader/ReaderOpener.h"

#include <QApplication>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <httplib.h>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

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
                                                 ++slowBytes_;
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
    int slowBytes() const { return slowBytes_; }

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
    std::atomic<int> slowBytes_{0};
};

// The download's time limit runs on the platform's fake clock, which moves only when a test
// moves it; the transfer's speed floor runs on real time. Each case lets only one of them end a
// download, so the two never race.
class PdfDeadEndsTest : public ViewersTest {
protected:
    PdfDeadEndsTest() {
        installReaderOpener();
        useClient(60s);
        MyPdf::setDownloadTimeLimit(1500ms);
    }
    ~PdfDeadEndsTest() override {
        MyPdf::setDownloadTimeLimit(2min);
        platform::http::HttpClient::setShared(previousClient_);
        PdfReaderOpener::setShared(nullptr);
    }

    // A client whose speed floor gives up after `floor` below a kilobyte a second (the few bytes
    // a stalled body sends first keep curl's average above a lower floor for seconds).
    void useClient(std::chrono::seconds floor) {
        platform::http::HttpOptions options;
        options.connectTimeout = 30s;
        options.lowSpeedLimit = 1024;
        options.lowSpeedTime = floor;
        client_ = std::make_shared<platform::http::CurlHttpClient>(options);
        auto previous = platform::http::HttpClient::setShared(client_);
        if (!previousClient_) previousClient_ = previous;
    }

    std::shared_ptr<ui::AlertController> alert() {
        return std::dynamic_pointer_cast<ui::AlertController>(nav->presentedViewController());
    }

    void waitForAnswer() {
        pumpUntil([&] { return nav->presentedViewController() != nullptr; });
    }

    // The alert is there with the reason, the user stays on the screen, no file is left.
    void expectDeadEnd(const char* reason, const std::string& what) {
        auto shown = alert();
        ASSERT_TRUE(shown) << what;
        EXPECT_EQ(shown->message(), ui::loc(reason)) << what;
        EXPECT_EQ(shown->alertTitle(), ui::loc("strlocPdf_ErrorTitle")) << what;
        EXPECT_FALSE(MyPdfReaderViewController::hostOf(nav->presentedViewController())) << what;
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
    // What ends the download: the server's answer, the speed floor (a body that stops coming)
    // or the time limit (a body that trickles in forever, above the floor).
    enum class End { Answer, SpeedFloor, TimeLimit };
    const struct {
        const char* path;
        const char* reason;
        End end;
        bool transferFails; // the client reports an error (logged with the address)
    } cases[] = {
        {"/missing.pdf", "strlocPdf_ErrorDownload", End::Answer, true},
        {"/page.pdf", "strlocPdf_ErrorNotPdf", End::Answer, false},
        {"/slow.pdf", "strlocPdf_ErrorTimeout", End::TimeLimit, false},
        {"/stalled.pdf", "strlocPdf_ErrorTimeout", End::SpeedFloor, true},
    };
    for (const auto& c : cases) {
        // Out of reach unless the case is about it.
        useClient(c.end == End::SpeedFloor ? 1s : 60s);
        testing_support::LogCapture log;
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
        if (c.end == End::TimeLimit) {
            // The body is coming, and the download goes on until the limit is reached.
            ASSERT_TRUE(pumpUntil([&] { return server.slowBytes() >= 2; })) << c.path;
            loop().advance(MyPdf::downloadTimeLimit() - 1ms);
            pump();
            EXPECT_EQ(nav->presentedViewController(), nullptr) << c.path;
            loop().advance(1ms);
            pump();
        } else {
            waitForAnswer();
        }
        EXPECT_EQ(log.contains("MyPdf: " + server.url(c.path)), c.transferFails) << c.path;
        expectDeadEnd(c.reason, c.path);
        EXPECT_TRUE(completed && reported) << c.path;
    }
    // A real document still opens, after all that.
    MyPdf good;
    good.setFromUrl(server.url("/good.pdf"));
    good.showPdf(root.get(), "id", nullptr);
    waitForAnswer();
    EXPECT_TRUE(MyPdfReaderViewController::hostOf(nav->presentedViewController()));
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

// A document that is ready once its screen has gone, or while another screen covers it, is
// shown nowhere: its copy and the reader's record go, and the caller hears it was cancelled.
TEST_F(PdfDeadEndsTest, ADocumentReadyAfterItsScreenWentOrWasCoveredLeavesNothing) {
    const fs::path records = ReaderDocument::applicationSupportPath() / "Reader Metadata";
    auto leftBehind = [&] {
        std::vector<std::string> files;
        for (const fs::path& folder : {documents(), records})
            if (fs::exists(folder))
                for (const auto& entry : fs::directory_iterator(folder))
                    files.push_back(entry.path().filename().string());
        return files;
    };
    for (const bool gone : {true, false}) {
        SCOPED_TRACE(gone ? "gone" : "covered");
        auto asking = std::make_shared<ui::ViewController>();
        nav->pushViewController(asking, false);
        pump();
        MyPdf item;
        item.setFromData(viewers_test::bytesOf(pdf_test::pages(2)));
        std::optional<std::optional<platform::GenericError>> reported;
        item.showPdf(asking.get(), "id", [&](auto error) { reported = error; });
        // The copy is written and the record made off the main thread; meanwhile the user moves.
        if (gone) {
            nav->popViewControllerAnimated(false);
            asking.reset();
        } else {
            nav->pushViewController(std::make_shared<ui::ViewController>(), false);
        }
        pump();
        pump();
        ASSERT_TRUE(reported) << "the caller was not told";
        EXPECT_EQ(*reported, MyPdf::cancelled());
        EXPECT_EQ(nav->presentedViewController(), nullptr);
        EXPECT_EQ(leftBehind(), std::vector<std::string>{});
        nav->popToRootViewControllerAnimated(false);
        pump();
    }
    // The same document on a screen that waits for it opens.
    MyPdf item;
    item.setFromData(viewers_test::bytesOf(pdf_test::pages(2)));
    item.showPdf(root.get(), "id", nullptr);
    pump();
    EXPECT_TRUE(MyPdfReaderViewController::hostOf(nav->presentedViewController()));
    EXPECT_EQ(leftBehind().size(), 2u) << "the copy and its record";
}

} // namespace
