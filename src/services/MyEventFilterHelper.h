#pragma once

#include <string>
#include <vector>

// One facet's choices for the multi-value picker: the values that occur in the listed events,
// each with the number of events it would match within the other facets' selections.
class MyEventFilterHelper {
public:
    // Candidate values matching at least one event, in the facet's order.
    std::vector<std::string> ids;
    // The facet's current selection. The picker keeps its own copy, so a copy serves here.
    std::vector<std::string> idsSelected;
    // Values shown as not selectable; always empty as built by the filter.
    std::vector<std::string> idsInvalid;
    // Display texts parallel to ids: "<display form> (<count>)".
    std::vector<std::string> values;

    bool operator==(const MyEventFilterHelper&) const = default;
};
