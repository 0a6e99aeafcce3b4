/*
 * Tests the event and news media requests against a fixed clock (15 May 2024 in Rome) and a fake
 * network that answers only URLs it was given. Each test writes rows or media entries into the
 * store, calls a request with a completion that fills a shared Answer, and then checks the Answer,
 * the fake's request list, the posted notifications and the captured log. Answers that arrive
 * after a download run only when the manual main loop is pumped by `wait`. Answers from an error
 * or from valid stored bytes arrive before the call returns.
 */
#include "services/MyRecordRequests.h"

#include "../sync/SyncFixture.h"
#include "platform/Platform.h"
#include "platform/pdf/PngCodec.h"
#include "services/MyApp.h"
#include "services/MyDataManager.h"
#include "services/MyEventsManager.h"
#include "store/MyConstantsDBManager.h"
#include "store/MyDBManager.h"
#include "store/MyEventsDBManager.h"
#include "store/MyMediaDBManager.h"
#include "support/FakeHttpClient.h"
#include "sync/MyMediaManager.h"

#include <gtest/gtest.h>

namespace sync_test {
namespace {

using platform::http::Bytes;
using platform::http::ErrorKind;
using platform::http::FakeHttpClient;
using platform::http::HttpError;

// The error that every failing request path is expected to hand back, compared with EXPECT_EQ.
const platform::GenericError kError{"", 0};

std::string text(const MyMedia::SharedBytes& bytes) {
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<none>");
}

// Today is 15 May 2024 10:00 in Rome; the network is a fake that answers only what it is told.
class MyRecordRequestsTest : public ::testing::Test {
protected:
    // Members are built in declaration order: dir_ before platform_, which uses its path, and
    // fake_ before http_, which installs it. MyApp is reset before the data manager and then the
    // database manager are initialized.
    MyRecordRequestsTest()
        : platform_(platform::Platform::makeForTests(
              dir_.path(), testing_support::romeTime("2024-05-15 10:00:00"), "Europe/Rome")),
          http_(fake_) {
        MyApp::resetForTests();
        MyApp::dataManager()->initialize();
        MyApp::dbManager()->initialize();
    }
    // Resetting again keeps one test's managers and store from reaching the next test.
    ~MyRecordRequestsTest() override { MyApp::resetForTests(); }

    // Inserts a post with this id and start date, then reads it back through the events manager. A
    // failed read is reported but returns a default event so the test can go on.
    MyEvent event(int id, const std::string& start) {
        MyApp::dbManager()->eventsDBManager()->insertUpdateEvent(std::to_string(id),
                                                                 post(id, kRES, start, ""));
        auto e = MyApp::dataManager()->eventsManager()->getEvent(std::to_string(id));
        EXPECT_TRUE(e);
        return e ? *e : MyEvent{};
    }
    // A stored entry whose address is `url`; with `bytes` its data (or thumbnail) is valid.
    void storeMedia(const std::string& mediaId, const std::string& url,
                    std::optional<std::string> bytes = std::nullopt, bool thumbnail = false) {
        MyMedia m;
        m.mediaId = mediaId;
        (thumbnail ? m.thumbnail_url : m.data_url) = url;
        // With bytes the entry gets them as its current data or thumbnail, so a later request can
        // answer from the store without a download.
        if (bytes) {
            auto shared = std::make_shared<const MyMedia::Bytes>(bytes->begin(), bytes->end());
            thumbnail ? m.setNewThumbnail(shared) : m.setNewData(shared);
        } else {
            // The store keeps columns an update leaves unset: say "not valid" outright.
            thumbnail ? m.setThumbnailNotValid() : m.setDataNotValid();
        }
        // Tests call this again with the same media id to point an existing entry at another
        // address.
        MyApp::dbManager()->mediaDBManager()->insertUpdateMedia(m);
    }
    // Returns the test platform's manual loop; completions queued by a download wait in it until
    // it is pumped.
    platform::ManualMainLoop& loop() { return *platform::current().manualLoop(); }

    // `called` separates "not answered yet" from "answered with no bytes".
    struct Answer {
        bool called = false;
        MyMedia::SharedBytes bytes;
        std::optional<platform::Image> picture;
        std::optional<platform::GenericError> error;
    };
    // Collects a completion; `wait` pumps the main loop until it ran.
    event_requests::PictureCompletion collect(std::shared_ptr<Answer> a) {
        // The lambda holds its own copy of the shared pointer, so the Answer stays alive even
        // after the test points `a` at a new one.
        return [a](MyMedia::SharedBytes b, std::optional<platform::GenericError> e) {
            a->called = true;
            a->bytes = std::move(b);
            a->error = e;
        };
    }
    void wait(const std::shared_ptr<Answer>& a) {
        // The 20-second bound turns a request that never answers into failed assertions instead of
        // a hang.
        loop().runUntil([&] { return a->called; }, std::chrono::seconds(20));
    }

    testing_support::TempDir dir_;
    platform::ScopedPlatform platform_;
    // Declared before http_ so it exists when http_ is constructed from it.
    std::shared_ptr<FakeHttpClient> fake_ = std::make_shared<FakeHttpClient>();
    platform::http::ScopedHttpClient http_;
    // Collects log lines; the tests look in it for each request's trace prefix.
    testing_support::LogCapture log_;
};

// Event 201 starts tomorrow and 203 starts today, relative to the fixed clock.
TEST_F(MyRecordRequestsTest, LastMinuteSubscriptionFollowsTheConstant) {
    MyEvent tomorrow = event(201, "20240516");
    MyEvent today = event(203, "20240515");
    EXPECT_FALSE(event_requests::isLastMinuteSubscriptionActive(tomorrow)) << "no constant";
    struct Case {
        const char* value;
        bool tomorrowOpen;
    };
    // Each value is split on commas and a piece must equal the event id exactly. For "204,201,203"
    // the pieces are 204, 201 and 203, so 201 is open; in "2011,20" neither piece is 201. The
    // event that starts today stays closed for every value.
    const Case cases[] = {
        {"204,201,203", true}, {"204, 201,203", false}, // the piece begins with the blank
        {"2011,20", false},    {"", false},
        {"null", false},       {"NULL", false},
        {"201", true},
    };
    for (const auto& c : cases) {
        // Each case overwrites the same constant, so only the current value counts.
        MyApp::dbManager()->constantsDBManager()->insertUpdateConstant(
            "EVENT_RES_LAST_MINUTE", constant("EVENT_RES_LAST_MINUTE", c.value));
        EXPECT_EQ(event_requests::isLastMinuteSubscriptionActive(tomorrow), c.tomorrowOpen)
            << "'" << c.value << "'";
        EXPECT_FALSE(event_requests::isLastMinuteSubscriptionActive(today))
            << "started today: '" << c.value << "'";
    }
}

using ImageRequest = void (*)(const MyEvent&, event_requests::PictureCompletion);
// Ties each size to its request function, its field in MyEvent_Images, its media id and its log
// trace, so one loop covers all three sizes.
struct Size {
    const char* name;
    ImageRequest request;
    // A pointer to member, so the loop can blank or restore just this size's address.
    std::string MyEvent_Images::*address;
    const char* mediaId;
    const char* trace;
};
const Size kSizes[] = {
    {"medium", event_requests::getImageMedium, &MyEvent_Images::medium, "event_201_image_medium",
     "MyEvent_Images:getImageMedium:"},
    {"medium_large", event_requests::getImageMediumLarge, &MyEvent_Images::medium_large,
     "event_201_image_medium_large", "MyEvent_Images:getImageMediumLarge:"},
    {"large", event_requests::getImageLarge, &MyEvent_Images::large, "event_201_image_large",
     "MyEvent_Images:getImageLarge:"},
};

TEST_F(MyRecordRequestsTest, PictureRequestPaths) {
    // Records only the two listed notification names.
    NotificationLog notes({"EVENT_EVENTS_MEDIA_UPDATED", "EVENT_MEDIA_DATA_DOWNLOADED"});
    for (const auto& size : kSizes) {
        SCOPED_TRACE(size.name);
        notes.clear();
        MyEvent e = event(201, "20240516");
        const std::string url = std::string("http://pictures.invalid/") + size.name;
        // All sizes share one URL, so the only difference between them is the field the loop
        // blanks.
        e.images.medium = e.images.medium_large = e.images.large = url;

        // No address of this size: the error at once, whatever the other sizes and the store hold.
        storeMedia(size.mediaId, url);
        // The "null" text counts as no address even though the entry for this size exists.
        e.images.*size.address = "null";
        auto a = std::make_shared<Answer>();
        size.request(e, collect(a));
        // Checked without pumping the loop: the error is delivered during the call.
        ASSERT_TRUE(a->called);
        EXPECT_EQ(a->error, kError);
        EXPECT_FALSE(a->bytes);
        EXPECT_TRUE(log_.contains(size.trace));
        e.images.*size.address = url;

        // An address but no entry.
        a = std::make_shared<Answer>();
        // The media id has no stored entry, so even a real address fails.
        event_requests::getImage("201", url, "event_201_image_none", collect(a));
        ASSERT_TRUE(a->called);
        EXPECT_EQ(a->error, kError);

        // A successful download: the bytes, then exactly one update with the event id.
        fake_->respond(url, Bytes{'p', 'i', 'c'});
        a = std::make_shared<Answer>();
        size.request(e, collect(a));
        wait(a);
        ASSERT_TRUE(a->called);
        EXPECT_FALSE(a->error);
        EXPECT_EQ(text(a->bytes), "pic");
        auto posted = notes.posted();
        // Exactly two posts, with the data-downloaded notice before the event update that carries
        // event id 201.
        ASSERT_EQ(posted.size(), 2u);
        EXPECT_EQ(posted[0].name, "EVENT_MEDIA_DATA_DOWNLOADED");
        EXPECT_EQ(posted[1].name, "EVENT_EVENTS_MEDIA_UPDATED");
        EXPECT_EQ(posted[1].userInfo, (Json{{"EVENT_EVENTS_ID", "201"}}));
        // Reads the stored entry back through the accessor that matches this size.
        auto stored = size.name == std::string("medium") ? event_requests::getMediaMedium("201")
                      : size.name == std::string("large")
                          ? event_requests::getMediaLarge("201")
                          : event_requests::getMediaMediumLarge("201");
        ASSERT_TRUE(stored);
        EXPECT_TRUE(stored->isDataValid());

        // Valid stored bytes: at once, nothing downloaded or posted.
        notes.clear();
        // Saved so the next step can show that no request reached the network.
        const auto before = fake_->requests().size();
        a = std::make_shared<Answer>();
        size.request(e, collect(a));
        ASSERT_TRUE(a->called);
        EXPECT_EQ(text(a->bytes), "pic");
        EXPECT_EQ(fake_->requests().size(), before);
        // A zero-length pump runs anything already queued, so a stray notification would show up
        // before the emptiness check.
        loop().runUntil([] { return false; }, std::chrono::milliseconds(0));
        EXPECT_TRUE(notes.posted().empty());

        // A failed download: the generic error, nothing posted; without a completion the
        // download still runs.
        storeMedia(size.mediaId, url + "/down");
        e.images.*size.address = url + "/down";
        fake_->respond(url + "/down", HttpError{ErrorKind::ConnectFailed, "refused", 0});
        a = std::make_shared<Answer>();
        size.request(e, collect(a));
        wait(a);
        EXPECT_EQ(a->error, kError);
        EXPECT_FALSE(a->bytes);
        EXPECT_EQ(notes.count("EVENT_EVENTS_MEDIA_UPDATED"), 0);
    }
    // An unknown event id gives no entry and still writes the medium-large trace to the log.
    EXPECT_FALSE(event_requests::getMediaMedium("999"));
    EXPECT_TRUE(log_.contains("MyEvent_Images:getMediaMediumLarge"));
}

TEST_F(MyRecordRequestsTest, NewsFileRequestPaths) {
    NotificationLog notes({"EVENT_NEWS_UPDATED_MAIN_MEDIA"});
    MyNews_Media element;
    element.mediaId = "cloud-media-7";
    element.sequence = 2;
    // The entry's id comes from news id "55" and sequence "2", matching element.sequence.
    const std::string id = MyMediaManager::getMediaIdNews("55", "2");
    const std::string url = "http://files.invalid/doc.pdf";
    storeMedia(id, url);

    auto a = std::make_shared<Answer>();
    event_requests::getData(element, "55", collect(a));
    // With no file URL the request fails during the call and never reaches the network.
    ASSERT_TRUE(a->called) << "no file address";
    EXPECT_EQ(a->error, kError);
    EXPECT_TRUE(fake_->requests().empty());
    EXPECT_TRUE(log_.contains("MyNews_Media:getDataForPost"));

    element.file_url = url;
    fake_->respond(url, Bytes{'d', 'o', 'c'});
    a = std::make_shared<Answer>();
    event_requests::getData(element, "55", collect(a));
    wait(a);
    EXPECT_FALSE(a->error);
    EXPECT_EQ(text(a->bytes), "doc");
    ASSERT_EQ(notes.posted().size(), 1u);
    // The notification carries the element's own media id, not the stored entry's id.
    EXPECT_EQ(notes.posted()[0].userInfo, (Json{{"EVENT_USERINFO_MEDIA_ID", "cloud-media-7"}}));

    notes.clear();
    a = std::make_shared<Answer>();
    event_requests::getData(element, "55", collect(a));
    ASSERT_TRUE(a->called) << "stored bytes answer at once";
    EXPECT_EQ(text(a->bytes), "doc");
    // The count stays at the single earlier download.
    EXPECT_EQ(fake_->requests().size(), 1u);
    EXPECT_TRUE(notes.posted().empty());

    a = std::make_shared<Answer>();
    // News id "56" gives a different media id with no entry.
    event_requests::getData(element, "56", collect(a));
    ASSERT_TRUE(a->called) << "no entry";
    EXPECT_EQ(a->error, kError);
}

TEST_F(MyRecordRequestsTest, NewsThumbnailIsDecodedWhenItIsAPicture) {
    NotificationLog notes({"EVENT_NEWS_UPDATED_MAIN_MEDIA"});
    MyNews_Media element;
    element.mediaId = "cloud-media-8";
    element.sequence = 0;
    element.thumbnail_url = "http://files.invalid/thumb.png";
    const std::string id = MyMediaManager::getMediaIdNewsThumbnail("55", "0");
    // Stored with no valid thumbnail, so the first request downloads.
    storeMedia(id, element.thumbnail_url, std::nullopt, true);

    auto png = platform::pdf::PngCodec::encode(platform::Image(3, 2));
    ASSERT_TRUE(png);
    fake_->respond(element.thumbnail_url, Bytes(png->begin(), png->end()));
    auto a = std::make_shared<Answer>();
    // Thumbnail requests take a completion that also receives a decoded picture.
    auto collectPicture = [a](MyMedia::SharedBytes b, std::optional<platform::Image> p,
                              std::optional<platform::GenericError> e) {
        a->called = true;
        a->bytes = std::move(b);
        a->picture = std::move(p);
        a->error = e;
    };
    event_requests::getThumbnail(element, "55", collectPicture);
    wait(a);
    EXPECT_FALSE(a->error);
    ASSERT_TRUE(a->picture);
    EXPECT_EQ(a->picture->width(), 3);
    // The bytes handed back are the downloaded PNG itself, not a re-encoding.
    EXPECT_EQ(text(a->bytes), *png);
    ASSERT_EQ(notes.posted().size(), 1u);
    EXPECT_EQ(notes.posted()[0].userInfo, (Json{{"EVENT_USERINFO_MEDIA_ID", "cloud-media-8"}}));
    EXPECT_TRUE(log_.contains("MyNews_Media:getThumbnailForPost"));

    // A JPEG thumbnail is decoded too.
    const auto jpeg = platform::readFile(std::string(ECM_TEST_SOURCE_DIR) +
                                         "/resources/catalogue/pictures/news-1.jpg");
    ASSERT_TRUE(jpeg);
    storeMedia(id, element.thumbnail_url, *jpeg, true);
    *a = Answer{};
    // collectPicture holds this same Answer, so it was cleared in place instead of replaced. The
    // stored JPEG is valid, so the answer comes during the call.
    event_requests::getThumbnail(element, "55", collectPicture);
    ASSERT_TRUE(a->called);
    ASSERT_TRUE(a->picture) << "JPEG bytes give a picture";
    EXPECT_EQ(a->picture->width(), 640);
    EXPECT_EQ(a->picture->height(), 360);

    // Bytes that are no picture: no picture and no error.
    storeMedia(id, element.thumbnail_url, std::string("not a picture"), true);
    *a = Answer{};
    event_requests::getThumbnail(element, "55", collectPicture);
    ASSERT_TRUE(a->called);
    EXPECT_FALSE(a->error);
    // Undecodable bytes still count as a successful read; only the picture is missing.
    EXPECT_FALSE(a->picture);

    element.thumbnail_url = "";
    *a = Answer{};
    // An empty thumbnail address fails even though a valid entry is stored.
    event_requests::getThumbnail(element, "55", collectPicture);
    ASSERT_TRUE(a->called);
    EXPECT_EQ(a->error, kError);
}

} // namespace
} // namespace sync_test
