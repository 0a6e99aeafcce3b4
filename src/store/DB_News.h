/*
 * Typed row class for the DB_News entity. It maps each Attribute index to ManagedObject's text
 * getter and setter, so every field reads as nullopt when unset. Setting a field marks the row
 * changed in its context for the next save.
 */
#pragma once

#include "store/FetchRequest.h"
#include "store/ManagedObject.h"

#include <cstdint>
#include <optional>
#include <string>

// One news item. Key: `newsId`.
class DB_News : public store::ManagedObject {
public:
    // Must list the attributes in the same order as DB_News::entityDescription, since the values
    // are indexed by these positions.
    enum Attribute : std::size_t { k_newsId, k_json_details, k_json_links, k_json_medias, k_read };

    explicit DB_News(const store::EntityDescription& entity) : ManagedObject(entity) {}

    static const store::EntityDescription& entityDescription();
    // A request for every row of the entity.
    static store::FetchRequest fetchRequest();

    std::optional<std::string> newsId() const { return stringAt(k_newsId); }
    void setNewsId(std::optional<std::string> value) { setStringAt(k_newsId, std::move(value)); }
    std::optional<std::string> json_details() const { return stringAt(k_json_details); }
    void setJson_details(std::optional<std::string> value) {
        setStringAt(k_json_details, std::move(value));
    }
    std::optional<std::string> json_links() const { return stringAt(k_json_links); }
    void setJson_links(std::optional<std::string> value) {
        setStringAt(k_json_links, std::move(value));
    }
    std::optional<std::string> json_medias() const { return stringAt(k_json_medias); }
    void setJson_medias(std::optional<std::string> value) {
        setStringAt(k_json_medias, std::move(value));
    }
    // Kept as text, not as a flag; this class gives no meaning to its values.
    std::optional<std::string> read() const { return stringAt(k_read); }
    void setRead(std::optional<std::string> value) { setStringAt(k_read, std::move(value)); }
};
