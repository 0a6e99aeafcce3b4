#pragma once

#include "platform/Json.h"

#include <cstdint>
#include <string>
#include <string_view>

class MyMedia;

// One media file of a news item: its kind, address, size, caption and thumbnail.
class MyNews_Media {
public:
    std::string mediaId;
    std::int64_t sequence = 0;
    std::string file_type;
    std::string file_url;
    std::string file_size;
    std::string caption;
    std::string thumbnail_url;
    std::int64_t thumbnail_width = 0;
    std::int64_t thumbnail_height = 0;
    std::string timestamp_update;

    // The key the element stood under in its list's dictionary. It names the element in the
    // list's dictionary when the element has no id of its own; it is not one of its keys.
    std::string cloudKey;

    void reset();
    // Resets first.
    void setFromDictionary(const platform::Json& dictionary);
    platform::Json getDictionary(std::string_view mode) const;
    void setFromJson(std::string_view json);
    std::string getJson(std::string_view mode) const;

    // The ten fields of another element.
    void copy(const MyNews_Media& other);
    // Kind, address, size, caption, thumbnail and stamp of a media item; a field the item lacks
    // becomes "" or 0. Id and sequence stay.
    void copyFromMedia(const MyMedia& media);

    // The fields of the element; the key it came with does not count.
    bool operator==(const MyNews_Media& other) const;
};
