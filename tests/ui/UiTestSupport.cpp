/*
 * Sets up and tears down the shared fixture for UI tests. Construction builds a test platform in a
 * temporary folder, loads the strings for the test language, points maps at bundled blank tiles,
 * turns animations off, resets the app and detaches the current database. Destruction drains
 * events and work, then restores the database and drops the platform. `settle` alternates between
 * the background pool and the manual main loop until neither has work left.
 */
#include "UiTestSupport.h"

#include "FocusCheck.h"
#include "LayoutCheck.h"
#include "QtTestSupport.h"
#include "platform/rtdb/Database.h"
#include "services/MyApp.h"
#include "ui/Strings.h"

#include <QEvent>

namespace ui_test {

namespace {

// Registered during static initialisation, before any test runs; gtest takes ownership of the
// environment.
[[maybe_unused]] auto* const environment =
    ::testing::AddGlobalTestEnvironment(new qt_test::QtEnvironment("test_ui"));

} // namespace

UiTest::UiTest() {
    // The platform is created first, because the steps below go through `platform::current()`.
    platform_.emplace(platform::Platform::makeForTests(
        dir_.path(), testing_support::romeTime("2024-05-10 09:00:00")));
    ui::Strings::shared().load(testLanguage());
    // Maps draw their plain background: no tile server is asked during the tests.
    platform::current().settings->setString("KEY_MAP_TILE_URL",
                                            "bundle:no-map-tiles/{z}/{x}/{y}.png");
    // Screens change at once; the transition tests turn animations on again.
    platform::current().settings->setString("KEY_UI_ANIMATIONS", "DISABLED");
    MyApp::resetForTests();
    // The instance is set to null for the test, and the previous one is kept so the destructor can
    // put it back.
    previousDatabase_ = platform::rtdb::Database::setInstance(nullptr);
}

UiTest::~UiTest() {
    // Deferred deletes are flushed while this test's platform still exists. The second `settle`
    // runs work that the reset and restore may have started, and the platform is dropped last.
    pump();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    settle();
    // Managers and the database started by a screen belong to this test's platform.
    MyApp::resetForTests();
    platform::rtdb::Database::setInstance(previousDatabase_);
    settle();
    platform_.reset();
}

std::string testLanguage() {
    const char* lang = std::getenv("ECM_TEST_LANGUAGE");
    // An empty variable counts as unset.
    return lang && *lang ? lang : "it";
}

void snapshot(QWidget* window, const std::string& name) {
    const std::string lang = testLanguage();
    // For example, "home" in "en" becomes the point "home-en"; Italian keeps the bare name.
    const std::string point = lang == "it" ? name : name + "-" + lang;
    qt_test::saveSnapshot(window, point);
    checkLayout(window, QString::fromStdString(point));
    checkFocus(window, QString::fromStdString(point));
}

void UiTest::settle() {
    auto pool =
        std::dynamic_pointer_cast<platform::ThreadPoolQueue>(platform::current().background);
    // A main-loop task can start background work, and background work can post tasks, so the loop
    // only returns after a second pass also finds nothing. After 1000 rounds it returns without a
    // check.
    for (int round = 0; round < 1000; ++round) {
        if (pool) pool->waitIdle();
        if (loop().runPending() == 0) {
            if (pool) pool->waitIdle();
            if (loop().runPending() == 0) return;
        }
    }
}

void UiTest::pump() {
    qt_test::pump(loop());
}

} // namespace ui_test
