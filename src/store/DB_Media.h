/*
 * Typed row class for the DB_Media entity. Each accessor maps one Attribute index to the matching
 * typed getter or setter of ManagedObject. A getter gives nullopt when the slot is unset or holds
 * another kind of value. A setter marks the row changed in its context, and a change to mediaId on
 * an unsaved inserted row also rekeys that row in the context.
 */
#pragma once

#include "store/FetchRequest.h"
#include "store/ManagedObject.h"

#include <cstdint>
#include <optional>
#include <string>

// One downloadable item: its bytes, its thumbnail and where they come from. Key: `mediaId`.
class DB_Media : public store::ManagedObject {
public:
    // The order must match the attribute list in DB_Media::entityDescription, since each
    // enumerator is used directly as a position in values_. Reordering one list without the other
    // silently swaps columns.
    enum Attribute : std::size_t {
        k_mediaId,
        k_media_type,
        k_caption,
        k_data,
        k_data_size,
        k_data_status,
        k_data_url,
        k_thumbnail_data,
        k_thumbnail_status,
        k_thumbnail_url,
        k_thumbnail_width,
        k_thumbnail_height
    };

    explicit DB_Media(const store::EntityDescription& entity) : ManagedObject(entity) {}

    static const store::EntityDescription& entityDescription();
    // A request for every row of the entity.
    static store::FetchRequest fetchRequest();

    std::optional<std::string> mediaId() const { return stringAt(k_mediaId); }
    void setMediaId(std::optional<std::string> value) { setStringAt(k_mediaId, std::move(value)); }
    std::optional<std::string> media_type() const { return stringAt(k_media_type); }
    void setMedia_type(std::optional<std::string> value) {
        setStringAt(k_media_type, std::move(value));
    }
    std::optional<std::string> caption() const { return stringAt(k_caption); }
    void setCaption(std::optional<std::string> value) { setStringAt(k_caption, std::move(value)); }
    // Each call copies the whole blob out of the row, because bytesAt returns it by value. Callers
    // that read it repeatedly should keep the result.
    std::optional<store::Bytes> data() const { return bytesAt(k_data); }
    void setData(std::optional<store::Bytes> value) { setBytesAt(k_data, std::move(value)); }
    // Held as text, unlike the integer thumbnail sizes; nothing here converts or checks it.
    std::optional<std::string> data_size() const { return stringAt(k_data_size); }
    void setData_size(std::optional<std::string> value) {
        setStringAt(k_data_size, std::move(value));
    }
    std::optional<std::string> data_status() const { return stringAt(k_data_status); }
    void setData_status(std::optional<std::string> value) {
        setStringAt(k_data_status, std::move(value));
    }
    std::optional<std::string> data_url() const { return stringAt(k_data_url); }
    void setData_url(std::optional<std::string> value) {
        setStringAt(k_data_url, std::move(value));
    }
    std::optional<store::Bytes> thumbnail_data() const { return bytesAt(k_thumbnail_data); }
    void setThumbnail_data(std::optional<store::Bytes> value) {
        setBytesAt(k_thumbnail_data, std::move(value));
    }
    std::optional<std::string> thumbnail_status() const { return stringAt(k_thumbnail_status); }
    void setThumbnail_status(std::optional<std::string> value) {
        setStringAt(k_thumbnail_status, std::move(value));
    }
    std::optional<std::string> thumbnail_url() const { return stringAt(k_thumbnail_url); }
    void setThumbnail_url(std::optional<std::string> value) {
        setStringAt(k_thumbnail_url, std::move(value));
    }
    // setIntegerAt stores the number as given; no range check on width or height happens in this
    // class.
    std::optional<std::int64_t> thumbnail_width() const { return integerAt(k_thumbnail_width); }
    void setThumbnail_width(std::optional<std::int64_t> value) {
        setIntegerAt(k_thumbnail_width, std::move(value));
    }
    std::optional<std::int64_t> thumbnail_height() const { return integerAt(k_thumbnail_height); }
    void setThumbnail_height(std::optional<std::int64_t> value) {
        setIntegerAt(k_thumbnail_height, std::move(value));
    }
};
