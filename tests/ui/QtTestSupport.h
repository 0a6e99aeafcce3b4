#pragma once
// What the Qt test programs share: one offscreen application with the app's style sheet, the
// pump of Qt events and the manual main loop, and snapshots.
#include "platform/Platform.h"
#include "ui/Style.h"

#include <QApplication>
#include <QDir>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>

namespace qt_test {

// One QApplication for the whole test program, on the offscreen platform; made only when no
// other part of the program has made one.
class QtEnvironment : public ::testing::Environment {
public:
    explicit QtEnvironment(std::string program) : program_(std::move(program)) {}
    void SetUp() override {
        if (QCoreApplication::instance()) return;
        // ECM_TEST_PLATFORM names another (a suite that needs a real display).
        qputenv("QT_QPA_PLATFORM", qgetenv("ECM_TEST_PLATFORM").isEmpty()
                                       ? QByteArray("offscreen")
                                       : qgetenv("ECM_TEST_PLATFORM"));
        argv_[0] = program_.data();
        app_ = std::make_unique<QApplication>(argc_, argv_);
        ui::applyStyle(*app_);
    }
    void TearDown() override { app_.reset(); }

private:
    // QApplication keeps references to its arguments for its whole life.
    std::string program_;
    int argc_ = 1;
    char* argv_[2] = {nullptr, nullptr};
    std::unique_ptr<QApplication> app_;
};

// Runs posted Qt events (layout, deferred deletes) and the manual loop's ready tasks.
inline void pump(platform::ManualMainLoop& loop) {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        loop.runPending();
    }
}

// Runs Qt events until the condition holds, for work that comes from other threads or Qt's own
// timers (animations run on the wall clock). The deadline is generous: it only ends a test
// that would otherwise hang. Returns the condition's last answer.
inline bool waitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Leaves the processor to the threads the condition waits for.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Writes a PNG of the widget to $ECM_SNAPSHOT_DIR/<name>.png when that variable is set.
inline void saveSnapshot(QWidget* widget, const std::string& name) {
    const char* dir = std::getenv("ECM_SNAPSHOT_DIR");
    if (!dir || !*dir || !widget) return;
    QDir().mkpath(QString::fromUtf8(dir));
    QCoreApplication::processEvents();
    widget->grab().save(QString::fromUtf8(dir) + "/" + QString::fromStdString(name) + ".png");
}

inline void snapshot(QWidget* widget, const std::string& name) {
    saveSnapshot(widget, name);
}

} // namespace qt_test
