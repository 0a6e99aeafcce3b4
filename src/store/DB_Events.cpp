#include "store/DB_Events.h"

const store::EntityDescription& DB_Events::entityDescription() {
    using store::AttributeType;
    static const store::EntityDescription entity(
        "DB_Events",
        {{"eventId", AttributeType::String},
         {"title", AttributeType::String},
         {"location", AttributeType::String},
         {"professions", AttributeType::String},
         {"specializations", AttributeType::String},
         {"eventLeaderId", AttributeType::String},
         {"eventTypeId", AttributeType::String},
         {"json_details", AttributeType::String},
         {"json_fields", AttributeType::String},
         {"json_images", AttributeType::String},
         {"start_date", AttributeType::Date},
         {"end_date", AttributeType::Date}},
        "eventId", {"end_date"},
        [](const store::EntityDescription& e) -> std::shared_ptr<store::ManagedObject> {
            return std::make_shared<DB_Events>(e);
        },
        // The lists' order, past courses passed over in the index alone; it also serves reads
        // by start date.
        {{"start_date", "end_date"}},
        // A kind's rows, found without reading the others.
        {"eventTypeId"});
    return entity;
}

store::FetchRequest DB_Events::fetchRequest() {
    return store::FetchRequest{"DB_Events"};
}
