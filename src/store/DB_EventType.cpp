/*
 * Describes the stored entity of event types and builds the request that fetches its rows.
 */
#include "store/DB_EventType.h"

const store::EntityDescription& DB_EventType::entityDescription() {
    using store::AttributeType;
    // Built once on first call and then shared; the attribute order sets the indices of
    // DB_EventType::Attribute, and the factory makes each row's object.
    static const store::EntityDescription entity(
        "DB_EventType",
        {{"eventTypeId", AttributeType::String}, {"json_details", AttributeType::String}},
        "eventTypeId", {},
        [](const store::EntityDescription& e) -> std::shared_ptr<store::ManagedObject> {
            return std::make_shared<DB_EventType>(e);
        });
    return entity;
}

store::FetchRequest DB_EventType::fetchRequest() {
    return store::FetchRequest{"DB_EventType"};
}
