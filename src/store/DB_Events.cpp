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
        "eventId", {"start_date", "end_date"},
        [](const store::EntityDescription& e) -> std::shared_ptr<store::ManagedObject> {
            return std::make_shared<DB_Events>(e);
        },
        // The first page of a kind's list: the courses under way by start and end date, past
        // ones passed over in the index alone.
        {{"start_date", "end_date"}});
    return entity;
}

store::FetchRequest DB_Events::fetchRequest() {
    return store::FetchRequest{"DB_Events"};
}
