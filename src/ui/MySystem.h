#pragma once

#include <QColor>
#include <memory>
#include <mutex>
#include <string>

namespace ui {
class ViewController;
}

// Process-wide odds and ends of the device: a slot for a main-menu screen, the device's own
// UUID (made on first request and kept in settings under "DEVICE_UUID"), whether the app has a
// lateral menu (it has none) and the colour of navigation bars. Nothing in the app uses it.
class MySystem {
public:
    static constexpr const char* kDeviceUuidKey = "DEVICE_UUID";

    // The one instance, made on the first call under a class-wide lock.
    static MySystem& instance();

    void setMainMenuViewController(std::shared_ptr<ui::ViewController> vc);
    std::shared_ptr<ui::ViewController> mainMenuViewController() const;

    // The stored UUID; a new one is made and stored when none is.
    std::string getDeviceUUID();
    bool withLateralMenu() const { return false; }
    // "2b64b0".
    QColor getNavigationBarColor() const;

private:
    MySystem() = default;

    mutable std::mutex mutex_;
    std::shared_ptr<ui::ViewController> mainMenu_;
};
