// Offline, the contacts screen says on its map that the map could not be loaded, and its address
// and "Apri nelle mappe" still work.
#include "../ui/RealInput.h"
#include "ScreensTestSupport.h"
#include "platform/http/CurlHttpClient.h"
#include "screens/MyContattiViewController.h"
#include "support/TestSupport.h"
#include "ui/MapView.h"
#include "ui/Strings.h"
#include "util/MyUtils.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// A tile address on 127.0.0.1 that nothing listens on.
std::string unreachableTiles() {
    return "http://127.0.0.1:" + std::to_string(testing_support::closedLoopbackPort()) +
           "/{z}/{x}/{y}.png";
}

class ContattiOfflineMapTest : public screens_test::ScreensTest {
protected:
    platform::http::ScopedHttpClient http{std::make_shared<platform::http::CurlHttpClient>()};
};

TEST_F(ContattiOfflineMapTest, TheMapSaysItCouldNotLoadAndTheMapsStillOpen) {
    platform::current().settings->setString(ui::MapView::kTileUrlKey, unreachableTiles());
    auto contacts = push(std::make_shared<MyContattiViewController>());
    ASSERT_TRUE(real_input::activate(&window));
    ui::MapView* map = contacts->mapView();
    ASSERT_TRUE(qt_test::waitUntil([&] {
        pump();
        return map->tilesSettled();
    }));
    pump();
    auto* notice = map->findChild<QLabel*>("mapNoTilesNotice");
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(), ui::loc("strlocMap_NoTiles"));
    EXPECT_TRUE(map->rect().contains(notice->geometry()));
    snapshot("info-contacts-offline");

    // The address stays on its pin, and the maps page gets it.
    ASSERT_EQ(map->annotations().size(), 1u);
    EXPECT_EQ(map->annotations()[0].title, "Via Giuseppe Verdi 14, 20121 Milano");
    real_input::click(contacts->view()->findChild<QPushButton*>("mapButton"));
    pump();
    auto prompt = presentedAlert();
    ASSERT_NE(prompt, nullptr);
    const auto titles = actionTitles(*prompt);
    const auto confirm = std::find(titles.begin(), titles.end(), ui::loc("strlocConfirm"));
    ASSERT_NE(confirm, titles.end());
    real_input::click(prompt->buttonForAction(static_cast<std::size_t>(confirm - titles.begin())));
    pump();
    ASSERT_EQ(opened().size(), 1u);
    EXPECT_EQ(opened()[0],
              MyUtils::mapsSearchUrlFor("Via Giuseppe Verdi 14, 20121 Milano", 45.4669, 9.1894));
}

} // namespace
