/*
 * Records what the code under test asks of the position service and lets the test push
 * authorization changes and positions to the delegate. Every field is guarded by one mutex. A
 * permission request only counts, and changes no status, so a test answers it with
 * changeAuthorization.
 */
#include "platform/LocationService.h"

namespace platform {

FakeLocationService::FakeLocationService(LocationAuthorization status) : status_(status) {}

void FakeLocationService::setDelegate(LocationServiceDelegate* delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = delegate;
}

void FakeLocationService::setDistanceFilter(std::optional<double> metres) {
    std::lock_guard lock(mutex_);
    filter_ = metres;
}

void FakeLocationService::setBestAccuracy() {
    std::lock_guard lock(mutex_);
    best_ = true;
}

LocationAuthorization FakeLocationService::authorizationStatus() const {
    std::lock_guard lock(mutex_);
    return status_;
}

void FakeLocationService::requestWhenInUseAuthorization() {
    std::lock_guard lock(mutex_);
    // Counted only: the status stays as it is until the test calls changeAuthorization.
    ++requests_;
}

void FakeLocationService::startUpdatingLocation() {
    std::lock_guard lock(mutex_);
    updating_ = true;
}

void FakeLocationService::stopUpdatingLocation() {
    std::lock_guard lock(mutex_);
    updating_ = false;
}

// Copies the pointer under the lock so callers can call the delegate with no lock held.
LocationServiceDelegate* FakeLocationService::delegateNow() const {
    std::lock_guard lock(mutex_);
    return delegate_;
}

void FakeLocationService::changeAuthorization(LocationAuthorization status) {
    {
        std::lock_guard lock(mutex_);
        status_ = status;
    }
    // The lock is released before the delegate runs, so the delegate may call back into this
    // service, for example authorizationStatus, without locking the non-recursive mutex twice.
    if (auto* d = delegateNow()) d->locationManager(*this, status);
}

void FakeLocationService::reportLocations(const std::vector<Location>& locations) {
    // Nothing is stored: the delegate receives the list as given, on the calling thread.
    if (auto* d = delegateNow()) d->locationManager(*this, locations);
}

int FakeLocationService::permissionRequests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

bool FakeLocationService::updating() const {
    std::lock_guard lock(mutex_);
    return updating_;
}

bool FakeLocationService::bestAccuracy() const {
    std::lock_guard lock(mutex_);
    return best_;
}

std::optional<double> FakeLocationService::distanceFilter() const {
    std::lock_guard lock(mutex_);
    return filter_;
}

} // namespace platform
