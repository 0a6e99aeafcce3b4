/*
 * Holds a news item's links in a vector and converts it to and from a dictionary keyed by link id,
 * passing each element to the link's own conversion. A read replaces the whole vector and keeps
 * the dictionary's order.
 */
#include "model/MyNews_Links.h"

#include "model/RecordConversion.h"
#include "util/MyUtils.h"

#include <algorithm>
#include <limits>

void MyNews_Links::setFromDictionary(const platform::Json& dictionary) {
    MyUtils::logCurrentMethod("MyNews_Links:setFromDictionary");
    // A value that is not an object yields an empty vector, so the old links are cleared rather
    // than kept.
    elements = record_conversion::readElements<MyNews_Link>(dictionary);
}

platform::Json MyNews_Links::getDictionary(std::string_view mode) const {
    MyUtils::logCurrentMethod("MyNews_Links:getDictionary");
    return record_conversion::writeElements(elements, &MyNews_Link::linkId, mode);
}

void MyNews_Links::setFromJson(std::string_view json) {
    MyUtils::logCurrentMethod("MyNews_Links:setFromJson");
    setFromDictionary(record_conversion::parseDictionary(json));
}

std::string MyNews_Links::getJson(std::string_view mode) const {
    MyUtils::logCurrentMethod("MyNews_Links:getJson");
    return record_conversion::writeJson(getDictionary(mode));
}

std::int32_t MyNews_Links::getMaxSequence() const {
    MyUtils::logCurrentMethod("MyNews_Links:getMaxSequence");
    // Starting at 0 makes an empty list, or one where every sequence is negative, give 0. The
    // 64-bit result is capped at the 32-bit limit, so 5000000000 returns 2147483647.
    std::int64_t largest = 0;
    for (const auto& element : elements)
        largest = std::max(largest, element.sequence);
    return static_cast<std::int32_t>(
        std::min<std::int64_t>(largest, std::numeric_limits<std::int32_t>::max()));
}
