/*
 * Tests the geocoding helpers. The answer scanner is checked on its own against a table of raw
 * answer texts. The service tests run inside a fixture that installs a test platform and a shared
 * FakeHttpClient, so each lookup resolves only the addresses given to respond. Lookups and map
 * openings are then checked through the requests the client recorded and the pages handed to the
 * platform's opener.
 */
#include "util/MyUtilsGeo.h"

#include "platform/Platform.h"
#include "support/FakeHttpClient.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using platform::http::FakeHttpClient;
using platform::http::toBytes;
using Location = MyUtilsGeo::Location;

namespace {

// Each answer is fed to the scanner alone. Unreadable, missing or non-finite numbers fall back to
// 0 per coordinate. For example, a lone latitude gives (12.5, 0) rather than a failure.
TEST(MyUtilsGeo, ScansTheFirstLatitudeAndLongitude) {
    struct Case {
        std::string answer;
        Location expected;
    };
    const std::vector<Case> cases = {
        // Spaced keys and bare numbers, the first pair wins.
        {R"({"results":[{"geometry":{"location":{"lat" : 41.9028, "lng" : 12.4964}}},)"
         R"({"geometry":{"location":{"lat" : 1, "lng" : 2}}}]})",
         {41.9028, 12.4964}},
        // Quoted numbers under "lon".
        {R"([{"place_id":1,"lat":"45.4642035","lon":"9.189982","name":"Milano"}])",
         {45.4642035, 9.189982}},
        {"{\"lat\"\n:\t-33.86,\"lng\":151.2}", {-33.86, 151.2}},
        {R"({"lat": 4.5e1, "lng": -7})", {45, -7}},
        // A key name appearing as a value is not the key.
        {R"({"name":"lat","lat":1.5,"type":"lon","lon":2.5})", {1.5, 2.5}},
        {R"({"lat": 12.5})", {12.5, 0}},
        {R"({"lat": "abc", "lng": null})", {0, 0}},
        {R"({"lat": nan, "lng": inf})", {0, 0}},
        {"[]", {0, 0}},
        {"not json at all", {0, 0}},
        {"", {0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MyUtilsGeo::locationFromGeocodingAnswer(c.answer), c.expected) << c.answer;
}

// Members are built in declaration order. The temp directory must exist before the platform that
// stores its settings there, and the platform's clock starts at millisecond 0.
class MyUtilsGeoService : public ::testing::Test {
protected:
    testing_support::LogCapture quiet;
    testing_support::TempDir dir;
    platform::ScopedPlatform scoped{
        platform::Platform::makeForTests(dir.path(), platform::fromMillis(0))};
    std::shared_ptr<FakeHttpClient> http = std::make_shared<FakeHttpClient>();
    platform::http::ScopedHttpClient sharedHttp{http};

    // Lists the pages handed to the platform's recording opener, in the order they were opened.
    std::vector<std::string> opened() {
        return std::dynamic_pointer_cast<platform::RecordingUrlOpener>(scoped.get().urlOpener)
            ->opened();
    }
};

// The address is percent-encoded before it is appended to the base: the space becomes %20, the
// comma %2C and the ampersand %26. A base saved under kGeocodingUrlKey replaces the default one
// for later lookups.
TEST_F(MyUtilsGeoService, AsksTheConfiguredEndpointWithTheEncodedAddress) {
    const std::string base(MyUtilsGeo::kDefaultGeocodingUrl);
    http->respond(base + "Via%20Roma%201%2C%20Roma%20%26%20dintorni",
                  toBytes(R"([{"lat":"41.9","lon":"12.5"}])"));
    EXPECT_EQ(MyUtilsGeo::getLocationFromAddressString("Via Roma 1, Roma & dintorni"),
              (Location{41.9, 12.5}));

    scoped.get().settings->setString(MyUtilsGeo::kGeocodingUrlKey, "http://geo.test/find?address=");
    http->respond("http://geo.test/find?address=Milano",
                  toBytes(R"({"lat" : 45.46, "lng" : 9.19})"));
    EXPECT_EQ(MyUtilsGeo::getLocationFromAddressString("Milano"), (Location{45.46, 9.19}));

    // A failed read and a blank name give (0, 0); a blank name asks nothing.
    EXPECT_EQ(MyUtilsGeo::getLocationFromAddressString("Nowhere"), (Location{}));
    EXPECT_EQ(MyUtilsGeo::getLocationFromAddressString("  "), (Location{}));
    // Three requests are counted: the default base, the configured base and the unanswered name.
    // The blank name is never sent.
    EXPECT_EQ(http->requests().size(), 3u);
}

// A name that resolves adds a "#map=17/lat/lon" part with six decimals. A name with no answer
// still opens, searching the name alone, so both calls report true.
TEST_F(MyUtilsGeoService, OpensTheMapsPageOnThePlaceOrSearchesTheNameAlone) {
    const std::string base(MyUtilsGeo::kDefaultGeocodingUrl);
    http->respond(base + "Piazza%20Duomo", toBytes(R"([{"lat":"45.4641","lon":"9.1919"}])"));
    EXPECT_TRUE(MyUtilsGeo::openMapAddressName("Piazza Duomo"));
    EXPECT_TRUE(MyUtilsGeo::openMapAddressName("Via Ignota"));
    EXPECT_EQ(opened(), (std::vector<std::string>{
                            "https://www.openstreetmap.org/search?query=Piazza%20Duomo"
                            "#map=17/45.464100/9.191900",
                            "https://www.openstreetmap.org/search?query=Via%20Ignota",
                        }));
}

} // namespace
