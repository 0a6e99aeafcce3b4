#pragma once

#include "QtTestSupport.h"
#include "platform/Platform.h"
#include "platform/rtdb/Database.h"
#include "support/TestSupport.h"

#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>

namespace ui_test {

// Each UI test runs on a fresh platform in a temporary folder: fake clock, manual main loop
// (pumped by the test), recording URL opener; Italian texts and the app's style sheet.
class UiTest : public ::testing::Test {
protected:
    UiTest();
    ~UiTest() override;

    platform::ManualMainLoop& loop() { return *platform_->get().manualLoop(); }
    platform::RecordingUrlOpener& urlOpener() {
        return *std::dynamic_pointer_cast<platform::RecordingUrlOpener>(platform_->get().urlOpener);
    }
    // Runs posted Qt events (layout, deferred deletes) and the manual loop's ready tasks.
    void pump();
    // Runs main-loop tasks and background work until neither has anything left.
    void settle();

    testing_support::TempDir dir_;
    std::optional<platform::ScopedPlatform> platform_;
    std::shared_ptr<platform::rtdb::Database> previousDatabase_;
};

// The language the UI tests run in: "it", or the one $ECM_TEST_LANGUAGE names.
std::string testLanguage();

// A snapshot point: writes the PNG (see qt_test::saveSnapshot) and checks the layout and what the
// keyboard focus shows of the window, as it is and at the small phone size.
void snapshot(QWidget* window, const std::string& name);

} // namespace ui_test
