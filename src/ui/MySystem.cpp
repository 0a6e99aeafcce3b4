/*
 * Holds process-wide device details: one lazily made instance, a mutex-guarded main-menu slot, a
 * device UUID taken from settings or made once, and a fixed navigation-bar colour.
 */
#include "ui/MySystem.h"

#include "platform/Platform.h"
#include "ui/ViewController.h"

#include <QUuid>

MySystem& MySystem::instance() {
    static std::mutex classLock;
    static MySystem* shared = nullptr;
    std::lock_guard lock(classLock);
    if (!shared) shared = new MySystem(); // kept for the process
    return *shared;
}

void MySystem::setMainMenuViewController(std::shared_ptr<ui::ViewController> vc) {
    std::lock_guard lock(mutex_);
    mainMenu_ = std::move(vc);
}

std::shared_ptr<ui::ViewController> MySystem::mainMenuViewController() const {
    std::lock_guard lock(mutex_);
    return mainMenu_;
}

std::string MySystem::getDeviceUUID() {
    // The lock covers both the read and the write, so two first calls in this process return the
    // same UUID.
    std::lock_guard lock(mutex_);
    auto& settings = *platform::current().settings;
    // An empty stored string counts as no UUID and gets replaced.
    if (auto stored = settings.string(kDeviceUuidKey); stored && !stored->empty()) return *stored;
    // The UUID is 36 upper-case characters with hyphens and no braces.
    std::string uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
    settings.setValue(kDeviceUuidKey, uuid);
    return uuid;
}

QColor MySystem::getNavigationBarColor() const {
    return QColor(0x2b, 0x64, 0xb0);
}
