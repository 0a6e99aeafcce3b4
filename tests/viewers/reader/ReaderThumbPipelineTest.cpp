/*
 * Tests the reader's thumbnail pipeline from request to screen. A request names a thumbnail by
 * page, size and document GUID. The cache answers from memory at once, or stores a placeholder and
 * queues a fetch on the load queue. The fetch reads the PNG from the GUID folder or queues a
 * render on the work queue. The result reaches the view's display on the main loop. The fixture
 * gives each test its own queue and cache over a three-page PDF. Tests suspend the load queue to
 * hold a fetch before it runs, then drain the queues and run the main loop.
 */
#include "platform/pdf/PdfTestFiles.h"
#include "platform/pdf/PngCodec.h"
#include "support/TestSupport.h"
#include "viewers/reader/ReaderDocument.h"
#include "viewers/reader/ReaderThumbCache.h"
#include "viewers/reader/ReaderThumbFetch.h"
#include "viewers/reader/ReaderThumbQueue.h"
#include "viewers/reader/ReaderThumbRender.h"
#include "viewers/reader/ReaderThumbRequest.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using platform::pdf::Size;

// Keeps every image handed to it, in order, so tests can count deliveries and compare bitmaps.
class Display : public ReaderThumbDisplay {
public:
    void showImage(const ReaderThumbImagePtr& image) override { shown.push_back(image); }
    std::vector<ReaderThumbImagePtr> shown;
};

class ThumbPipeline : public ::testing::Test {
protected:
    ThumbPipeline() {
        pdf_ = platform_.root() / "doc.pdf";
        pdf_test::writeFile(pdf_, pdf_test::pages(3)); // 200 × 100, black over the left half
    }
    // Both queues are resumed first, since a test may end with one suspended and the drain waits
    // for their operations to finish.
    ~ThumbPipeline() override {
        queue_->loadQueue().setSuspended(false);
        queue_->workQueue().setSuspended(false);
        drainQueues();
    }

    platform::ManualMainLoop& loop() { return *platform_.get().manualLoop(); }
    // Waits for the queues, not the main loop: a fetch queues its render before it ends.
    void drainQueues() {
        queue_->loadQueue().waitUntilAllOperationsAreFinished();
        queue_->workQueue().waitUntilAllOperationsAreFinished();
    }
    // Queues first, then the main loop, because finished work only reaches a display through the
    // main loop.
    void drain() {
        drainQueues();
        loop().runPending();
    }
    // Defaults to a 144 × 144 target at scale 2 with no password, under the fixture's GUID unless
    // another is given.
    std::shared_ptr<ReaderThumbRequest> request(const std::shared_ptr<ReaderThumbTarget>& view,
                                                std::int64_t page, Size size = {144, 144},
                                                const std::string& guid = "") {
        return ReaderThumbRequest::newForView(view, pdf_, "", guid.empty() ? guid_ : guid, page,
                                              size, 2.0);
    }
    // The disk copy of a request lives in its GUID's folder, named by the thumbnail name plus
    // ".png".
    std::filesystem::path fileOf(const ReaderThumbRequest& r) const {
        return ReaderThumbCache::thumbCachePathForGUID(r.guid()) / (r.thumbName() + ".png");
    }
    // An entry that exists but holds a null image is the placeholder that marks work under way.
    bool isPlaceholder(const std::string& key) {
        auto entry = cache_->entryForKey(key);
        return entry && !*entry;
    }

    testing_support::TestPlatform platform_;
    // A private queue and cache keep each test's work and memory apart from the others.
    std::shared_ptr<ReaderThumbQueue> queue_ = std::make_shared<ReaderThumbQueue>();
    std::shared_ptr<ReaderThumbCache> cache_ =
        ReaderThumbCache::make(queue_, platform_.get().mainLoop);
    std::string guid_ = ReaderDocument::GUID();
    std::filesystem::path pdf_;
};

// Sizes are cut to whole points and padded to four digits (144.9 and 144.2 both give 0144), and
// the page to seven. The cache key appends "+" and the GUID. The tag comes from the cache key
// through tagForKey, and the view takes the tag of its latest request, so another page gives
// another tag.
TEST_F(ThumbPipeline, RequestNamesTheThumbnailAndTagsItsView) {
    Display display;
    auto view = ReaderThumbTarget::create(&display);
    auto r = ReaderThumbRequest::newForView(view, pdf_, "pw", guid_, 7, {144.9, 144.2}, 3.0);
    EXPECT_EQ(r->thumbName(), "0000007-0144x0144");
    EXPECT_EQ(r->cacheKey(), "0000007-0144x0144+" + guid_);
    EXPECT_NE(r->targetTag(), 0u);
    EXPECT_EQ(view->targetTag(), r->targetTag());
    EXPECT_EQ(r->targetTag(), ReaderThumbRequest::tagForKey(r->cacheKey()));
    EXPECT_EQ(r->scale(), 3.0);
    EXPECT_EQ(r->thumbView(), view);
    // Without a scale argument the request still names itself from page and size alone: 12 and 33
    // × 42 give "0000012-0033x0042".
    EXPECT_EQ(ReaderThumbRequest::newForView(view, pdf_, "", guid_, 12, {33, 42})->thumbName(),
              "0000012-0033x0042");
    EXPECT_NE(request(view, 2)->targetTag(), r->targetTag());
}

// Each expected side is rounded down to an even number: 100 × 100 into 33 × 42 gives 33, which
// becomes 32. 200 × 100 into 144 gives 144 × 72. A zero side gives 0 × 0. In the sliver case the
// height stops at 84 and the width, 10 × 84 / 100000, rounds to 0.
TEST_F(ThumbPipeline, ThumbnailSizeFitsThePageAndKeepsSidesEven) {
    struct Case {
        Size page, target, expected;
    } cases[] = {
        {{595, 842}, {144, 144}, {100, 144}}, // a 90° page of 842 × 595, as the page turned
        {{200, 100}, {144, 144}, {144, 72}},
        {{100, 100}, {33, 42}, {32, 32}},
        {{100, 200}, {33, 42}, {32, 66}},
        {{595, 842}, {48, 63}, {48, 66}},
        {{0, 842}, {48, 63}, {0, 0}},
        // A sliver of a page: no side beyond twice the target's longer side.
        {{10, 100000}, {33, 42}, {0, 84}},
        {{14400, 14400}, {144, 144}, {144, 144}},
    };
    // The page and the target are printed with any mismatch, so a failing row can be found.
    for (const auto& c : cases)
        EXPECT_EQ(ReaderThumbRender::thumbnailSize(c.page, c.target), c.expected)
            << c.page.width << "x" << c.page.height << " in " << c.target.width << "x"
            << c.target.height;
}

// With the load queue held, the request returns nothing and leaves only a placeholder at its fixed
// cost. The view carries the queued fetch at Normal priority when the second argument is true.
TEST_F(ThumbPipeline, RendersOnceThenAnswersFromMemoryThenFromDisk) {
    Display display;
    auto view = ReaderThumbTarget::create(&display);
    auto r = request(view, 1);
    queue_->loadQueue().setSuspended(true);
    EXPECT_FALSE(cache_->thumbRequest(r, true));
    EXPECT_TRUE(isPlaceholder(r->cacheKey()));
    EXPECT_EQ(cache_->totalCost(), ReaderThumbCache::kPlaceholderCost);
    ASSERT_TRUE(std::dynamic_pointer_cast<ReaderThumbFetch>(view->operation()));
    EXPECT_EQ(view->operation()->queuePriority(), Operation::QueuePriority::Normal);
    EXPECT_EQ(view->operation()->threadPriority(), 0.55);
    queue_->loadQueue().setSuspended(false);
    drain();

    ASSERT_EQ(display.shown.size(), 1u);
    const auto image = display.shown[0];
    // Black fills the left half of the page, so a pixel near the left edge is black and one near
    // the right is white.
    EXPECT_EQ(image->bitmap.width(), 288); // 144 × 72 points at scale 2
    EXPECT_EQ(image->bitmap.height(), 144);
    EXPECT_EQ(image->width(), 144);
    EXPECT_EQ(image->bitmap.pixel(10, 72), (platform::Image::Pixel{0, 0, 0, 255}));
    EXPECT_EQ(image->bitmap.pixel(280, 72), (platform::Image::Pixel{255, 255, 255, 255}));
    EXPECT_EQ(cache_->entryForKey(r->cacheKey()), std::optional<ReaderThumbImagePtr>(image));
    // The cost counts points, not pixels: 144 × 72 × 4 = 41472, and the placeholder's cost is
    // gone.
    EXPECT_EQ(cache_->totalCost(), 144u * 72u * 4u);
    // A finished fetch is taken off its view.
    EXPECT_FALSE(view->operation());
    EXPECT_TRUE(std::filesystem::is_regular_file(fileOf(*r)));

    // In memory: answered at once, nothing queued.
    Display other;
    auto otherView = ReaderThumbTarget::create(&other);
    EXPECT_EQ(cache_->thumbRequest(request(otherView, 1), false), image);
    EXPECT_EQ(queue_->loadQueue().operationCount(), 0u);
    EXPECT_FALSE(otherView->operation());

    // A fresh memory finds the file; the PDF is gone, so the image can only come from disk.
    std::filesystem::remove(pdf_);
    // A new cache starts with empty memory, and a request with false as its second argument is
    // queued at Low priority.
    auto fresh = ReaderThumbCache::make(queue_, platform_.get().mainLoop);
    Display third;
    auto thirdView = ReaderThumbTarget::create(&third);
    EXPECT_FALSE(fresh->thumbRequest(request(thirdView, 1), false));
    EXPECT_EQ(thirdView->operation()->queuePriority(), Operation::QueuePriority::Low);
    drain();
    ASSERT_EQ(third.shown.size(), 1u);
    EXPECT_EQ(third.shown[0]->bitmap, image->bitmap);
    // The scale read back with the file matches the request's 2.0.
    EXPECT_EQ(third.shown[0]->scale, 2.0);
}

// The 842 × 595 page turned by 90° is shown as 595 × 842. It fits into 144 as 100 × 144 points,
// which is 200 × 288 pixels at scale 2.
TEST_F(ThumbPipeline, RotatedPageIsDrawnAsShown) {
    pdf_test::writeFile(pdf_,
                        pdf_test::makeDocument({{.width = 842, .height = 595, .rotate = 90}}));
    Display display;
    auto view = ReaderThumbTarget::create(&display);
    cache_->thumbRequest(request(view, 1), true);
    drain();
    ASSERT_EQ(display.shown.size(), 1u);
    EXPECT_EQ(display.shown[0]->bitmap.width(), 200);
    EXPECT_EQ(display.shown[0]->bitmap.height(), 288);
}

// While the first request's placeholder stands, the second queues nothing and gets no operation on
// its view.
TEST_F(ThumbPipeline, ASecondRequestUnderWayStartsNothing) {
    Display first, second;
    auto view1 = ReaderThumbTarget::create(&first);
    auto view2 = ReaderThumbTarget::create(&second);
    queue_->loadQueue().setSuspended(true);
    EXPECT_FALSE(cache_->thumbRequest(request(view1, 2), true));
    EXPECT_FALSE(cache_->thumbRequest(request(view2, 2), true));
    EXPECT_EQ(queue_->loadQueue().operationCount(), 1u);
    EXPECT_FALSE(view2->operation());
    queue_->loadQueue().setSuspended(false);
    drain();
    EXPECT_EQ(first.shown.size(), 1u);
    EXPECT_TRUE(second.shown.empty()); // only the view of the request that started the work
}

// The image of page 1 is delivered after the view has moved on to page 2. The changed tag keeps it
// off the display, but memory and disk still keep it.
TEST_F(ThumbPipeline, AnImageForAReusedViewIsKeptButNotShown) {
    Display display;
    auto view = ReaderThumbTarget::create(&display);
    auto page1 = request(view, 1);
    cache_->thumbRequest(page1, true);
    drainQueues(); // delivered to the main queue, not yet shown

    queue_->loadQueue().setSuspended(true);
    auto page2 = request(view, 2); // the view now waits for page 2
    cache_->thumbRequest(page2, true);
    // Page 1's delivery runs here, while the page 2 fetch is still held on the suspended queue.
    loop().runPending();
    EXPECT_TRUE(display.shown.empty());
    ASSERT_TRUE(cache_->entryForKey(page1->cacheKey()));
    EXPECT_TRUE(*cache_->entryForKey(page1->cacheKey()));
    EXPECT_TRUE(std::filesystem::exists(fileOf(*page1)));

    queue_->loadQueue().setSuspended(false);
    drain();
    ASSERT_EQ(display.shown.size(), 1u);
    EXPECT_EQ(cache_->entryForKey(page2->cacheKey()),
              std::optional<ReaderThumbImagePtr>(display.shown[0]));
}

// reuse clears the tag, cancels the fetch, unhooks the request from the view and drops the
// placeholder. Without that last step the next request would find the placeholder and start
// nothing.
TEST_F(ThumbPipeline, CancellingRemovesThePlaceholderSoTheNextRequestStartsAgain) {
    Display display;
    auto view = ReaderThumbTarget::create(&display);
    auto r = request(view, 3);
    queue_->loadQueue().setSuspended(true);
    cache_->thumbRequest(r, true);
    auto fetch = view->operation();
    view->reuse();
    EXPECT_EQ(view->targetTag(), 0u);
    EXPECT_TRUE(fetch->isCancelled());
    EXPECT_FALSE(view->operation());
    EXPECT_FALSE(r->thumbView());
    EXPECT_FALSE(cache_->entryForKey(r->cacheKey()));

    auto again = request(view, 3);
    EXPECT_FALSE(cache_->thumbRequest(again, true));
    EXPECT_TRUE(isPlaceholder(again->cacheKey()));
    // The new request queues its own fetch, and only that one draws: one image is shown.
    EXPECT_NE(view->operation(), fetch);
    queue_->loadQueue().setSuspended(false);
    drain();
    EXPECT_EQ(display.shown.size(), 1u);
    EXPECT_FALSE(fetch->isExecuting());
}

// Cancelling one GUID drops that GUID's placeholders and queued fetches and leaves both queues
// running, so the other document's request still draws.
TEST_F(ThumbPipeline, CancellingADocumentLeavesOtherDocumentsAlone) {
    const std::string other = ReaderDocument::GUID();
    Display a1, a2, b;
    auto va1 = ReaderThumbTarget::create(&a1);
    auto va2 = ReaderThumbTarget::create(&a2);
    auto vb = ReaderThumbTarget::create(&b);
    queue_->loadQueue().setSuspended(true);
    auto ra1 = request(va1, 1), ra2 = request(va2, 2), rb = request(vb, 1, {144, 144}, other);
    for (const auto& r : {ra1, ra2, rb})
        cache_->thumbRequest(r, false);
    // Still suspended, so that no request of the document can have started (and finished)
    // before the cancel; the cancel leaves both queues running.
    queue_->cancelOperationsWithGUID(guid_);
    EXPECT_FALSE(cache_->entryForKey(ra1->cacheKey()));
    EXPECT_FALSE(cache_->entryForKey(ra2->cacheKey()));
    EXPECT_FALSE(queue_->loadQueue().isSuspended());
    EXPECT_FALSE(queue_->workQueue().isSuspended());
    drain();
    EXPECT_TRUE(a1.shown.empty());
    EXPECT_TRUE(a2.shown.empty());
    EXPECT_EQ(b.shown.size(), 1u);
}

// Page 9 lies past the three pages, page 0 is no page, 1 × 1 leaves nothing once made even, and
// text.pdf is not a PDF. Each must leave no cache entry, no file and no display call, and must
// take the fetch off the view.
TEST_F(ThumbPipeline, FailuresRemoveThePlaceholderAndShowNothing) {
    pdf_test::writeFile(platform_.root() / "text.pdf", "not a pdf");
    Display display;
    auto view = ReaderThumbTarget::create(&display);
    auto noPage = request(view, 9);
    auto zero = request(view, 0);
    auto tiny = request(view, 1, {1, 1}); // nothing left once made even
    auto notPdf = ReaderThumbRequest::newForView(view, platform_.root() / "text.pdf", "", guid_, 1,
                                                 {144, 144}, 2.0);
    for (const auto& r : {noPage, zero, tiny, notPdf})
        cache_->thumbRequest(r, true);
    drain();
    for (const auto& r : {noPage, zero, tiny, notPdf}) {
        EXPECT_FALSE(cache_->entryForKey(r->cacheKey())) << r->thumbName();
        EXPECT_FALSE(std::filesystem::exists(fileOf(*r)));
    }
    EXPECT_TRUE(display.shown.empty());
    EXPECT_FALSE(view->operation());
}

// A file at the thumbnail's path that does not decode is drawn again, and the file is rewritten as
// a PNG equal to what was shown.
TEST_F(ThumbPipeline, ADamagedFileIsDrawnAgain) {
    Display display;
    auto view = ReaderThumbTarget::create(&display);
    auto r = request(view, 2);
    const auto file = fileOf(*r);
    std::filesystem::create_directories(file.parent_path());
    pdf_test::writeFile(file, "\x89PNG broken");
    cache_->thumbRequest(r, true);
    drain();
    ASSERT_EQ(display.shown.size(), 1u);
    auto onDisk = platform::pdf::PngCodec::decode(*platform::readFile(file));
    ASSERT_TRUE(onDisk.ok());
    EXPECT_EQ(*onDisk, display.shown[0]->bitmap);
}

TEST_F(ThumbPipeline, ABadGuidNamesNoFolder) {
    // A GUID with path parts gives an empty folder path, so the thumbnail is drawn but nothing is
    // written outside the caches folder.
    EXPECT_TRUE(ReaderThumbCache::thumbCachePathForGUID("../../x").empty());
    Display display;
    auto view = ReaderThumbTarget::create(&display);
    cache_->thumbRequest(
        ReaderThumbRequest::newForView(view, pdf_, "", "../escape", 1, {50, 50}, 1.0), true);
    drain();
    EXPECT_EQ(display.shown.size(), 1u); // drawn, only not kept on disk
    EXPECT_FALSE(std::filesystem::exists(platform_.root() / "escape"));
}

// The view is detached after the work is done but before the main loop delivers it, then its
// display is destroyed.
TEST_F(ThumbPipeline, DetachedViewsAreNeverCalled) {
    auto display = std::make_unique<Display>();
    auto view = ReaderThumbTarget::create(display.get());
    cache_->thumbRequest(request(view, 1), true);
    drainQueues();
    view->detach();
    display.reset(); // the view is gone; ASan would catch a call
    loop().runPending();
    EXPECT_FALSE(view->isAttached());
}

// Operations that are not thumbnail work are dropped by both queues, and the shared instance is
// one object.
TEST_F(ThumbPipeline, QueueTakesOnlyThumbnailWork) {
    struct Other : Operation {
        void main() override {}
    };
    queue_->addLoadOperation(std::make_shared<Other>());
    queue_->addWorkOperation(std::make_shared<Other>());
    EXPECT_EQ(queue_->loadQueue().operationCount(), 0u);
    EXPECT_EQ(queue_->workQueue().operationCount(), 0u);
    EXPECT_EQ(queue_->loadQueue().name(), "ReaderThumbLoadQueue");
    EXPECT_EQ(queue_->workQueue().name(), "ReaderThumbWorkQueue");
    EXPECT_EQ(ReaderThumbQueue::sharedInstance(), ReaderThumbQueue::sharedInstance());
}

// A 512 × 512 image costs 512 × 512 × 4 bytes, so four of them pass the limit. The first key added
// is evicted and the last is kept. removeNullForKey removes only placeholders.
TEST_F(ThumbPipeline, MemoryIsBoundedByCost) {
    const auto big =
        std::make_shared<ReaderThumbImage>(ReaderThumbImage{platform::Image(512, 512), 1.0});
    for (int i = 0; i < 4; ++i)
        cache_->setObject(big, "k" + std::to_string(i)); // 1 MiB each
    EXPECT_LE(cache_->totalCost(), ReaderThumbCache::kCostLimit);
    EXPECT_FALSE(cache_->entryForKey("k0"));
    EXPECT_TRUE(cache_->entryForKey("k3"));
    cache_->removeNullForKey("k3"); // an image, not the placeholder: stays
    EXPECT_TRUE(cache_->entryForKey("k3"));
    cache_->removeObjectForKey("k3");
    EXPECT_FALSE(cache_->entryForKey("k3"));
    cache_->removeAllObjects();
    EXPECT_EQ(cache_->totalCost(), 0u);
}

// Sets both access and modification times to the given time, in whole seconds.
void setModified(const std::filesystem::path& p, platform::TimePoint t) {
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
    const timespec times[2] = {{static_cast<time_t>(s), 0}, {static_cast<time_t>(s), 0}};
    ::utimensat(AT_FDCWD, p.c_str(), times, 0);
}

// Reads the modification time in whole seconds. If stat fails, the zeroed struct gives the epoch.
platform::TimePoint modified(const std::filesystem::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return platform::TimePoint(std::chrono::seconds(st.st_mtim.tv_sec));
}

// Touch stamps a GUID folder with the platform clock, not the wall clock. Purging removes entries
// with GUID-long names, whether folders or files, when they are older than the limit, and leaves
// short names alone however old. The old folder is 48 hours old against a 24-hour limit.
TEST_F(ThumbPipeline, TouchAndPurgeWorkOnFolderDates) {
    using namespace std::chrono_literals;
    const std::string oldGuid = ReaderDocument::GUID(), newGuid = ReaderDocument::GUID();
    ReaderThumbCache::createThumbCacheWithGUID(oldGuid);
    ReaderThumbCache::createThumbCacheWithGUID(newGuid);
    const auto caches = ReaderThumbCache::appCachesPath();
    std::filesystem::create_directory(caches / "short-name");
    pdf_test::writeFile(caches / std::string(36, 'f'), "a file with a GUID-long name");

    const auto start = platform_.clock().now();
    platform_.clock().set(start - 48h);
    ReaderThumbCache::touchThumbCacheWithGUID(oldGuid);
    // Touching a GUID whose folder was never created makes no folder.
    ReaderThumbCache::touchThumbCacheWithGUID(ReaderDocument::GUID()); // no folder: ignored
    platform_.clock().set(start);
    ReaderThumbCache::touchThumbCacheWithGUID(newGuid);
    EXPECT_EQ(modified(ReaderThumbCache::thumbCachePathForGUID(newGuid)),
              std::chrono::floor<std::chrono::seconds>(start));
    setModified(caches / "short-name", start - 1000h);
    setModified(caches / std::string(36, 'f'), start - 1000h);

    ReaderThumbCache::purgeThumbCachesOlderThan(24h);
    // Purging and removal run on the background queue, so the test waits for it to go idle before
    // checking.
    std::dynamic_pointer_cast<platform::ThreadPoolQueue>(platform_.get().background)->waitIdle();
    EXPECT_FALSE(std::filesystem::exists(ReaderThumbCache::thumbCachePathForGUID(oldGuid)));
    EXPECT_TRUE(std::filesystem::exists(ReaderThumbCache::thumbCachePathForGUID(newGuid)));
    EXPECT_TRUE(std::filesystem::exists(caches / "short-name"));
    EXPECT_FALSE(std::filesystem::exists(caches / std::string(36, 'f')));

    ReaderThumbCache::removeThumbCacheWithGUID(newGuid);
    std::dynamic_pointer_cast<platform::ThreadPoolQueue>(platform_.get().background)->waitIdle();
    EXPECT_FALSE(std::filesystem::exists(ReaderThumbCache::thumbCachePathForGUID(newGuid)));
}

} // namespace
