#pragma once

#include "model/MyMedia.h"
#include "store/DB_Media.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// Media items in DB_Media, column by column. Every operation holds the store lock.
class MyMediaDBManager {
public:
    std::shared_ptr<DB_Media> getDBMediaById(const std::string& mediaId);
    // A new item from the row: texts and bytes copied, not shared; a 0 dimension stays null.
    std::optional<MyMedia> getMediaById(const std::string& mediaId);
    // Null fields of the item leave their stored columns as they are; the dimensions are
    // always written (0 for null). An item without a media id is not stored.
    void insertUpdateMedia(const MyMedia& media);
    // Reads the item's entry, hands it to `change` (nullopt when none is stored) and, when
    // `change` answers true, writes what it left as insertUpdateMedia does. One lookup, under
    // one hold of the store lock: no other writer comes between the read and the write.
    void updateMedia(const std::string& mediaId,
                     const std::function<bool(std::optional<MyMedia>&)>& change);

private:
    static MyMedia mediaFromRow(const DB_Media& row);
    // Writes the item into the row (a new one when null) and saves.
    void write(std::shared_ptr<DB_Media> row, const MyMedia& media);
};
