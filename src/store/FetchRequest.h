#pragma once

#include "store/Predicate.h"

#include <cstddef>
#include <optional>
#include <string>

namespace store {

// What to fetch: the rows of one entity matching a predicate (every row without one), at most
// `limit` of them when it is above 0, sorted on one attribute when asked; otherwise in the
// store's own order.
struct FetchRequest {
    std::string entityName;
    std::optional<Predicate> predicate;
    std::size_t limit = 0;
    std::optional<std::string> sortAttribute;
    bool ascending = true;
};

} // namespace store
