/*
 * Tests how media bytes are fetched, stored and announced. A picture address is set in the fake
 * backend and synced into the media store. The data or thumbnail download is then started, and the
 * main loop is pumped until its completion runs. A real loopback HTTP server counts hits, showing
 * when bytes come from the store rather than the network. FakeHttpClient, installed with
 * ScopedHttpClient, supplies empty bodies, transport failures and held answers, so a test can act
 * between request and response. Each test checks the stored entry, the completion's error and the
 * EVENT_MEDIA_DATA_DOWNLOADED notifications.
 */
#include "SyncFixture.h"
#include "services/MyDataManager.h"
#include "store/MyDBManager.h"
#include "store/MyMediaDBManager.h"
#include "support/FakeHttpClient.h"
#include "sync/MyMediaManager.h"
#include "sync/MyNetworkManager.h"

#include <atomic>
#include <gtest/gtest.h>
#include <httplib.h>
#include <map>
#include <mutex>
#include <thread>

namespace sync_test {
namespace {

using platform::http::ErrorKind;
using platform::http::FakeHttpClient;
using platform::http::HttpError;

// Copies the characters of text into a byte vector, for canned answers and comparisons.
platform::http::Bytes bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// Pictures on 127.0.0.1: /pic/<name> answers "picture <name>" with its length; anything else
// is a 404 error page. Counts the requests per path.
class PictureServer {
public:
    PictureServer() {
        // matches[1] is what follows /pic/, so /pic/101.jpg answers "picture 101.jpg".
        server_.Get(R"(/pic/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
            count(req.path);
            res.set_content("picture " + req.matches[1].str(), "image/jpeg");
        });
        // Runs for unmatched paths, which keep their 404 status. It gives them an HTML body, so a
        // failed download still carries bytes that must not be stored.
        server_.set_error_handler([this](const httplib::Request& req, httplib::Response& res) {
            count(req.path);
            res.set_content("<html>not here</html>", "text/html");
        });
        // One request per connection, so that stopping never waits for an idle keep-alive.
        server_.set_keep_alive_max_count(1);
        // The port is known once this returns, before the serving thread starts, so url() works
        // right after construction.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~PictureServer() {
        // stop() makes listen_after_bind() return, so the join does not block.
        server_.stop();
        thread_.join();
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    int hits(const std::string& path) const {
        // Handlers count on server threads while the test reads counts on its own thread.
        std::lock_guard lock(mutex_);
        auto it = hits_.find(path);
        return it == hits_.end() ? 0 : it->second;
    }

private:
    void count(const std::string& path) {
        std::lock_guard lock(mutex_);
        ++hits_[path];
    }
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::map<std::string, int> hits_;
};

class MediaDownloadTest : public SyncFixture {
protected:
    std::shared_ptr<MyMediaManager> media() { return MyApp::dataManager()->mediaManager(); }
    std::shared_ptr<MyMediaDBManager> mediaStore() { return MyApp::dbManager()->mediaDBManager(); }

    // The event's medium-large entry after pointing its address at `url`.
    std::shared_ptr<MyMedia> pictureAt(const std::string& url) {
        // Setting the address in the backend and settling syncs it into the store entry
        // event_101_image_medium_large.
        backend_->set("prod/wp/posts/post/101/image/medium_large", url);
        settle();
        auto entry = mediaStore()->getMediaById("event_101_image_medium_large");
        EXPECT_TRUE(entry);
        // A copy, so the test's item and the store's row are checked separately.
        return std::make_shared<MyMedia>(*entry);
    }

    struct Outcome {
        bool called = false;
        std::optional<platform::GenericError> error;
    };
    // Starts a data download and pumps the main loop until its completion ran.
    Outcome download(const std::shared_ptr<MyMedia>& item,
                     std::vector<std::optional<int>>* progress = nullptr) {
        // Shared with the completion, so a completion that runs after a timed-out wait still
        // writes to a live object.
        auto outcome = std::make_shared<Outcome>();
        media()->checkAndDownloadMediaOnlyData(
            item,
            [outcome](std::optional<platform::GenericError> e) {
                outcome->called = true;
                outcome->error = e;
            },
            [progress](std::optional<int> p) {
                // The pointer is captured by value, and reports are recorded only when a vector
                // was passed.
                if (progress) progress->push_back(p);
            });
        // Pumps the main loop for up to 10 s; on timeout called stays false, which each test
        // asserts.
        loop().runUntil([&] { return outcome->called; }, std::chrono::seconds(10));
        return *outcome;
    }
};

TEST_F(MediaDownloadTest, PictureIsDownloadedOnceStoredAndAnnounced) {
    PictureServer server;
    configure();
    // Records only notifications with this name.
    NotificationLog notes({"EVENT_MEDIA_DATA_DOWNLOADED"});
    auto item = pictureAt(server.url("/pic/101.jpg"));
    // A freshly synced entry has an address but no valid bytes yet.
    ASSERT_FALSE(item->isDataValid());

    std::vector<std::optional<int>> progress;
    Outcome outcome = download(item, &progress);
    ASSERT_TRUE(outcome.called);
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(server.hits("/pic/101.jpg"), 1);

    const std::string body = "picture 101.jpg";
    ASSERT_TRUE(item->isDataValid());
    EXPECT_EQ(std::string(item->data->begin(), item->data->end()), body);
    // The stored size text stays as the sync left it, which here is empty.
    EXPECT_EQ(item->data_size, "") << "the size text is not changed";
    auto stored = mediaStore()->getMediaById("event_101_image_medium_large");
    ASSERT_TRUE(stored->isDataValid());
    EXPECT_EQ(std::string(stored->data->begin(), stored->data->end()), body);

    ASSERT_EQ(notes.posted().size(), 1u);
    EXPECT_EQ(notes.posted()[0].userInfo,
              (Json{{"EVENT_USERINFO_MEDIA_ID", "event_101_image_medium_large"}}));
    EXPECT_TRUE(notes.posted()[0].onMainThread);

    ASSERT_FALSE(progress.empty());
    for (auto p : progress) {
        // set_content() sends a length, so every report carries a percentage rather than none.
        ASSERT_TRUE(p) << "the server states the length";
        EXPECT_GE(*p, 0);
        EXPECT_LE(*p, 100);
    }
    EXPECT_EQ(progress.back(), 100);

    // Valid bytes are answered from the store: a record asking again finds them valid. A sync
    // of the same address keeps them valid.
    backend_->set("prod/wp/posts/post/101/post_title", "ancora");
    settle();
    EXPECT_TRUE(mediaStore()->getMediaById("event_101_image_medium_large")->isDataValid());
    EXPECT_EQ(server.hits("/pic/101.jpg"), 1);

    // A new address makes the next request download again.
    auto moved = pictureAt(server.url("/pic/101-b.jpg"));
    // A changed address makes the stored bytes invalid before any download.
    EXPECT_FALSE(moved->isDataValid());
    EXPECT_FALSE(download(moved).error);
    EXPECT_EQ(server.hits("/pic/101-b.jpg"), 1);
}

TEST_F(MediaDownloadTest, ErrorPagesAndEmptyBodiesAreNotStored) {
    PictureServer server;
    configure();
    NotificationLog notes({"EVENT_MEDIA_DATA_DOWNLOADED"});
    // This path misses the /pic/ route, so the error handler answers 404 with an HTML body.
    auto item = pictureAt(server.url("/missing.jpg"));
    Outcome outcome = download(item);
    ASSERT_TRUE(outcome.called);
    ASSERT_TRUE(outcome.error);
    // The failure reaches the completion as an empty message with code 0.
    EXPECT_EQ(*outcome.error, (platform::GenericError{"", 0}));
    EXPECT_EQ(server.hits("/missing.jpg"), 1);
    auto stored = mediaStore()->getMediaById("event_101_image_medium_large");
    EXPECT_FALSE(stored->isDataValid());
    // Not only invalid: no bytes are kept at all.
    EXPECT_FALSE(stored->data);
    EXPECT_FALSE(item->isDataValid());

    // An empty body is no picture either (the fake client answers without a network).
    auto fake = std::make_shared<FakeHttpClient>();
    // For the rest of the scope, downloads go through the fake client instead of the network.
    platform::http::ScopedHttpClient scoped(fake);
    // A successful answer with no bytes.
    fake->respond("http://pictures.invalid/empty.jpg", platform::http::Bytes{});
    auto empty = pictureAt("http://pictures.invalid/empty.jpg");
    outcome = download(empty);
    ASSERT_TRUE(outcome.error);
    EXPECT_FALSE(mediaStore()->getMediaById("event_101_image_medium_large")->isDataValid());

    // A transport failure too.
    fake->respond("http://pictures.invalid/down.jpg",
                  HttpError{ErrorKind::ConnectFailed, "refused", 0});
    outcome = download(pictureAt("http://pictures.invalid/down.jpg"));
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, 0);
    // None of the three failures posted a notification.
    EXPECT_TRUE(notes.posted().empty());
}

TEST_F(MediaDownloadTest, RequestWithoutAnAddressIsAnsweredAtOnce) {
    auto fake = std::make_shared<FakeHttpClient>();
    platform::http::ScopedHttpClient scoped(fake);
    configure();
    // Each of these three values counts as no address. The completion runs before the call
    // returns, with an empty message and code 0, and no request reaches the client.
    for (const char* url : {"", "null", "NULL"}) {
        auto item = std::make_shared<MyMedia>();
        item->mediaId = "event_1_image_medium";
        item->data_url = url;
        bool called = false;
        media()->checkAndDownloadMediaOnlyData(item,
                                               [&](std::optional<platform::GenericError> e) {
                                                   called = true;
                                                   EXPECT_EQ(e, (platform::GenericError{"", 0}));
                                               },
                                               {});
        EXPECT_TRUE(called) << "'" << url << "'";
    }
    EXPECT_TRUE(fake->requests().empty());

    bool answered = false;
    // Text that is not an address is answered at once with no data and logged as a null URL.
    MyApp::networkManager()->downloadDataFromUrl(
        "not a url",
        [&](std::optional<platform::http::Bytes> data, std::optional<platform::GenericError> e) {
            answered = true;
            EXPECT_FALSE(data);
            EXPECT_EQ(e, (platform::GenericError{"", 0}));
        },
        {});
    EXPECT_TRUE(answered);
    EXPECT_TRUE(log_.contains("downloadDataFromUrl: url NULL"));
}

TEST_F(MediaDownloadTest, TwoRequestsForOneIdRunTwoDownloads) {
    auto fake = std::make_shared<FakeHttpClient>();
    platform::http::ScopedHttpClient scoped(fake);
    fake->respond("http://pictures.invalid/a.jpg", bytes("AAAA"));
    configure();
    auto first = pictureAt("http://pictures.invalid/a.jpg");
    // A second item with the same id and the same address.
    auto second = std::make_shared<MyMedia>(*first);

    // Held, so both downloads are in flight at the same time.
    fake->hold(true);
    int completions = 0;
    auto done = [&](std::optional<platform::GenericError> e) {
        EXPECT_FALSE(e);
        ++completions;
    };
    media()->checkAndDownloadMediaOnlyData(first, done, {});
    media()->checkAndDownloadMediaOnlyData(second, done, {});
    EXPECT_TRUE(media()->isAlreadyInDownload("event_101_image_medium_large"));
    // Two requests reach the client: the second is not merged into the first.
    EXPECT_EQ(fake->requests().size(), 2u);
    fake->release();
    // release() posts both answers to the main loop, which this pumps until both completions ran.
    loop().runUntil([&] { return completions == 2; });
    EXPECT_EQ(completions, 2);
    // The id is no longer marked once both completions have run.
    EXPECT_FALSE(media()->isAlreadyInDownload("event_101_image_medium_large"));
    EXPECT_TRUE(first->isDataValid());
    EXPECT_TRUE(second->isDataValid());
}

TEST_F(MediaDownloadTest, AddressChangedDuringTheDownloadKeepsTheNewAddress) {
    auto fake = std::make_shared<FakeHttpClient>();
    platform::http::ScopedHttpClient scoped(fake);
    fake->respond("http://pictures.invalid/old.jpg", bytes("OLD"));
    configure();
    NotificationLog notes({"EVENT_MEDIA_DATA_DOWNLOADED"});
    auto item = pictureAt("http://pictures.invalid/old.jpg");

    // Held, so the sync below lands between the request and its answer.
    fake->hold(true);
    bool called = false;
    std::optional<platform::GenericError> error;
    media()->checkAndDownloadMediaOnlyData(item,
                                           [&](std::optional<platform::GenericError> e) {
                                               called = true;
                                               error = e;
                                           },
                                           {});
    // The cloud moves the picture while the old one downloads.
    backend_->set("prod/wp/posts/post/101/image/medium_large", "http://pictures.invalid/new.jpg");
    settle();
    fake->release();
    loop().runUntil([&] { return called; });
    ASSERT_TRUE(called);
    // The answer for the old address fails the completion. The store keeps the new address without
    // bytes, and nothing is announced.
    EXPECT_TRUE(error) << "the old bytes are not the picture any more";
    auto stored = mediaStore()->getMediaById("event_101_image_medium_large");
    EXPECT_EQ(stored->data_url, "http://pictures.invalid/new.jpg");
    EXPECT_FALSE(stored->isDataValid());
    EXPECT_TRUE(notes.posted().empty());
}

TEST_F(MediaDownloadTest, ThumbnailOfANewsMedium) {
    auto fake = std::make_shared<FakeHttpClient>();
    platform::http::ScopedHttpClient scoped(fake);
    // The fake answers the address that this entry's thumbnail download requests.
    fake->respond("http://pictures.invalid/n1-t.png", bytes("THUMB"));
    configure();
    NotificationLog notes({"EVENT_MEDIA_DATA_DOWNLOADED"});
    // The entry comes from the store as configure() left it; the test works on a copy.
    auto item = std::make_shared<MyMedia>(*mediaStore()->getMediaById("news_n1_image_1"));
    bool called = false;
    media()->checkAndDownloadMediaOnlyThumbnail(item,
                                                [&](std::optional<platform::GenericError> e) {
                                                    called = true;
                                                    EXPECT_FALSE(e);
                                                },
                                                {});
    loop().runUntil([&] { return called; });
    auto stored = mediaStore()->getMediaById("news_n1_image_1");
    EXPECT_TRUE(stored->isThumbnailValid());
    // Only the thumbnail is stored; the data stays invalid.
    EXPECT_FALSE(stored->isDataValid());
    EXPECT_EQ(std::string(stored->thumbnail_data->begin(), stored->thumbnail_data->end()), "THUMB");
    ASSERT_EQ(notes.posted().size(), 1u);
    EXPECT_EQ(notes.posted()[0].userInfo["EVENT_USERINFO_MEDIA_ID"], "news_n1_image_1");
}

TEST_F(MediaDownloadTest, MediaIds) {
    // Ids are built as type, record id and kind. For example, "123" gives
    // event_123_image_medium_large, and "7" with "2" gives news_7_image_2, or news_7_image_thumb_2
    // for the thumbnail.
    EXPECT_EQ(MyMediaManager::getMediaIdEventImageMediumLarge("123"),
              "event_123_image_medium_large");
    EXPECT_EQ(MyMediaManager::getMediaIdEventImageMedium("123"), "event_123_image_medium");
    EXPECT_EQ(MyMediaManager::getMediaIdEventImageLarge("123"), "event_123_image_large");
    EXPECT_EQ(MyMediaManager::getMediaIdNews("7", "2"), "news_7_image_2");
    EXPECT_EQ(MyMediaManager::getMediaIdNewsThumbnail("7", "2"), "news_7_image_thumb_2");
}

TEST_F(MediaDownloadTest, BlockingReadAnswersOnTheMainLoop) {
    auto fake = std::make_shared<FakeHttpClient>();
    platform::http::ScopedHttpClient scoped(fake);
    fake->respond("bundle:catalogue/x", bytes("bytes"));
    // The outer optional tells whether the callback ran; the inner one holds the data, if any.
    std::optional<std::optional<platform::http::Bytes>> answer;
    // A manager of its own, with no configure() call.
    MyNetworkManager network;
    network.downloadDataFromUrl("bundle:catalogue/x",
                                [&](std::optional<platform::http::Bytes> data) { answer = data; });
    // The answer is not there when downloadDataFromUrl() returns; it comes only once the main loop
    // is pumped.
    loop().runUntil([&] { return answer.has_value(); });
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, bytes("bytes"));
    answer.reset();
    // An address without a canned answer gets the fake's 404, which the callback receives as no
    // data.
    network.downloadDataFromUrl("bundle:missing",
                                [&](std::optional<platform::http::Bytes> data) { answer = data; });
    loop().runUntil([&] { return answer.has_value(); });
    EXPECT_EQ(*answer, std::nullopt);
}

} // namespace
} // namespace sync_test
