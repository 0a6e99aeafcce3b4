/*
 * Declares the DB_News entity once, as a function-local static. It has five text attributes,
 * newsId as key and no indexes. Its factory builds DB_News rows for the context.
 */
#include "store/DB_News.h"

const store::EntityDescription& DB_News::entityDescription() {
    using store::AttributeType;
    static const store::EntityDescription entity(
        "DB_News",
        {{"newsId", AttributeType::String},
         {"json_details", AttributeType::String},
         {"json_links", AttributeType::String},
         {"json_medias", AttributeType::String},
         {"read", AttributeType::String}},
        "newsId", {},
        [](const store::EntityDescription& e) -> std::shared_ptr<store::ManagedObject> {
            return std::make_shared<DB_News>(e);
        });
    return entity;
}

store::FetchRequest DB_News::fetchRequest() {
    return store::FetchRequest{"DB_News"};
}
