/*
 * Wraps a platform location service: the manager registers itself as its delegate, sets no
 * distance filter and best accuracy, asks for when-in-use permission unless it is denied or
 * restricted, and then starts updates. The service's callbacks store the newest position under a
 * mutex and post notifications; getLocation reads that copy. The shared instance uses the default
 * service set before its first use, or a service that reports no position.
 */
#include "services/MyLocationManager.h"

#include "platform/Platform.h"

namespace {

constexpr const char* kFoundLocation = "EVENT_LOCATION_FOUND_LOCATION";
constexpr const char* kPermissionChanged = "EVENT_LOCATION_PERMISSION_CHANGED";

std::mutex defaultMutex;
std::shared_ptr<platform::LocationService>& defaultService() {
    static std::shared_ptr<platform::LocationService> s;
    return s;
}

} // namespace

void MyLocationManager::setDefaultLocationService(std::shared_ptr<platform::LocationService> s) {
    std::lock_guard lock(defaultMutex);
    defaultService() = std::move(s);
}

MyLocationManager& MyLocationManager::instance() {
    // The default service is read only on the first call; a later setDefaultLocationService does
    // not change the shared instance.
    static MyLocationManager* shared = [] {
        std::shared_ptr<platform::LocationService> service;
        {
            std::lock_guard lock(defaultMutex);
            service = defaultService();
        }
        if (!service) service = std::make_shared<platform::UnavailableLocationService>();
        return new MyLocationManager(std::move(service)); // kept for the process
    }();
    return *shared;
}

MyLocationManager::MyLocationManager(std::shared_ptr<platform::LocationService> service)
    : locationManager_(service ? std::move(service)
                               : std::make_shared<platform::UnavailableLocationService>()) {
    initialize();
}

MyLocationManager::~MyLocationManager() {
    // Detaches this object so the service makes no further callbacks into a destroyed manager.
    locationManager_->setDelegate(nullptr);
}

void MyLocationManager::initialize() {
    locationManager_->setDelegate(this);
    locationManager_->setDistanceFilter(std::nullopt);
    locationManager_->setBestAccuracy();
    // The permission request is made before updates start; a denied or restricted status skips it.
    if (canAskPermission()) askPermission();
    locationManager_->startUpdatingLocation();
}

bool MyLocationManager::permissionEnabled() const {
    auto s = locationManager_->authorizationStatus();
    return s == platform::LocationAuthorization::AuthorizedWhenInUse ||
           s == platform::LocationAuthorization::AuthorizedAlways;
}

bool MyLocationManager::canAskPermission() const {
    auto s = locationManager_->authorizationStatus();
    return s != platform::LocationAuthorization::Denied &&
           s != platform::LocationAuthorization::Restricted;
}

void MyLocationManager::askPermission() {
    if (locationManager_->canRequestWhenInUseAuthorization())
        locationManager_->requestWhenInUseAuthorization();
}

std::optional<platform::Location> MyLocationManager::getLocation() const {
    std::lock_guard lock(mutex_);
    return lastLocation_;
}

void MyLocationManager::locationManager(platform::LocationService&,
                                        platform::LocationAuthorization status) {
    auto& center = *platform::current().notifications;
    // On denied or restricted the stored position is dropped and a found-location notice is
    // posted, so listeners read no position; the permission notice is posted for every status.
    if (status == platform::LocationAuthorization::Denied ||
        status == platform::LocationAuthorization::Restricted) {
        {
            std::lock_guard lock(mutex_);
            lastLocation_.reset();
        }
        center.post(kFoundLocation);
    }
    center.post(kPermissionChanged);
}

void MyLocationManager::locationManager(platform::LocationService&,
                                        const std::vector<platform::Location>& locations) {
    // An empty report keeps the previous position and posts nothing.
    if (locations.empty()) return;
    {
        std::lock_guard lock(mutex_);
        // The last element of the report is taken as the newest position.
        lastLocation_ = locations.back();
    }
    platform::current().notifications->post(kFoundLocation);
}
