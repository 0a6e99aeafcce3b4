/*
 * Converts one media file of a news item between ten fields and a dictionary through a key table,
 * and fills those fields from another element or from a media item. As with links, the list key
 * cloudKey is kept through reset and reading but is never written, copied or compared. This lets
 * the list file an element that lacks an id under the key it came with.
 */
#include "model/MyNews_Media.h"

#include "model/MyMedia.h"
#include "model/RecordConversion.h"
#include "util/MyUtils.h"

namespace {
using record_conversion::Chooser;
using record_conversion::numberField;
using record_conversion::textField;
using Self = MyNews_Media;

// Only mediaId uses StringNotEmpty. The sequence and both thumbnail sizes use the number chooser,
// and the rest take any usable text.
const std::array kFields{
    textField("mediaId", &Self::mediaId, Chooser::StringNotEmpty),
    numberField("sequence", &Self::sequence),
    textField("file_type", &Self::file_type),
    textField("file_url", &Self::file_url),
    textField("file_size", &Self::file_size),
    textField("caption", &Self::caption),
    textField("thumbnail_url", &Self::thumbnail_url),
    numberField("thumbnail_width", &Self::thumbnail_width),
    numberField("thumbnail_height", &Self::thumbnail_height),
    textField("timestamp_update", &Self::timestamp_update),
};
} // namespace

void MyNews_Media::reset() {
    // The list key is kept across the default assignment, so reset clears only the ten fields.
    std::string key = std::move(cloudKey);
    *this = MyNews_Media{};
    cloudKey = std::move(key);
}

void MyNews_Media::setFromDictionary(const platform::Json& dictionary) {
    MyUtils::logCurrentMethod("MyNews_Media:setFromDictionary");
    MyNews_Media next;
    // readElements sets the key before it calls this, so the key is carried into the fresh object.
    next.cloudKey = cloudKey;
    record_conversion::readFields(next, dictionary, kFields);
    *this = std::move(next);
}

platform::Json MyNews_Media::getDictionary(std::string_view) const {
    MyUtils::logCurrentMethod("MyNews_Media:getDictionary");
    return record_conversion::writeFields(*this, kFields);
}

void MyNews_Media::setFromJson(std::string_view json) {
    MyUtils::logCurrentMethod("MyNews_Media:setFromJson");
    setFromDictionary(record_conversion::parseDictionary(json));
}

std::string MyNews_Media::getJson(std::string_view mode) const {
    MyUtils::logCurrentMethod("MyNews_Media:getJson");
    return record_conversion::writeJson(getDictionary(mode));
}

// The fields are copied one by one rather than by assignment, so this element's own cloudKey stays
// as it was.
void MyNews_Media::copy(const MyNews_Media& other) {
    MyUtils::logCurrentMethod("MyNews_Media:copy");
    mediaId = other.mediaId;
    sequence = other.sequence;
    file_type = other.file_type;
    file_url = other.file_url;
    file_size = other.file_size;
    caption = other.caption;
    thumbnail_url = other.thumbnail_url;
    thumbnail_width = other.thumbnail_width;
    thumbnail_height = other.thumbnail_height;
    timestamp_update = other.timestamp_update;
}

// An empty optional becomes "" for text or 0 for sizes, so an old value is overwritten rather than
// kept. mediaId and sequence are not touched, so the element keeps its identity and place.
void MyNews_Media::copyFromMedia(const MyMedia& media) {
    MyUtils::logCurrentMethod("MyNews_Media:copyFromMedia");
    file_type = media.media_type.value_or("");
    file_url = media.data_url.value_or("");
    file_size = media.data_size.value_or("");
    caption = media.caption.value_or("");
    thumbnail_url = media.thumbnail_url.value_or("");
    thumbnail_width = media.thumbnail_width.value_or(0);
    thumbnail_height = media.thumbnail_height.value_or(0);
    timestamp_update = media.timestamp_update.value_or("");
}

// All ten fields are compared but cloudKey is left out, so one element filed under two different
// keys still compares equal.
bool MyNews_Media::operator==(const MyNews_Media& other) const {
    return mediaId == other.mediaId && sequence == other.sequence && file_type == other.file_type &&
           file_url == other.file_url && file_size == other.file_size && caption == other.caption &&
           thumbnail_url == other.thumbnail_url && thumbnail_width == other.thumbnail_width &&
           thumbnail_height == other.thumbnail_height && timestamp_update == other.timestamp_update;
}
