/*
 * Describes the stored entity of event leaders and builds the request that fetches its rows.
 */
#include "store/DB_EventLeaders.h"

const store::EntityDescription& DB_EventLeaders::entityDescription() {
    using store::AttributeType;
    // Built once on first call and then shared; the attribute order sets the indices of
    // DB_EventLeaders::Attribute, and the factory makes each row's object.
    static const store::EntityDescription entity(
        "DB_EventLeaders",
        {{"userId", AttributeType::String}, {"json_details", AttributeType::String}}, "userId", {},
        [](const store::EntityDescription& e) -> std::shared_ptr<store::ManagedObject> {
            return std::make_shared<DB_EventLeaders>(e);
        });
    return entity;
}

store::FetchRequest DB_EventLeaders::fetchRequest() {
    return store::FetchRequest{"DB_EventLeaders"};
}
