#pragma once

#include <string>
#include <string_view>

// Geocoding helpers of the shared set: an address to a coordinate through a web geocoding
// service, and the maps page on a named place. Stateless; both block the calling thread for
// the service's answer.
class MyUtilsGeo {
public:
    MyUtilsGeo() = delete;

    struct Location {
        double latitude = 0;
        double longitude = 0;
        bool operator==(const Location&) const = default;
    };

    // Settings key of the geocoding endpoint; the percent-encoded address is appended to it.
    static constexpr std::string_view kGeocodingUrlKey = "KEY_GEOCODING_URL";
    static constexpr std::string_view kDefaultGeocodingUrl =
        "https://nominatim.openstreetmap.org/search?format=json&limit=1&q=";

    // Reads the geocoding answer for the address (blocking) and scans it with
    // locationFromGeocodingAnswer; (0, 0) when nothing was read.
    static Location getLocationFromAddressString(const std::string& name);
    // The numbers after the first "lat" key and the first "lng" (or "lon") key, whatever the
    // spacing and whether the number is quoted; a number not found reads as 0.
    static Location locationFromGeocodingAnswer(std::string_view answer);

    // Geocodes the name and opens the maps page there (MyUtils::openMapAddressName); with no
    // coordinate the page searches for the name alone. Returns whether an address was handed
    // to the desktop.
    static bool openMapAddressName(const std::string& name);
};
