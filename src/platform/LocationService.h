#pragma once

#include "platform/Clock.h"

#include <mutex>
#include <optional>
#include <vector>

namespace platform {

enum class LocationAuthorization {
    NotDetermined,
    Restricted,
    Denied,
    AuthorizedWhenInUse,
    AuthorizedAlways
};

struct Location {
    double latitude = 0;
    double longitude = 0;
    double horizontalAccuracy = 0; // metres
    TimePoint timestamp;
    bool operator==(const Location&) const = default;
};

class LocationService;

// Receives the service's reports, on the main queue.
class LocationServiceDelegate {
public:
    virtual ~LocationServiceDelegate() = default;
    virtual void locationManager(LocationService& manager, LocationAuthorization status) = 0;
    virtual void locationManager(LocationService& manager,
                                 const std::vector<Location>& locations) = 0;
};

// The device's position service.
class LocationService {
public:
    virtual ~LocationService() = default;

    // The delegate is not owned; clear it before it goes away.
    virtual void setDelegate(LocationServiceDelegate* delegate) = 0;
    // Metres a position must move before the next report; none: every change.
    virtual void setDistanceFilter(std::optional<double> metres) = 0;
    virtual void setBestAccuracy() = 0;
    virtual LocationAuthorization authorizationStatus() const = 0;
    // Whether the service can ask the user for use while the application is in use.
    virtual bool canRequestWhenInUseAuthorization() const = 0;
    virtual void requestWhenInUseAuthorization() = 0;
    virtual void startUpdatingLocation() = 0;
    virtual void stopUpdatingLocation() = 0;
};

// A machine without a position service: permission is denied and nothing is ever reported.
class UnavailableLocationService final : public LocationService {
public:
    void setDelegate(LocationServiceDelegate*) override {}
    void setDistanceFilter(std::optional<double>) override {}
    void setBestAccuracy() override {}
    LocationAuthorization authorizationStatus() const override {
        return LocationAuthorization::Denied;
    }
    bool canRequestWhenInUseAuthorization() const override { return false; }
    void requestWhenInUseAuthorization() override {}
    void startUpdatingLocation() override {}
    void stopUpdatingLocation() override {}
};

// A position service driven by the test: it records requests and reports what it is told to.
class FakeLocationService final : public LocationService {
public:
    explicit FakeLocationService(
        LocationAuthorization status = LocationAuthorization::NotDetermined);

    void setDelegate(LocationServiceDelegate* delegate) override;
    void setDistanceFilter(std::optional<double> metres) override;
    void setBestAccuracy() override;
    LocationAuthorization authorizationStatus() const override;
    bool canRequestWhenInUseAuthorization() const override { return true; }
    void requestWhenInUseAuthorization() override;
    void startUpdatingLocation() override;
    void stopUpdatingLocation() override;

    // Changes the status and tells the delegate.
    void changeAuthorization(LocationAuthorization status);
    void reportLocations(const std::vector<Location>& locations);

    int permissionRequests() const;
    bool updating() const;
    bool bestAccuracy() const;
    std::optional<double> distanceFilter() const;

private:
    LocationServiceDelegate* delegateNow() const;

    mutable std::mutex mutex_;
    LocationServiceDelegate* delegate_ = nullptr;
    LocationAuthorization status_;
    int requests_ = 0;
    bool updating_ = false;
    bool best_ = false;
    std::optional<double> filter_ = 0.0;
};

} // namespace platform
