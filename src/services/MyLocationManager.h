#pragma once

#include "platform/LocationService.h"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// Asks for permission to use the device's position and keeps the last one reported. Posts
// "EVENT_LOCATION_FOUND_LOCATION" and "EVENT_LOCATION_PERMISSION_CHANGED" on the notification
// centre.
class MyLocationManager final : public platform::LocationServiceDelegate {
public:
    // The one instance over the default service (set before the first call; none: a machine
    // without a position service).
    static MyLocationManager& instance();
    static void setDefaultLocationService(std::shared_ptr<platform::LocationService> service);

    // Calls initialize(), which starts the updates at once.
    explicit MyLocationManager(std::shared_ptr<platform::LocationService> service);
    ~MyLocationManager() override;
    MyLocationManager(const MyLocationManager&) = delete;
    MyLocationManager& operator=(const MyLocationManager&) = delete;

    void initialize();
    bool permissionEnabled() const;
    bool canAskPermission() const;
    void askPermission();
    std::optional<platform::Location> getLocation() const;

    void locationManager(platform::LocationService& manager,
                         platform::LocationAuthorization status) override;
    void locationManager(platform::LocationService& manager,
                         const std::vector<platform::Location>& locations) override;

private:
    std::shared_ptr<platform::LocationService> locationManager_;
    mutable std::mutex mutex_;
    std::optional<platform::Location> lastLocation_;
};
