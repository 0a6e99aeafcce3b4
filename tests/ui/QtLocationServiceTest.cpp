/*
 * Tests ui::QtLocationService over a scripted QGeoPositionInfoSource, built by the factory the
 * service is given and kept by the fixture. The test sends positions and errors through that
 * source, then checks what MyLocationManager, a delegate and the notification center see. The
 * checks cover a system with no source, the first position granting permission, an access error
 * revoking it, and the distance filter.
 */
#include "ui/QtLocationService.h"

#include "UiTestSupport.h"
#include "services/MyLocationManager.h"

#include <QGeoCoordinate>
#include <QGeoPositionInfo>
#include <QGeoPositionInfoSource>
#include <gtest/gtest.h>

namespace {

using platform::LocationAuthorization;

// A position source the test speaks for.
class ScriptedSource final : public QGeoPositionInfoSource {
public:
    explicit ScriptedSource(QObject* parent) : QGeoPositionInfoSource(parent) {}
    // Only start, stop and request calls are counted. The other overrides give fixed answers, so
    // the service sees a source that supports every method and reports no error.
    QGeoPositionInfo lastKnownPosition(bool) const override { return {}; }
    PositioningMethods supportedPositioningMethods() const override {
        return AllPositioningMethods;
    }
    int minimumUpdateInterval() const override { return 0; }
    Error error() const override { return NoError; }
    void startUpdates() override { ++starts; }
    void stopUpdates() override { ++stops; }
    void requestUpdate(int) override { ++requests; }

    // Every position gets the same fixed timestamp. The horizontal accuracy is set only when it is
    // above zero, so the default of 0 leaves that attribute unset. The tests check their results
    // right after report returns.
    void report(double lat, double lon, double accuracy = 0) {
        QGeoPositionInfo info(QGeoCoordinate(lat, lon),
                              QDateTime::fromMSecsSinceEpoch(1715324400000, Qt::UTC));
        if (accuracy > 0) info.setAttribute(QGeoPositionInfo::HorizontalAccuracy, accuracy);
        emit positionUpdated(info);
    }
    int starts = 0;
    int stops = 0;
    int requests = 0;
};

class QtLocationServiceTest : public ui_test::UiTest {
protected:
    std::shared_ptr<ui::QtLocationService> service() {
        // source stays null until the service calls this factory. The tests read it only after
        // building a MyLocationManager.
        return std::make_shared<ui::QtLocationService>([this](QObject* parent) {
            source = new ScriptedSource(parent);
            return source;
        });
    }
    // Records the two notification names in the order they arrive. Tests call this at different
    // points, so events holds only what comes after that point.
    void observe() {
        for (const char* n : {"EVENT_LOCATION_FOUND_LOCATION", "EVENT_LOCATION_PERMISSION_CHANGED"})
            tokens.push_back(platform::current().notifications->addObserver(
                n, [this, n](const platform::Json&) { events.push_back(n); }));
    }
    // Removes the observers, which capture this, before events is destroyed with the fixture.
    ~QtLocationServiceTest() override {
        for (auto t : tokens)
            platform::current().notifications->removeObserver(t);
    }
    ScriptedSource* source = nullptr;
    std::vector<platform::NotificationCenter::Token> tokens;
    std::vector<std::string> events;
};

TEST_F(QtLocationServiceTest, ASystemWithoutASourceAnswersDenied) {
    // A factory that returns nullptr stands for a system without a position source.
    auto none = std::make_shared<ui::QtLocationService>([](QObject*) { return nullptr; });
    MyLocationManager manager(none);
    EXPECT_EQ(none->authorizationStatus(), LocationAuthorization::Denied);
    EXPECT_FALSE(manager.canAskPermission());
    EXPECT_FALSE(manager.permissionEnabled());
    EXPECT_FALSE(manager.getLocation().has_value());
}

TEST_F(QtLocationServiceTest, TheFirstPositionGrantsUseAndReachesTheManager) {
    observe();
    auto s = service();
    MyLocationManager manager(s);
    ASSERT_NE(source, nullptr);
    // Just building the manager has already asked the source for one position and started its
    // updates.
    EXPECT_EQ(s->authorizationStatus(), LocationAuthorization::NotDetermined);
    EXPECT_EQ(source->requests, 1) << "asking for permission asks for one position";
    EXPECT_EQ(source->starts, 1);

    source->report(45.4642, 9.19, 25);
    EXPECT_TRUE(manager.permissionEnabled());
    auto at = manager.getLocation();
    ASSERT_TRUE(at.has_value());
    EXPECT_DOUBLE_EQ(at->latitude, 45.4642);
    EXPECT_DOUBLE_EQ(at->longitude, 9.19);
    EXPECT_DOUBLE_EQ(at->horizontalAccuracy, 25);
    EXPECT_EQ(platform::toMillis(at->timestamp), 1715324400000);
    // The permission change is announced before the position that caused it.
    EXPECT_EQ(events, (std::vector<std::string>{"EVENT_LOCATION_PERMISSION_CHANGED",
                                                "EVENT_LOCATION_FOUND_LOCATION"}));
}

TEST_F(QtLocationServiceTest, AnAccessErrorDeniesAndClearsTheLastPosition) {
    auto s = service();
    MyLocationManager manager(s);
    source->report(41.9, 12.5);
    ASSERT_TRUE(manager.getLocation().has_value());
    // Observing only from here leaves out the events of the first position.
    observe();
    emit source->errorOccurred(QGeoPositionInfoSource::UpdateTimeoutError);
    EXPECT_TRUE(manager.permissionEnabled()) << "a time-out says nothing about permission";
    emit source->errorOccurred(QGeoPositionInfoSource::AccessError);
    EXPECT_EQ(s->authorizationStatus(), LocationAuthorization::Denied);
    EXPECT_FALSE(manager.getLocation().has_value());
    // On the access error, the cleared position is announced before the change of permission.
    EXPECT_EQ(events, (std::vector<std::string>{"EVENT_LOCATION_FOUND_LOCATION",
                                                "EVENT_LOCATION_PERMISSION_CHANGED"}));
}

TEST_F(QtLocationServiceTest, ADistanceFilterDropsSmallMoves) {
    auto s = service();
    std::vector<platform::Location> seen;
    // Ignores authorization changes and appends each batch of locations to the vector that seen
    // points to.
    struct Recorder : platform::LocationServiceDelegate {
        std::vector<platform::Location>* seen;
        void locationManager(platform::LocationService&, LocationAuthorization) override {}
        void locationManager(platform::LocationService&,
                             const std::vector<platform::Location>& l) override {
            seen->insert(seen->end(), l.begin(), l.end());
        }
    } recorder;
    recorder.seen = &seen;
    s->setDelegate(&recorder);
    // The second report is about 56 m from the first and is dropped. The third is about 111 m from
    // the first, the last one passed on, and is kept, so two locations reach the delegate.
    s->setDistanceFilter(100.0);
    s->startUpdatingLocation();
    source->report(45.0, 9.0);
    source->report(45.0005, 9.0); // about 56 m north
    source->report(45.001, 9.0);  // about 111 m from the first
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_DOUBLE_EQ(seen[1].latitude, 45.001);
    // With no filter, a report at the same place (a move of 0 m) still gets through.
    s->setDistanceFilter(std::nullopt);
    source->report(45.001, 9.0);
    EXPECT_EQ(seen.size(), 3u);
    // Clears the delegate before recorder, a local, goes out of scope.
    s->setDelegate(nullptr);

    platform::Location rome{41.9028, 12.4964};
    platform::Location milan{45.4642, 9.19};
    // Rome to Milan is about 477 km. The 2 km tolerance allows for the formula the service uses.
    EXPECT_NEAR(ui::QtLocationService::distanceMetres(rome, milan), 477000, 2000);
}

} // namespace
