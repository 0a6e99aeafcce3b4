/*
 * Implements the in-memory thumbnail cache and the per-document thumbnail folders. thumbRequest
 * checks memory under the lock. On a miss it stores a placeholder and queues a ReaderThumbFetch,
 * so later requests for that key find the placeholder and start no more work. Fetched or rendered
 * images come back through setObject, and a cancel drops the placeholder through removeNullForKey.
 * Folder paths exist only for valid GUIDs; removal and purging run on the platform's background
 * queue.
 */
#include "viewers/reader/ReaderThumbCache.h"

#include "platform/Platform.h"
#include "viewers/reader/ReaderDocument.h"
#include "viewers/reader/ReaderThumbFetch.h"
#include "viewers/reader/ReaderThumbQueue.h"
#include "viewers/reader/ReaderThumbRequest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>

namespace {

timespec toTimespec(platform::TimePoint t) {
    using namespace std::chrono;
    const auto ns = duration_cast<nanoseconds>(t.time_since_epoch()).count();
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(ns / 1000000000);
    ts.tv_nsec = static_cast<long>(ns % 1000000000);
    // Before the epoch, % gives negative nanoseconds, so a second is borrowed: -1.5 s becomes
    // tv_sec -2, tv_nsec 500000000.
    if (ts.tv_nsec < 0) {
        ts.tv_nsec += 1000000000;
        ts.tv_sec -= 1;
    }
    return ts;
}

} // namespace

std::shared_ptr<ReaderThumbCache> ReaderThumbCache::sharedInstance() {
    // Kept for the process: queued work may run while static objects are destroyed.
    static auto* instance = new std::shared_ptr<ReaderThumbCache>([] {
        auto cache = make(ReaderThumbQueue::sharedInstance(), platform::current().mainLoop);
        // Only the shared instance follows the platform's main loop; caches built through make
        // keep the loop they were given.
        cache->followsPlatform_ = true;
        return cache;
    }());
    return *instance;
}

std::shared_ptr<platform::MainLoop> ReaderThumbCache::mainLoop() {
    std::lock_guard lock(lock_);
    return mainLoop_;
}

std::shared_ptr<ReaderThumbCache>
ReaderThumbCache::make(std::shared_ptr<ReaderThumbQueue> queue,
                       std::shared_ptr<platform::MainLoop> mainLoop) {
    return std::make_shared<ReaderThumbCache>(std::move(queue), std::move(mainLoop));
}

ReaderThumbCache::ReaderThumbCache(std::shared_ptr<ReaderThumbQueue> queue,
                                   std::shared_ptr<platform::MainLoop> mainLoop)
    : queue_(std::move(queue)), mainLoop_(std::move(mainLoop)) {}

ReaderThumbImagePtr
ReaderThumbCache::thumbRequest(const std::shared_ptr<ReaderThumbRequest>& request, bool priority) {
    // The main loop is refreshed on every request, null ones included, before anything else is
    // done.
    if (followsPlatform_) {
        std::lock_guard lock(lock_);
        mainLoop_ = platform::current().mainLoop;
    }
    if (!request) return nullptr;
    std::lock_guard lock(lock_);
    // A hit returns what is stored, which is null for a placeholder, so a second request for a
    // pending key queues nothing.
    if (auto found = thumbCache_.objectForKey(request->cacheKey())) return *found;

    // The placeholder goes in under the same lock as the lookup and before the fetch is queued, so
    // two requests cannot both miss.
    thumbCache_.setObject(request->cacheKey(), nullptr, kPlaceholderCost);
    // The fetch holds the cache weakly, so queued work does not keep the cache alive.
    auto fetch = std::make_shared<ReaderThumbFetch>(request, weak_from_this());
    // A render that the fetch queues later takes this queue priority and a thread priority 0.1
    // lower.
    fetch->setQueuePriority(priority ? Operation::QueuePriority::Normal
                                     : Operation::QueuePriority::Low);
    fetch->setThreadPriority(priority ? 0.55 : 0.35);
    // The view records the fetch so that the fetch, or a render that replaces it, can later
    // release the view through replaceOperation.
    if (auto view = request->thumbView()) view->setOperation(fetch);
    queue_->addLoadOperation(fetch);
    return nullptr;
}

void ReaderThumbCache::setObject(const ReaderThumbImagePtr& image, const std::string& key) {
    if (!image) return;
    std::lock_guard lock(lock_);
    // Cost is four bytes per point: an image of 100 by 150 points costs 60000. A cost that is not
    // positive is stored as 0.
    const double cost = image->width() * image->height() * 4;
    thumbCache_.setObject(key, image, cost > 0 ? static_cast<std::size_t>(cost) : 0);
}

void ReaderThumbCache::removeObjectForKey(const std::string& key) {
    std::lock_guard lock(lock_);
    thumbCache_.removeObjectForKey(key);
}

void ReaderThumbCache::removeNullForKey(const std::string& key) {
    std::lock_guard lock(lock_);
    auto found = thumbCache_.objectForKey(key);
    // Only the placeholder is removed, so a cancel that arrives after the image was stored leaves
    // the image in place.
    if (found && !*found) thumbCache_.removeObjectForKey(key);
}

void ReaderThumbCache::removeAllObjects() {
    std::lock_guard lock(lock_);
    thumbCache_.removeAllObjects();
}

std::optional<ReaderThumbImagePtr> ReaderThumbCache::entryForKey(const std::string& key) {
    std::lock_guard lock(lock_);
    return thumbCache_.objectForKey(key);
}

std::filesystem::path ReaderThumbCache::appCachesPath() {
    return platform::current().paths->caches();
}

std::filesystem::path ReaderThumbCache::thumbCachePathForGUID(const std::string& guid) {
    if (!ReaderDocument::isValidGUID(guid)) return {};
    return appCachesPath() / guid;
}

void ReaderThumbCache::createThumbCacheWithGUID(const std::string& guid) {
    const auto folder = thumbCachePathForGUID(guid);
    if (folder.empty()) return;
    std::error_code ignored;
    // An existing folder, or a failure to create one, is ignored.
    std::filesystem::create_directory(folder, ignored);
}

void ReaderThumbCache::removeThumbCacheWithGUID(const std::string& guid) {
    const auto folder = thumbCachePathForGUID(guid);
    if (folder.empty()) return;
    platform::current().background->post([folder] {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    });
}

void ReaderThumbCache::touchThumbCacheWithGUID(const std::string& guid) {
    const auto folder = thumbCachePathForGUID(guid);
    if (folder.empty()) return;
    // Access and modification times are both set to the installed clock's now, which
    // purgeThumbCachesOlderThan later compares against.
    const timespec now = toTimespec(platform::current().clock->now());
    const timespec times[2] = {now, now};
    ::utimensat(AT_FDCWD, folder.c_str(), times, 0); // a missing folder is left missing
}

void ReaderThumbCache::purgeThumbCachesOlderThan(std::chrono::seconds interval) {
    const auto caches = appCachesPath();
    auto clock = platform::current().clock;
    platform::current().background->post([caches, clock, interval] {
        const auto now = clock->now();
        std::error_code ec;
        std::filesystem::directory_iterator it(caches, ec);
        if (ec) return;
        for (const auto& entry : it) {
            const auto path = entry.path();
            // Only names of 36 characters are considered, so other entries in the caches folder
            // are left alone.
            if (path.filename().string().size() != 36) continue;
            struct stat st {};
            // lstat reads a symbolic link's own time, not its target's.
            if (::lstat(path.c_str(), &st) != 0) continue;
            const auto modified =
                platform::TimePoint(std::chrono::duration_cast<platform::TimePoint::duration>(
                    std::chrono::seconds(st.st_mtim.tv_sec) +
                    std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
            // With an interval of seven days, a folder last modified eight days ago is removed.
            if (now - modified > interval) {
                std::error_code ignored;
                std::filesystem::remove_all(path, ignored);
            }
        }
    });
}
