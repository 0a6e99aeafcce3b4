/*
 * One pixel budget shared by every registered page: pages report cost changes here, and trim
 * evicts tiles across all pages, farthest first, until the total fits the limit.
 */
#include "viewers/reader/ReaderTileCache.h"

#include "viewers/reader/ReaderContentPage.h"

#include <algorithm>

ReaderTileCache& ReaderTileCache::shared() {
    static ReaderTileCache cache;
    return cache;
}

void ReaderTileCache::setTotalCostLimit(std::int64_t pixels) {
    // A negative limit becomes 0, so trim then evicts every tile a page offers.
    limit_ = std::max<std::int64_t>(0, pixels);
    trim();
}

void ReaderTileCache::addPage(ReaderContentPage* page) {
    // Adding a page twice keeps one entry.
    if (std::find(pages_.begin(), pages_.end(), page) == pages_.end()) pages_.push_back(page);
}

void ReaderTileCache::removePage(ReaderContentPage* page) {
    pages_.erase(std::remove(pages_.begin(), pages_.end(), page), pages_.end());
}

void ReaderTileCache::costChanged(std::int64_t delta) {
    total_ += delta;
    peak_ = std::max(peak_, total_);
}

void ReaderTileCache::trim() {
    while (total_ > limit_) {
        ReaderContentPage* victim = nullptr;
        double farthest = -1;
        // Each pass rescans every page; strict > gives ties to the earliest registered page.
        for (ReaderContentPage* page : pages_) {
            const double distance = page->farthestTileDistance();
            if (distance > farthest) {
                farthest = distance;
                victim = page;
            }
        }
        // Only tiles on screen are left (distance 0 at the shown scale is never offered).
        if (!victim || farthest < 0) return;
        // One tile per pass; the loop ends only once total_ falls to the limit through
        // costChanged, or no page offers a tile.
        victim->evictFarthestTile();
    }
}
