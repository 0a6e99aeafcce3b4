#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ui {

// Map tiles kept on disk between starts, as the tile servers' usage policies ask: one file per
// tile under <caches>/map-tiles/<z>/<x>/<y>.png, written atomically. When the folder grows past
// its cap, the tiles used longest ago go first. A tile older than the maximum age is still shown
// but fetched again.
class MapTileCache {
public:
    static constexpr std::int64_t kDefaultCapBytes = 40 * 1024 * 1024;
    static constexpr int kMaxAgeDays = 7;

    explicit MapTileCache(std::filesystem::path folder, std::int64_t capBytes = kDefaultCapBytes);

    // The folder the app uses: map-tiles under the caches folder.
    static std::filesystem::path defaultFolder();

    struct Tile {
        std::vector<std::uint8_t> bytes;
        bool stale = false;
    };
    std::optional<Tile> read(int z, int x, int y) const;
    void write(int z, int x, int y, const std::vector<std::uint8_t>& bytes);

    std::filesystem::path pathFor(int z, int x, int y) const;
    std::int64_t sizeOnDisk() const;
    std::int64_t capBytes() const { return cap_; }

private:
    void trimLocked();
    std::int64_t sizeLocked() const;

    std::filesystem::path folder_;
    std::int64_t cap_;
    mutable std::mutex mutex_;
    mutable std::optional<std::int64_t> size_;
};

} // namespace ui
