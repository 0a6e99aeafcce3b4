/*
 * Describes the stored entity of named constants and builds the request that fetches its rows.
 */
#include "store/DB_Constants.h"

const store::EntityDescription& DB_Constants::entityDescription() {
    using store::AttributeType;
    // Built once on first call and then shared; the attribute order sets the indices of
    // DB_Constants::Attribute, and the factory makes the object the store fills for each row.
    static const store::EntityDescription entity(
        "DB_Constants",
        {{"constantId", AttributeType::String},
         {"json_details", AttributeType::String},
         {"rawData", AttributeType::Bytes}},
        "constantId", {},
        [](const store::EntityDescription& e) -> std::shared_ptr<store::ManagedObject> {
            return std::make_shared<DB_Constants>(e);
        });
    return entity;
}

store::FetchRequest DB_Constants::fetchRequest() {
    return store::FetchRequest{"DB_Constants"};
}
