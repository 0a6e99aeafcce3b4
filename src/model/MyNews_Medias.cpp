/*
 * Holds a news item's media files in a vector and converts it to and from a dictionary keyed by
 * media id, passing each element to the media's own conversion. A read replaces the whole vector
 * and keeps the dictionary's order.
 */
#include "model/MyNews_Medias.h"

#include "model/RecordConversion.h"
#include "util/MyUtils.h"

#include <algorithm>
#include <limits>

void MyNews_Medias::setFromDictionary(const platform::Json& dictionary) {
    MyUtils::logCurrentMethod("MyNews_Medias:setFromDictionary");
    // A value that is not an object yields an empty vector, so the old media files are cleared
    // rather than kept.
    elements = record_conversion::readElements<MyNews_Media>(dictionary);
}

platform::Json MyNews_Medias::getDictionary(std::string_view mode) const {
    MyUtils::logCurrentMethod("MyNews_Medias:getDictionary");
    return record_conversion::writeElements(elements, &MyNews_Media::mediaId, mode);
}

void MyNews_Medias::setFromJson(std::string_view json) {
    MyUtils::logCurrentMethod("MyNews_Medias:setFromJson");
    setFromDictionary(record_conversion::parseDictionary(json));
}

std::string MyNews_Medias::getJson(std::string_view mode) const {
    MyUtils::logCurrentMethod("MyNews_Medias:getJson");
    return record_conversion::writeJson(getDictionary(mode));
}

std::int32_t MyNews_Medias::getMaxSequence() const {
    MyUtils::logCurrentMethod("MyNews_Medias:getMaxSequence");
    // Starting at 0 makes an empty list, or one where every sequence is negative, give 0. The
    // 64-bit result is capped at the 32-bit limit, so 5000000000 returns 2147483647.
    std::int64_t largest = 0;
    for (const auto& element : elements)
        largest = std::max(largest, element.sequence);
    return static_cast<std::int32_t>(
        std::min<std::int64_t>(largest, std::numeric_limits<std::int32_t>::max()));
}
