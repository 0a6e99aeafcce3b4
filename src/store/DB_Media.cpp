/*
 * Declares the DB_Media entity once, as a function-local static. It has twelve attributes: two
 * byte blobs, the thumbnail sizes as 64-bit integers and the rest as text. The key is mediaId, and
 * no indexed, compound or piece attributes are listed.
 */
#include "store/DB_Media.h"

const store::EntityDescription& DB_Media::entityDescription() {
    using store::AttributeType;
    static const store::EntityDescription entity(
        "DB_Media",
        {{"mediaId", AttributeType::String},
         {"media_type", AttributeType::String},
         {"caption", AttributeType::String},
         {"data", AttributeType::Bytes},
         {"data_size", AttributeType::String},
         {"data_status", AttributeType::String},
         {"data_url", AttributeType::String},
         {"thumbnail_data", AttributeType::Bytes},
         {"thumbnail_status", AttributeType::String},
         {"thumbnail_url", AttributeType::String},
         {"thumbnail_width", AttributeType::Integer64},
         {"thumbnail_height", AttributeType::Integer64}},
        "mediaId", {},
        [](const store::EntityDescription& e) -> std::shared_ptr<store::ManagedObject> {
            return std::make_shared<DB_Media>(e);
        });
    return entity;
}

store::FetchRequest DB_Media::fetchRequest() {
    // Carries only the entity name, so it reads every row in the store's own order.
    return store::FetchRequest{"DB_Media"};
}
