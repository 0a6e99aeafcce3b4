#include "UiTestSupport.h"

#include "platform/rtdb/Database.h"
#include "services/MyApp.h"
#include "ui/Strings.h"
#include "ui/Style.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <cstdlib>

namespace ui_test {

namespace {

// One QApplication for the whole test program, on the offscreen platform.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "test_ui";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
        ui::applyStyle(*app_);
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

} // namespace

UiTest::UiTest() {
    platform_.emplace(platform::Platform::makeForTests(
        dir_.path(), testing_support::romeTime("2024-05-10 09:00:00")));
    ui::Strings::shared().load("it");
    MyApp::resetForTests();
    previousDatabase_ = platform::rtdb::Database::setInstance(nullptr);
}

UiTest::~UiTest() {
    pump();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    settle();
    // Managers and the database started by a screen belong to this test's platform.
    MyApp::resetForTests();
    platform::rtdb::Database::setInstance(previousDatabase_);
    settle();
    platform_.reset();
}

void UiTest::settle() {
    auto pool =
        std::dynamic_pointer_cast<platform::ThreadPoolQueue>(platform::current().background);
    for (int round = 0; round < 1000; ++round) {
        if (pool) pool->waitIdle();
        if (loop().runPending() == 0) {
            if (pool) pool->waitIdle();
            if (loop().runPending() == 0) return;
        }
    }
}

void UiTest::pump() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        loop().runPending();
    }
}

void snapshot(QWidget* widget, const std::string& name) {
    const char* dir = std::getenv("ECM_SNAPSHOT_DIR");
    if (!dir || !*dir || !widget) return;
    QDir().mkpath(QString::fromUtf8(dir));
    QCoreApplication::processEvents();
    widget->grab().save(QString::fromUtf8(dir) + "/" + QString::fromStdString(name) + ".png");
}

} // namespace ui_test
