/*
 * Stores map tiles as files on disk under a byte cap. read returns a tile's bytes and marks the
 * tile stale by the file's age. write replaces the file atomically, adjusts a running size and
 * then trims if the folder is past the cap. The running size comes from a walk of the folder the
 * first time it is needed; sizeLocked and trimLocked expect mutex_ to be held.
 */
#include "ui/MapTileCache.h"

#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Platform.h"

#include <algorithm>
#include <chrono>
#include <system_error>

namespace fs = std::filesystem;

namespace ui {

MapTileCache::MapTileCache(fs::path folder, std::int64_t capBytes)
    : folder_(std::move(folder)), cap_(std::max<std::int64_t>(capBytes, 0)) {}

fs::path MapTileCache::defaultFolder() {
    return platform::current().paths->caches() / "map-tiles";
}

fs::path MapTileCache::pathFor(int z, int x, int y) const {
    return folder_ / std::to_string(z) / std::to_string(x) / (std::to_string(y) + ".png");
}

std::optional<MapTileCache::Tile> MapTileCache::read(int z, int x, int y) const {
    const fs::path p = pathFor(z, x, y);
    auto text = platform::readFile(p);
    if (!text || text->empty()) return std::nullopt;
    Tile t;
    t.bytes.assign(text->begin(), text->end());
    std::error_code ec;
    const auto written = fs::last_write_time(p, ec);
    if (!ec) {
        const auto age = fs::file_time_type::clock::now() - written;
        // With kMaxAgeDays at 7, a file written more than 168 hours ago is stale; when its time
        // cannot be read it counts as fresh.
        t.stale = age > std::chrono::hours(24 * kMaxAgeDays);
    }
    return t;
}

void MapTileCache::write(int z, int x, int y, const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty() || static_cast<std::int64_t>(bytes.size()) > cap_) return;
    const fs::path p = pathFor(z, x, y);
    std::error_code ec;
    fs::create_directories(p.parent_path(), ec);
    std::lock_guard lock(mutex_);
    const auto before = fs::file_size(p, ec);
    // The size of a file being replaced is subtracted, so rewriting a 10 KB tile with 12 KB adds 2
    // KB to the running size.
    const std::int64_t replaced = ec ? 0 : static_cast<std::int64_t>(before);
    if (auto err = platform::writeFileAtomically(
            p, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))) {
        platform::log("MapTileCache: " + *err);
        return;
    }
    // A size never computed stays unknown here; sizeLocked walks the folder when it is next asked
    // for.
    if (size_) *size_ += static_cast<std::int64_t>(bytes.size()) - replaced;
    trimLocked();
}

std::int64_t MapTileCache::sizeOnDisk() const {
    std::lock_guard lock(mutex_);
    return sizeLocked();
}

std::int64_t MapTileCache::sizeLocked() const {
    if (!size_) {
        std::int64_t total = 0;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(folder_, ec), end; !ec && it != end;
             it.increment(ec))
            if (it->is_regular_file(ec)) total += static_cast<std::int64_t>(it->file_size(ec));
        size_ = total;
    }
    return *size_;
}

void MapTileCache::trimLocked() {
    if (sizeLocked() <= cap_) return;
    struct Entry {
        fs::path path;
        fs::file_time_type time;
        std::int64_t size;
    };
    std::vector<Entry> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec))
            files.push_back({it->path(), it->last_write_time(ec),
                             static_cast<std::int64_t>(it->file_size(ec))});
    std::sort(files.begin(), files.end(),
              [](const Entry& a, const Entry& b) { return a.time < b.time; });
    // Down to three quarters of the cap, so that a full cache does not trim at every tile.
    std::int64_t total = 0;
    for (const auto& f : files)
        total += f.size;
    // Files are removed in order of last write time, oldest first, until the total is at or under
    // the target; integer arithmetic makes a 40 MiB cap give a 30 MiB target.
    const std::int64_t target = cap_ / 4 * 3;
    for (const auto& f : files) {
        if (total <= target) break;
        if (fs::remove(f.path, ec)) total -= f.size;
    }
    // The running size becomes what the walk counted, less what was removed.
    size_ = total;
}

} // namespace ui
