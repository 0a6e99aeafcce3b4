#pragma once

#include "platform/LocationService.h"

#include <QGeoPositionInfoSource>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

namespace ui {

// The device's position through Qt Positioning's default source (on Linux desktops the
// system's location service). The source is made on first use, on the main thread. A system
// without a source answers "denied", as a machine without a position service does. A desktop
// asks the user itself when the source starts, so the answer is known only when the source
// speaks: the first position means "authorised while in use", an access error "denied".
// Positions and status changes reach the delegate on the main thread.
class QtLocationService final : public QObject, public platform::LocationService {
    Q_OBJECT
public:
    // Makes the position source; null when the system has none.
    using SourceFactory = std::function<QGeoPositionInfoSource*(QObject* parent)>;

    // No factory: Qt Positioning's default source.
    explicit QtLocationService(SourceFactory factory = {});
    ~QtLocationService() override;

    void setDelegate(platform::LocationServiceDelegate* delegate) override;
    void setDistanceFilter(std::optional<double> metres) override;
    void setBestAccuracy() override;
    platform::LocationAuthorization authorizationStatus() const override;
    bool canRequestWhenInUseAuthorization() const override;
    void requestWhenInUseAuthorization() override;
    void startUpdatingLocation() override;
    void stopUpdatingLocation() override;

    // Great-circle distance in metres.
    static double distanceMetres(const platform::Location& a, const platform::Location& b);

private:
    QGeoPositionInfoSource* source() const;
    void positionUpdated(const QGeoPositionInfo& info);
    void errorOccurred(QGeoPositionInfoSource::Error error);
    void changeStatus(platform::LocationAuthorization status);

    SourceFactory factory_;
    mutable QPointer<QGeoPositionInfoSource> source_;
    mutable bool made_ = false;
    platform::LocationServiceDelegate* delegate_ = nullptr;
    platform::LocationAuthorization status_ = platform::LocationAuthorization::NotDetermined;
    std::optional<double> filter_;
    std::optional<platform::Location> lastReported_;
};

} // namespace ui
