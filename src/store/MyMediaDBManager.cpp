/*
 * Reads and writes media items in the DB_Media table, one row per media id. Every public operation
 * takes the store lock first. getMediaById and updateMedia then call getDBMediaById, which takes
 * the lock again within that hold. Rows become items through mediaFromRow, and items become rows
 * through write, which saves the store after each item. updateMedia joins the lookup, the caller's
 * change and the write under a single hold.
 */
#include "store/MyMediaDBManager.h"

#include "platform/Log.h"
#include "store/StoreLock.h"
#include "store/StoreManagerSupport.h"
#include "util/MyUtils.h"

std::shared_ptr<DB_Media> MyMediaDBManager::getDBMediaById(const std::string& mediaId) {
    MyUtils::logCurrentMethod("MyMediaDBManager:getDBMediaById");
    store::StoreLock lock;
    return store::support::rowByKey<DB_Media>(mediaId);
}

std::optional<MyMedia> MyMediaDBManager::getMediaById(const std::string& mediaId) {
    MyUtils::logCurrentMethod("MyMediaDBManager:getMediaById");
    store::StoreLock lock;
    auto row = getDBMediaById(mediaId);
    if (!row) return std::nullopt;
    return mediaFromRow(*row);
}

MyMedia MyMediaDBManager::mediaFromRow(const DB_Media& row) {
    // Wraps a column's bytes in a shared, read-only buffer; a null column leaves the field null
    // rather than holding an empty buffer.
    auto shared = [](std::optional<store::Bytes> bytes) -> MyMedia::SharedBytes {
        if (!bytes) return nullptr;
        return std::make_shared<const MyMedia::Bytes>(std::move(*bytes));
    };
    MyMedia media;
    // Each field is set only when its column holds a value, so a null column leaves the item's
    // default in place.
    if (auto v = row.caption()) media.caption = std::move(v);
    if (auto v = row.data()) media.data = shared(std::move(v));
    if (auto v = row.data_status()) media.data_status = std::move(v);
    if (auto v = row.data_url()) media.data_url = std::move(v);
    if (auto v = row.mediaId()) media.mediaId = std::move(v);
    if (auto v = row.media_type()) media.media_type = std::move(v);
    if (auto v = row.data_size()) media.data_size = std::move(v);
    if (auto v = row.thumbnail_data()) media.thumbnail_data = shared(std::move(v));
    if (auto v = row.thumbnail_url()) media.thumbnail_url = std::move(v);
    if (auto v = row.thumbnail_status()) media.thumbnail_data_status = std::move(v);
    // A stored 0 means no dimension, because write stores 0 for a null one. A row with width 0
    // therefore reads back with a null thumbnail_width.
    if (auto v = row.thumbnail_width(); v && *v != 0) media.thumbnail_width = v;
    if (auto v = row.thumbnail_height(); v && *v != 0) media.thumbnail_height = v;
    return media;
}

void MyMediaDBManager::insertUpdateMedia(const MyMedia& media) {
    MyUtils::logCurrentMethod("MyMediaDBManager:insertUpdateMedia");
    store::StoreLock lock;
    // An empty id counts as no id: no lookup is made, and write then refuses the item.
    const bool identified = media.mediaId && !media.mediaId->empty();
    write(identified ? getDBMediaById(*media.mediaId) : nullptr, media);
}

void MyMediaDBManager::updateMedia(const std::string& mediaId,
                                   const std::function<bool(std::optional<MyMedia>&)>& change) {
    // Held across the read, the call to change and the write.
    store::StoreLock lock;
    auto row = getDBMediaById(mediaId);
    std::optional<MyMedia> entry;
    if (row) entry = mediaFromRow(*row);
    // Nothing is written when change declines, or when it leaves no entry (it cleared the one
    // read, or none was stored and it made none).
    if (!change(entry) || !entry) return;
    MyUtils::logCurrentMethod("MyMediaDBManager:insertUpdateMedia");
    // The row found is the one to write unless the change named another item.
    if (entry->mediaId != mediaId) {
        // insertUpdateMedia looks up the other id's row itself; the row read for mediaId is left
        // as it was.
        insertUpdateMedia(*entry);
        return;
    }
    // With the same id, the row already found is written. It is null when none was stored, so
    // write creates one, and no second lookup is needed.
    write(std::move(row), *entry);
}

void MyMediaDBManager::write(std::shared_ptr<DB_Media> row, const MyMedia& media) {
    if (!media.mediaId || media.mediaId->empty()) {
        // Every item without an id would share one row under the empty key.
        platform::log("MyMediaDBManager:insertUpdateMedia: media without id not stored");
        return;
    }
    if (!row) {
        // createRow may give null; nothing is then written or saved.
        row = store::support::createRow<DB_Media>();
        if (!row) return;
        row->setMediaId(*media.mediaId);
    }
    // Only present fields are written; a null field leaves its column as stored.
    if (media.media_type) row->setMedia_type(*media.media_type);
    if (media.data) row->setData(*media.data);
    if (media.thumbnail_data) row->setThumbnail_data(*media.thumbnail_data);
    if (media.data_url) row->setData_url(*media.data_url);
    if (media.data_status) row->setData_status(*media.data_status);
    if (media.thumbnail_url) row->setThumbnail_url(*media.thumbnail_url);
    if (media.thumbnail_data_status) row->setThumbnail_status(*media.thumbnail_data_status);
    if (media.caption) row->setCaption(*media.caption);
    if (media.data_size) row->setData_size(*media.data_size);
    // Dimensions are always written, with 0 standing for none, so a null dimension clears a stored
    // one.
    row->setThumbnail_width(media.thumbnail_width.value_or(0));
    row->setThumbnail_height(media.thumbnail_height.value_or(0));
    // The whole store is saved after each item.
    store::support::saveStore();
}
