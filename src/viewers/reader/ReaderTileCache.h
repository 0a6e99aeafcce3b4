#pragma once

#include <cstdint>
#include <vector>

class ReaderContentPage;

// The budget of every page tile the reader holds, in pixels. A page that stores a tile reports
// it here; while the total is above the limit, the tile farthest from what is on screen goes,
// whichever page holds it. Tiles on screen at the scale shown are never evicted, so the total
// passes the limit by at most one screenful. Main thread only.
class ReaderTileCache {
public:
    // 16 M pixels (64 MiB): several screens of a large display at device resolution.
    static constexpr std::int64_t kDefaultCostLimit = 16LL * 1024 * 1024;

    static ReaderTileCache& shared();

    std::int64_t totalCostLimit() const { return limit_; }
    void setTotalCostLimit(std::int64_t pixels);
    std::int64_t totalCost() const { return total_; }
    // The highest total seen since the last reset (benchmarks and tests).
    std::int64_t peakCost() const { return peak_; }
    void resetPeak() { peak_ = total_; }

    void addPage(ReaderContentPage* page);
    // Forgets the page; the page has released its tiles (and their cost) before.
    void removePage(ReaderContentPage* page);
    void costChanged(std::int64_t delta);
    // Evicts farthest tiles until the total is within the limit or only tiles on screen remain.
    void trim();

private:
    std::vector<ReaderContentPage*> pages_;
    std::int64_t limit_ = kDefaultCostLimit;
    std::int64_t total_ = 0;
    std::int64_t peak_ = 0;
};
