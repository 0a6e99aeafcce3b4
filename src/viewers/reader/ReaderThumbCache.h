#pragma once

#include "platform/Dispatch.h"
#include "viewers/reader/CostCache.h"
#include "viewers/reader/ReaderThumbImage.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class ReaderThumbQueue;
class ReaderThumbRequest;

// The page thumbnails in memory ("ReaderThumbCache", cost limit 2 MiB, each image costing four
// bytes per point) and on disk (one folder per document GUID in the caches folder, one PNG file
// per thumbnail). A key maps to an image, or to the placeholder (null) while its fetch or render
// is under way. Compound steps run under one re-entrant lock, so two requests for one key
// cannot both start work.
class ReaderThumbCache : public std::enable_shared_from_this<ReaderThumbCache> {
public:
    static constexpr std::size_t kCostLimit = 2 * 1024 * 1024;
    static constexpr std::size_t kPlaceholderCost = 2;

    // The process's cache, on the shared ReaderThumbQueue and the installed main loop.
    static std::shared_ptr<ReaderThumbCache> sharedInstance();
    // Tests make their own, on queues and a main loop of their own.
    static std::shared_ptr<ReaderThumbCache> make(std::shared_ptr<ReaderThumbQueue> queue,
                                                  std::shared_ptr<platform::MainLoop> mainLoop);

    // The image when memory holds it. Otherwise null: the thumbnail is on its way and will be
    // delivered to the request's view (a fetch is queued unless one already is).
    ReaderThumbImagePtr thumbRequest(const std::shared_ptr<ReaderThumbRequest>& request,
                                     bool priority);

    void setObject(const ReaderThumbImagePtr& image, const std::string& key);
    void removeObjectForKey(const std::string& key);
    // Removes the entry only when it is the placeholder.
    void removeNullForKey(const std::string& key);
    void removeAllObjects();
    // What memory holds: nullopt for nothing, null for the placeholder, else the image.
    std::optional<ReaderThumbImagePtr> entryForKey(const std::string& key);
    std::size_t totalCost() const { return thumbCache_.totalCost(); }

    static std::filesystem::path appCachesPath();
    // The folder of a document's thumbnails; empty for a text that is no GUID, so that no path
    // outside the caches folder can ever be named.
    static std::filesystem::path thumbCachePathForGUID(const std::string& guid);
    static void createThumbCacheWithGUID(const std::string& guid);
    // On the background queue.
    static void removeThumbCacheWithGUID(const std::string& guid);
    // Sets the folder's modification date to now (the installed clock).
    static void touchThumbCacheWithGUID(const std::string& guid);
    // On the background queue: removes every entry of the caches folder whose name is 36
    // characters long and that was modified more than `interval` before now.
    static void purgeThumbCachesOlderThan(std::chrono::seconds interval);

    ReaderThumbQueue& queue() { return *queue_; }
    // Where images are delivered: the main loop given, or for the shared cache the main loop of
    // the platform that made the latest request (the app has one; each test its own).
    std::shared_ptr<platform::MainLoop> mainLoop();

    ReaderThumbCache(std::shared_ptr<ReaderThumbQueue> queue,
                     std::shared_ptr<platform::MainLoop> mainLoop);

private:
    std::shared_ptr<ReaderThumbQueue> queue_;
    std::shared_ptr<platform::MainLoop> mainLoop_;
    bool followsPlatform_ = false;
    std::recursive_mutex lock_;
    CostCache<std::string, ReaderThumbImagePtr> thumbCache_{"ReaderThumbCache", kCostLimit};
};
