/*
 * Adapts a Qt Positioning source to platform::LocationService. The source is made once, on the
 * first call that needs it, by the factory. Authorisation is not queried but inferred: a valid
 * position sets "authorised while in use", and an access or closed error sets "denied". Positions
 * pass through an optional distance filter measured from the last reported position before
 * reaching the delegate.
 */
#include "ui/QtLocationService.h"

#include "platform/Log.h"

#include <QGeoCoordinate>
#include <QGeoPositionInfo>
#include <cmath>
#include <numbers>

namespace ui {

using platform::LocationAuthorization;

QtLocationService::QtLocationService(SourceFactory factory) : factory_(std::move(factory)) {
    if (!factory_)
        factory_ = [](QObject* parent) {
            return QGeoPositionInfoSource::createDefaultSource(parent);
        };
}

QtLocationService::~QtLocationService() {
    // source_ is a QPointer, so this is skipped if the source is already deleted.
    if (source_) source_->stopUpdates();
}

QGeoPositionInfoSource* QtLocationService::source() const {
    // made_ is set even when the factory returns null, so a missing source is logged once and not
    // asked for again.
    if (!made_) {
        made_ = true;
        // The source is made lazily from const queries such as authorizationStatus, hence the
        // casts and the mutable members.
        auto* self = const_cast<QtLocationService*>(this);
        source_ = factory_(self);
        if (source_) {
            connect(source_, &QGeoPositionInfoSource::positionUpdated, self,
                    &QtLocationService::positionUpdated);
            connect(source_, &QGeoPositionInfoSource::errorOccurred, self,
                    &QtLocationService::errorOccurred);
        } else {
            platform::log("QtLocationService: the system has no position source");
        }
    }
    return source_;
}

void QtLocationService::setDelegate(platform::LocationServiceDelegate* delegate) {
    delegate_ = delegate;
}

void QtLocationService::setDistanceFilter(std::optional<double> metres) {
    filter_ = metres;
}

void QtLocationService::setBestAccuracy() {
    if (auto* s = source())
        s->setPreferredPositioningMethods(QGeoPositionInfoSource::AllPositioningMethods);
}

LocationAuthorization QtLocationService::authorizationStatus() const {
    // Without a source, Denied is reported whatever status_ holds.
    return source() ? status_ : LocationAuthorization::Denied;
}

bool QtLocationService::canRequestWhenInUseAuthorization() const {
    return source() != nullptr;
}

void QtLocationService::requestWhenInUseAuthorization() {
    // Asking for one position makes the system's location service ask the user.
    if (auto* s = source(); s && status_ == LocationAuthorization::NotDetermined)
        s->requestUpdate();
}

void QtLocationService::startUpdatingLocation() {
    if (auto* s = source()) s->startUpdates();
}

void QtLocationService::stopUpdatingLocation() {
    if (auto* s = source()) s->stopUpdates();
}

double QtLocationService::distanceMetres(const platform::Location& a, const platform::Location& b) {
    constexpr double kEarthRadius = 6371008.8;
    constexpr double kRad = std::numbers::pi / 180.0;
    const double dLat = (b.latitude - a.latitude) * kRad;
    const double dLon = (b.longitude - a.longitude) * kRad;
    const double h = std::sin(dLat / 2) * std::sin(dLat / 2) +
                     std::cos(a.latitude * kRad) * std::cos(b.latitude * kRad) *
                         std::sin(dLon / 2) * std::sin(dLon / 2);
    // Haversine formula. Two points one degree of latitude apart give h ≈ 7.615e-5, √h ≈
    // 0.0087266, and 2 × 6371008.8 × 0.0087266 ≈ 111195 m. The min keeps rounding near antipodes
    // from passing asin a value above 1.
    return 2 * kEarthRadius * std::asin(std::min(1.0, std::sqrt(h)));
}

void QtLocationService::changeStatus(LocationAuthorization status) {
    // Only a change reaches the delegate, so a stream of positions reports the authorisation once.
    if (status_ == status) return;
    status_ = status;
    if (delegate_) delegate_->locationManager(*this, status);
}

void QtLocationService::positionUpdated(const QGeoPositionInfo& info) {
    if (!info.isValid()) return;
    changeStatus(LocationAuthorization::AuthorizedWhenInUse);
    platform::Location location;
    location.latitude = info.coordinate().latitude();
    location.longitude = info.coordinate().longitude();
    // Without a reported accuracy, the Location keeps its own default.
    if (info.hasAttribute(QGeoPositionInfo::HorizontalAccuracy))
        location.horizontalAccuracy = info.attribute(QGeoPositionInfo::HorizontalAccuracy);
    location.timestamp = platform::fromMillis(info.timestamp().toMSecsSinceEpoch());
    // The first position always passes. Later ones are compared with the last reported position,
    // not the last received, so with a 10 m filter, steps of 4 m are dropped until the total drift
    // reaches 10 m. The status has already changed even for a dropped position.
    if (filter_ && lastReported_ && distanceMetres(*lastReported_, location) < *filter_) return;
    lastReported_ = location;
    if (delegate_) delegate_->locationManager(*this, std::vector<platform::Location>{location});
}

void QtLocationService::errorOccurred(QGeoPositionInfoSource::Error error) {
    // Refused by the user or the system, or the location service switched off: no positions
    // will come. A time-out without a fix says nothing about permission.
    if (error == QGeoPositionInfoSource::AccessError ||
        error == QGeoPositionInfoSource::ClosedError)
        changeStatus(LocationAuthorization::Denied);
}

} // namespace ui
