/*
 * Drives the app's launch and home screen on a manually advanced main loop. It covers the launch
 * delay, the first-start update overlay, save-failure alerts, spoken tile names, the last-minute
 * button and the bar's social links. The overlay can end by quiet, by an unreadable catalogue or
 * by a full disk. The fixture swaps the screens the home opens for blank ones that record which
 * was asked for. launch() starts the app, runs pending tasks and settles the initial sync. Time
 * moves only when a test advances the loop, and a catalogue is chosen by setting
 * ECM_CATALOGUE_DATABASE_URL around launch.
 */
#include "../ui/RealInput.h"
#include "../ui/UiTestSupport.h"
#include "ScreensTestSupport.h"
#include "platform/rtdb/Database.h"
#include "platform/rtdb/LocalBackend.h"
#include "screens/AppLaunch.h"
#include "screens/CoreAccess.h"
#include "screens/MyHomeViewController.h"
#include "screens/ScreenBar.h"
#include "screens/ScreenDirectory.h"
#include "services/MyApp.h"
#include "store/MyCoreDataManager.h"
#include "store/PersistentStoreCoordinator.h"
#include "ui/AlertController.h"
#include "ui/Strings.h"

#include <QAccessible>
#include <QPushButton>
#include <QToolButton>
#include <cstdint>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace std::chrono_literals;
using screen_directory::Screen;

namespace {

class HomeScreenTest : public ui_test::UiTest {
protected:
    void SetUp() override {
        // A zero launch delay lets launch() finish with a single runPending. The delay test sets
        // its own value after SetUp.
        settings().setValue("KEY_LAUNCH_DELAY_MS", 0);
        // Each of these screens gets a maker that appends its Screen to opened and returns a blank
        // controller. Tests check navigation through that list without building the real screens.
        for (auto s : {Screen::Favorites, Screen::Info, Screen::EventsFAD, Screen::Archive,
                       Screen::LastMinute})
            screen_directory::registerMaker(s, [this, s] {
                opened.push_back(s);
                return std::make_shared<ui::ViewController>();
            });
    }
    // Clears the makers, because their lambdas capture this fixture and must not outlive it.
    void TearDown() override {
        for (auto s : {Screen::Favorites, Screen::Info, Screen::EventsFAD, Screen::Archive,
                       Screen::LastMinute})
            screen_directory::registerMaker(s, {});
    }
    platform::Settings& settings() { return *platform::current().settings; }
    void launch() {
        app.start();
        loop().runPending();
        // An ASSERT inside a void helper returns only from launch(); the calling test carries on
        // after it.
        ASSERT_TRUE(app.isLaunched());
        // The sample catalogue is synchronised at the start instant.
        settle();
    }
    void setInTree(const std::string& path, platform::Json value) {
        // Writes into the local realtime-database backend the way a remote change would arrive,
        // then settles so listeners have run. It fails if the database is not on the local
        // backend.
        auto backend = std::dynamic_pointer_cast<platform::rtdb::LocalBackend>(
            platform::rtdb::Database::instance()->backendPointer());
        ASSERT_TRUE(backend);
        backend->set(path, std::move(value));
        settle();
    }
    bool lastMinuteShown() { return !home().btnEventiLastMinute()->isHidden(); }
    MyHomeViewController& home() { return *app.homeViewController(); }
    // The hud is checked for null first, because it may not exist before the overlay is first
    // shown.
    bool overlayShown() { return home().hud() && home().hud()->isShown(); }

    AppLaunch app;
    std::vector<Screen> opened;
};

TEST_F(HomeScreenTest, LaunchWaitsForItsDelayOnTheMainLoop) {
    settings().setValue("KEY_LAUNCH_DELAY_MS", 3000);
    app.start();
    // Launch happens on the first tick at or after the delay: at 2999 ms the app is not launched,
    // and at 3000 ms it is.
    loop().advance(2999ms);
    EXPECT_FALSE(app.isLaunched());
    loop().advance(1ms);
    ASSERT_TRUE(app.isLaunched());
    ui::Window* w = app.window();
    EXPECT_EQ(w->rootViewController(), app.navigationController());
    EXPECT_EQ(app.navigationController()->topViewController(), app.homeViewController());
    EXPECT_EQ(w->tintColor(), QColor("#e30a0a"));
    EXPECT_EQ(w->palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_EQ(w->size(), QSize(390, 844));
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(app.navigationController()->isNavigationBarHidden());
}

TEST_F(HomeScreenTest, FirstStartShowsTheUpdateOverlayUntilTheStoreIsCalm) {
    launch();
    EXPECT_TRUE(home().isWaitingForFirstUpdate());
    // Waiting starts at launch, but the overlay is only shown once 300 ms have passed.
    EXPECT_FALSE(overlayShown());
    loop().advance(300ms);
    ASSERT_TRUE(overlayShown());
    EXPECT_EQ(home().hud()->labelText(), ui::loc("strlocUpdatingFirstTime"));
    home().hud()->finishFade();
    ui_test::snapshot(app.window(), "home-first-start");
    // Nothing is written: the first tick more than 3000 ms after the update started ends it.
    loop().advance(2700ms);
    // At 3000 ms in total (300 plus 2700) the update is still waiting. By 4000 ms it has ended and
    // MY_LC_FIRST_OPENING_DONE is YES.
    EXPECT_TRUE(overlayShown());
    EXPECT_TRUE(home().isWaitingForFirstUpdate());
    loop().advance(1000ms);
    EXPECT_FALSE(overlayShown());
    EXPECT_FALSE(home().isWaitingForFirstUpdate());
    EXPECT_EQ(settings().string("MY_LC_FIRST_OPENING_DONE"), "YES");
}

TEST_F(HomeScreenTest, OffersWhoseCoursesArriveAfterTheConstantsCanBeOpenedWhenTheUpdateEnds) {
    // The offers constant arrives first; its course comes later in the same first update, which
    // tells the home screen nothing of its own.
    const auto tree = dir_ / "tree.json";
    // writeFileAtomically returns an error value on failure, so ASSERT_FALSE requires the write to
    // succeed.
    ASSERT_FALSE(
        platform::writeFileAtomically(tree, R"({"prod": {"Constants": {"EVENT_RES_LAST_MINUTE":
                  {"details": {"constantId": "EVENT_RES_LAST_MINUTE", "value": "9001"}}}}})"));
    // The variable is set only around launch, so it steers this app start alone.
    qputenv("ECM_CATALOGUE_DATABASE_URL", QByteArray::fromStdString(tree.string()));
    launch();
    qunsetenv("ECM_CATALOGUE_DATABASE_URL");
    ASSERT_TRUE(home().isWaitingForFirstUpdate());
    EXPECT_FALSE(lastMinuteShown());
    // Course 9001 arrives after the constant, and only now does the offer count reach 1.
    setInTree("prod/wp/posts/post/9001",
              screens_test::post(9001, screens_test::kRES, "20240620", "20240621"));
    ASSERT_EQ(core_access::lastMinuteOfferCount(), 1u);

    // 4 s passes the 3000 ms quiet period, so the update ends and the last-minute button opens the
    // LastMinute screen.
    loop().advance(4s);
    ASSERT_FALSE(home().isWaitingForFirstUpdate());
    ASSERT_TRUE(real_input::activate(app.window()));
    real_input::click(home().btnEventiLastMinute());
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ(opened.back(), Screen::LastMinute);
}

TEST_F(HomeScreenTest, AFirstStartOnADatabaseThatCannotBeReadTellsTheUserAndTriesAgainLater) {
    // Nothing has written tree.json yet, so the catalogue file the launch points at cannot be
    // read.
    const auto tree = dir_ / "tree.json";
    qputenv("ECM_CATALOGUE_DATABASE_URL", QByteArray::fromStdString(tree.string()));
    launch();
    loop().advance(4s);
    EXPECT_FALSE(overlayShown());
    EXPECT_FALSE(home().isWaitingForFirstUpdate());
    auto alert = std::dynamic_pointer_cast<ui::AlertController>(
        app.navigationController()->presentedViewController());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->alertTitle(), ui::loc("strlocErrorConnection"));
    ui_test::snapshot(app.window(), "home-first-start-failed");
    // The first opening stays unmarked, which is why the next start waits for the update again.
    EXPECT_FALSE(settings().string("MY_LC_FIRST_OPENING_DONE").has_value());
    alert->tapActionAtIndex(0);
    loop().runPending();

    // The next start, with a database that reads, waits for the update again and completes it.
    ASSERT_FALSE(platform::writeFileAtomically(
        tree, R"({"prod": {"Constants": {"A": {"details": {"id": "A", "value": "1"}}}}})"));
    AppLaunch again;
    // A second start in the same test, with MyApp's shared state reset so the launch builds it
    // afresh.
    MyApp::resetForTests();
    again.start();
    loop().runPending();
    ASSERT_TRUE(again.isLaunched());
    settle();
    // Unset only after settle here, so the whole initial sync of the second start reads the file.
    qunsetenv("ECM_CATALOGUE_DATABASE_URL");
    EXPECT_TRUE(again.homeViewController()->isWaitingForFirstUpdate());
    loop().advance(4s);
    EXPECT_FALSE(again.homeViewController()->isWaitingForFirstUpdate());
    EXPECT_EQ(settings().string("MY_LC_FIRST_OPENING_DONE"), "YES");
    EXPECT_FALSE(again.navigationController()->presentedViewController());
}

TEST_F(HomeScreenTest, AFirstStartOnAFullDiskEndsTheOverlayWithItsAlertAndKeepsTheCatalogue) {
    auto core = MyApp::coreDataManager();
    auto coordinator = core->persistentStoreCoordinator();
    // Runs the statement on the store's own connection, so the page limit applies to the saves the
    // app makes.
    auto pragma = [&](const std::string& sql) {
        ASSERT_EQ(sqlite3_exec(coordinator->connection(), sql.c_str(), nullptr, nullptr, nullptr),
                  SQLITE_OK);
    };
    // The disk holds the empty store and not a page more.
    pragma("PRAGMA max_page_count = 1");
    launch();
    loop().advance(300ms);
    ASSERT_TRUE(home().isWaitingForFirstUpdate());
    // At 1.3 s after launch the failed save has already ended the wait, before the 3000 ms quiet
    // period could.
    loop().advance(1s);
    EXPECT_FALSE(home().isWaitingForFirstUpdate());
    EXPECT_FALSE(overlayShown());
    auto alert = std::dynamic_pointer_cast<ui::AlertController>(
        app.navigationController()->presentedViewController());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->alertTitle(), ui::loc("strlocErrorStoreFull"));
    ui_test::snapshot(app.window(), "home-first-start-disk-full");
    EXPECT_FALSE(settings().string("MY_LC_FIRST_OPENING_DONE").has_value());
    alert->tapActionAtIndex(0);
    loop().runPending();

    // The catalogue works from memory; once there is room it reaches the store file.
    const auto held = core_access::lastMinuteOfferCount();
    EXPECT_GT(held, 0u);
    const auto heldEvents =
        static_cast<std::int64_t>(core->fetchAllEntitiesOfType("DB_Events")->size());
    auto eventsInFile = [&] {
        return store::PersistentStoreCoordinator::countRowsInFile(core->storeFile(), "DB_Events")
            .value_or(-1);
    };
    EXPECT_LT(eventsInFile(), heldEvents);
    // Lifting the limit and waiting the longest save retry lets the pending save land, after which
    // the file matches memory.
    pragma("PRAGMA max_page_count = 1000000");
    loop().advance(MyCoreDataManager::kLongestSaveRetry);
    settle();
    EXPECT_FALSE(core->saveFailure());
    EXPECT_EQ(eventsInFile(), heldEvents);
    EXPECT_EQ(core_access::lastMinuteOfferCount(), held);
    EXPECT_FALSE(app.navigationController()->presentedViewController());
}

TEST_F(HomeScreenTest, SavesThatCannotReachTheDiskAreToldOncePerKind) {
    // Marking the first opening done skips the overlay, so each alert shows by itself.
    settings().setString("MY_LC_FIRST_OPENING_DONE", "YES");
    launch();
    for (const auto& [kind, key] : {std::pair{"full", "strlocErrorStoreFull"},
                                    std::pair{"readonly", "strlocErrorStoreReadOnly"},
                                    std::pair{"other", "strlocErrorStoreSave"}}) {
        // Each posted kind maps to its own title. The alert is dismissed before the next kind is
        // posted, so each alert is on top when checked.
        platform::current().notifications->post(core_access::saveFailedNotification(),
                                                platform::Json{{"kind", kind}, {"error", "x"}});
        loop().runPending();
        auto alert = std::dynamic_pointer_cast<ui::AlertController>(
            app.navigationController()->presentedViewController());
        ASSERT_NE(alert, nullptr) << kind;
        EXPECT_EQ(alert->alertTitle(), ui::loc(key));
        ui_test::snapshot(app.window(), std::string("home-disk-") + kind);
        alert->tapActionAtIndex(0);
        loop().runPending();
    }
}

TEST_F(HomeScreenTest, LaterStartShowsNoOverlay) {
    settings().setString("MY_LC_FIRST_OPENING_DONE", "YES");
    launch();
    // Once the first opening is recorded, no overlay appears even after 5 s.
    loop().advance(5s);
    EXPECT_FALSE(overlayShown());
    EXPECT_FALSE(home().isWaitingForFirstUpdate());
    ui_test::snapshot(app.window(), "home");
}

TEST_F(HomeScreenTest, AKindTileIsHeardAsItsTwoLinesAtEveryWidth) {
    settings().setString("MY_LC_FIRST_OPENING_DONE", "YES");
    launch();
    auto* tile = home().view()->findChild<QPushButton*>("btnEventiFAD");
    ASSERT_NE(tile, nullptr);
    // A narrow, a standard and a wide width, so the spoken name is checked against different
    // layouts.
    for (const int width : {320, 390, 1280}) {
        app.window()->resize(width, 844);
        settle();
        QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(tile);
        ASSERT_NE(heard, nullptr);
        // Not the spaced, wrapped lines drawn beside the badge.
        EXPECT_EQ(heard->text(QAccessible::Name),
                  ui::loc("strlocHome_EventsFAD") + ", " + ui::loc("strlocHome_EventsFAD_Detail"))
            << width;
    }
}

TEST_F(HomeScreenTest, SocialLinksOpenTheirDefaultPagesWhenNoConstantIsStored) {
    // A catalogue without constants.
    ASSERT_FALSE(platform::writeFileAtomically(dir_ / "empty.json", "{}").has_value());
    qputenv("ECM_CATALOGUE_DATABASE_URL",
            QByteArray::fromStdString((dir_ / "empty.json").string()));
    launch();
    qunsetenv("ECM_CATALOGUE_DATABASE_URL");
    auto* bar = home().view()->findChild<ScreenBar*>("screenBar");
    ASSERT_NE(bar, nullptr);
    bar->button("btnFacebook")->click();
    bar->button("btnLinkedin")->click();
    bar->button("btnInstagram")->click();
    // The opener records URLs in click order, so the defaults must come in Facebook, LinkedIn,
    // Instagram order.
    EXPECT_EQ(urlOpener().opened(),
              (std::vector<std::string>{screen_bar::defaultPage(screen_bar::Social::Facebook),
                                        screen_bar::defaultPage(screen_bar::Social::Linkedin),
                                        screen_bar::defaultPage(screen_bar::Social::Instagram)}));
}

TEST_F(HomeScreenTest, FavouritesOpenOnceAndInformationPushes) {
    launch();
    auto* bar = home().view()->findChild<ScreenBar*>("screenBar");
    bar->button("btnSettings")->click();
    // The second click opens nothing more: opened holds one Favorites and the stack holds two
    // screens.
    bar->button("btnSettings")->click();
    EXPECT_EQ(opened, (std::vector<Screen>{Screen::Favorites}));
    EXPECT_EQ(app.navigationController()->viewControllers().size(), 2u);
    app.navigationController()->popToRootViewControllerAnimated(false);
    bar->button("btnInfo")->click();
    EXPECT_EQ(opened, (std::vector<Screen>{Screen::Favorites, Screen::Info}));
    // Home's buttons open their screens.
    app.navigationController()->popToRootViewControllerAnimated(false);
    home().view()->findChild<QPushButton*>("btnEventiFAD")->click();
    EXPECT_EQ(opened.back(), Screen::EventsFAD);
    app.navigationController()->popToRootViewControllerAnimated(false);
    home().view()->findChild<QPushButton*>("btnArchive")->click();
    EXPECT_EQ(opened.back(), Screen::Archive);
    EXPECT_EQ(app.navigationController()->viewControllers().size(), 2u);
}

TEST_F(HomeScreenTest, LastMinuteButtonFollowsTheOffersWhileShown) {
    settings().setString("MY_LC_FIRST_OPENING_DONE", "YES");
    launch();
    const std::string value = "prod/Constants/EVENT_RES_LAST_MINUTE/details/value";
    // An empty offers value gives zero offers and hides the button.
    setInTree(value, "");
    EXPECT_EQ(core_access::lastMinuteOfferCount(), 0u);
    EXPECT_FALSE(lastMinuteShown());

    // A constants notification while the home screen is shown refreshes it.
    setInTree(value, "1441,1443,1447");
    ASSERT_GT(core_access::lastMinuteOfferCount(), 0u) << "the sample catalogue has offers";
    EXPECT_TRUE(lastMinuteShown());
    ui_test::snapshot(app.window(), "home-last-minute");

    // Covered by another screen it is not refreshed; the next appearance refreshes it.
    app.navigationController()->pushViewController(std::make_shared<ui::ViewController>(), false);
    setInTree(value, "no-such-event");
    EXPECT_TRUE(lastMinuteShown());
    app.navigationController()->popViewControllerAnimated(false);
    EXPECT_FALSE(lastMinuteShown());
}

TEST_F(HomeScreenTest, SocialLinksOpenTheStoredConstants) {
    settings().setString("MY_LC_FIRST_OPENING_DONE", "YES");
    launch();
    setInTree("prod/Constants/SOCIAL_LINKEDIN",
              {{"details",
                {{"constantId", "SOCIAL_LINKEDIN"}, {"value", "www.linkedin.com/company/prova"}}}});
    auto* bar = home().view()->findChild<ScreenBar*>("screenBar");
    bar->button("btnLinkedin")->click();
    ASSERT_EQ(urlOpener().opened().size(), 1u);
    EXPECT_EQ(urlOpener().opened()[0], "http://www.linkedin.com/company/prova");
}

} // namespace
