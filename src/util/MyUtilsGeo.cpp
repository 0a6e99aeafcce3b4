/*
 * Turns an address into a coordinate by reading a web geocoding service's answer and scanning its
 * text for latitude and longitude numbers, then opens the maps page there.
 * getLocationFromAddressString builds the request from the settings endpoint (or the default) plus
 * the percent-encoded name, reads it synchronously and hands the text to
 * locationFromGeocodingAnswer, which scans with numberAfterKey instead of parsing JSON. A blank
 * name, a failed read or a missing number each gives 0 for that coordinate. openMapAddressName
 * chains the lookup with MyUtils::openMapAddressName.
 */
#include "util/MyUtilsGeo.h"

#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/http/HttpClient.h"
#include "util/MyUtils.h"

#include <charconv>
#include <cmath>
#include <optional>

namespace {

// Only these four whitespace characters count as spacing around a key's colon and its value.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The number after the first occurrence of one of the keys ("\"lat\"") that is followed by a
// colon; nullopt when there is none or no number follows it.
std::optional<double> numberAfterKey(std::string_view text,
                                     std::initializer_list<std::string_view> keys) {
    // best is the earliest position, over all keys, of a match followed by a colon, and valueAt is
    // where its value starts. A later key replaces an earlier key's match only when found before
    // it (at < best), so with {"lng", "lon"} whichever comes first in the text wins.
    std::size_t best = std::string_view::npos;
    std::size_t valueAt = 0;
    for (auto key : keys) {
        for (std::size_t at = text.find(key); at != std::string_view::npos && at < best;
             at = text.find(key, at + 1)) {
            std::size_t i = at + key.size();
            while (i < text.size() && isBlank(text[i]))
                ++i;
            if (i >= text.size() || text[i] != ':') continue; // a value, not a key
            ++i;
            while (i < text.size() && isBlank(text[i]))
                ++i;
            // A quoted number such as "lat":"48.85" is read from after its opening quote;
            // from_chars stops at the closing quote.
            if (i < text.size() && text[i] == '"') ++i;
            best = at;
            valueAt = i;
            break;
        }
    }
    if (best == std::string_view::npos) return std::nullopt;
    double value = 0;
    // from_chars reads a leading number and needs no terminator, so trailing text such as a comma
    // is ignored. Non-finite results such as inf are refused.
    auto [end, ec] = std::from_chars(text.data() + valueAt, text.data() + text.size(), value);
    if (ec != std::errc() || !std::isfinite(value)) return std::nullopt;
    return value;
}

} // namespace

MyUtilsGeo::Location MyUtilsGeo::locationFromGeocodingAnswer(std::string_view answer) {
    Location where;
    where.latitude = numberAfterKey(answer, {"\"lat\""}).value_or(0);
    where.longitude = numberAfterKey(answer, {"\"lng\"", "\"lon\""}).value_or(0);
    return where;
}

MyUtilsGeo::Location MyUtilsGeo::getLocationFromAddressString(const std::string& name) {
    MyUtils::logCurrentMethod("MyUtils:getLocationFromAddressString");
    // An address made only of blanks is never sent; it reads as (0, 0) without a request.
    if (name.find_first_not_of(" \t\r\n") == std::string::npos) return {};
    auto endpoint = platform::current().settings->string(kGeocodingUrlKey);
    // An unset or empty setting falls back to the default endpoint.
    std::string url =
        endpoint && !endpoint->empty() ? *endpoint : std::string(kDefaultGeocodingUrl);
    url += platform::http::encodeComponent(name);
    // Blocks the calling thread until the whole answer has been read.
    auto answer = platform::http::HttpClient::shared()->readAll(url);
    if (!answer) {
        platform::log("MyUtils:getLocationFromAddressString: " + answer.error().message);
        return {};
    }
    return locationFromGeocodingAnswer(platform::http::toText(answer.value()));
}

bool MyUtilsGeo::openMapAddressName(const std::string& name) {
    MyUtils::logCurrentMethod("MyUtils:openMapAddressName");
    auto where = getLocationFromAddressString(name);
    // The coordinate is passed on even when the lookup gave (0, 0).
    return MyUtils::openMapAddressName(name, where.latitude, where.longitude);
}
