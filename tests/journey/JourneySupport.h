#pragma once
// The whole app started by its launch steps as main() runs them, on a fresh data folder with the
// embedded sample catalogue, driven only by mouse, key and wheel input at positions of its real
// window; what the app hands to the desktop is recorded. Unlike main(), a journey claims no single
// instance (several journeys may run at once) and writes no first-screen snapshot.
#include "platform/Clock.h"
#include "platform/Json.h"
#include "platform/Platform.h"
#include "platform/UrlOpener.h"
#include "support/FakeOpener.h"
#include "support/TestSupport.h"

#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class AppLaunch;
class QWindow;
namespace ui {
class TableView;
class Window;
} // namespace ui

namespace journey {

// With ECM_SNAPSHOT_DIR set, a journey that loses its way leaves a picture of the window as
// it was: <dir>/journey-<test>.png.
void snapshotOnFailure(QWidget* window);

// Polls (events and timers keep running) until `done` holds or the deadline (15 s unless
// given) has passed.
bool eventually(const std::function<bool()>& done, int deadlineMs = 15000);

// The words a widget shows: a label's, a button's or a field's text; empty for other widgets.
QString shownText(const QWidget* w);
// Whether a shown text is `wanted`: the whole text, one of its lines, or the text shortened in
// its middle to fit ("Chiama +39…4410"); break opportunities the layout added do not count.
bool showsText(const QString& shown, const QString& wanted);
// The digits and the leading "+" of a phone number or of a "tel:" URI's number.
std::string dialledNumber(const std::string& text);

// The system's clock, which a test can stop and move by hand for a while: an animation's first
// frame or a flick's speed then does not hang on how busy the machine is. Once let go it runs
// on from where it stood, never back.
class HoldableClock final : public platform::Clock {
public:
    platform::TimePoint now() const override;
    // Held and moved with the wall time, which it never sets back.
    platform::MonotonicPoint monotonic() const override;
    void hold();
    void advance(std::chrono::milliseconds d);
    void letGo();

private:
    mutable std::mutex mutex_;
    std::optional<platform::TimePoint> held_;
    std::chrono::system_clock::duration shift_{};
};

class JourneyTest : public ::testing::Test {
protected:
    JourneyTest();
    ~JourneyTest() override;

    // Starts the app as main() does, for the first time on this data folder: waits until the
    // window shows the home screen and the first update's progress overlay has come and gone.
    void startApp();
    // Screens slide and pages glide as a user sees them (journeys turn animations off unless
    // asked); call before startApp.
    void keepAnimations();

    ui::Window* window() const;
    QWindow* handle() const;
    // The app's clock: the system's, until the test holds it.
    HoldableClock& clock() const { return *clock_; }

    // The screen the user sees: the top presented view (alert, sheet, composer, reader), else
    // the top screen of the navigation stack.
    QWidget* topScreen() const;
    // The page in the middle of the window: the page view of the reader on top found there; 0
    // when the reader is not on top. (The page bar names the page too, but it hides while the
    // user touches the page.)
    std::int64_t readerPageInSight() const;
    // The title in the top area of the screen shown.
    QString screenTitle() const;
    // A widget of the screen shown that is visible and shows `text` (see showsText); null if
    // none. With several, the first in the screen's tree.
    QWidget* findText(const QString& text) const;
    // A visible widget of the screen shown by object name.
    QWidget* findNamed(const QString& objectName) const;
    // The screen's table (the first visible one).
    ui::TableView* table() const;
    // The text of the line edit of that name on the screen shown (a marker when there is none).
    QString fieldText(const char* name) const;
    // Turns the wheel over the table, down to its end and then up to its top, until `found`
    // gives a widget; that widget, or null.
    QWidget* scrollTableUntil(const std::function<QWidget*()>& found);
    // Lets the app finish what the last input started (posted events and zero-time timers,
    // background work, screen transitions and animations): a check that something did not
    // happen must not pass before the app has acted. False when the app stays busy.
    [[nodiscard]] bool waitUntilIdle();
    // The texts of the rows of the table now in view, top to bottom; each row's visible texts
    // joined by " | ".
    QStringList visibleRows() const;
    // Every row of the table, read by scrolling it with the wheel from its top to its end.
    QStringList allRows();

    // Waits until the screen's title is `title`; reports the title seen otherwise.
    [[nodiscard]] bool waitForTitle(const QString& title);
    // Waits until a widget showing `text` is on the screen shown.
    [[nodiscard]] bool waitForText(const QString& text);

    // Input, always at the real window: a click at the centre of `w` when `w` is what the user
    // hits there (not covered, not scrolled away).
    [[nodiscard]] bool click(QWidget* w);
    [[nodiscard]] bool clickAt(QPoint windowPos);
    // Waits for a widget showing `text` and clicks it.
    [[nodiscard]] bool tap(const QString& text);
    // Waits for the widget of that object name and clicks it.
    [[nodiscard]] bool tapNamed(const QString& objectName);
    // Scrolls the table with the wheel until a row containing `text` is in view, then clicks it.
    [[nodiscard]] bool tapRow(const QString& text);
    // Taps the action of the sheet or alert shown.
    [[nodiscard]] bool tapAction(const QString& title);
    // The action titles of the sheet or alert shown, as shown.
    QStringList actionTitles() const;
    void type(const QString& text);
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Press, `steps` moves and release, from `from` to `to` in window coordinates.
    void drag(QPoint from, QPoint to, int steps = 12);
    // Wheel notches (positive: towards the top) over a window position, sent to the widget under
    // it.
    void wheel(QPoint windowPos, int notches);
    QPoint centreOf(const QWidget* w) const;

    // What the app handed to the desktop, in order.
    std::vector<std::string> opened() const { return desktop_->opened(); }
    // Waits until something more than `before` things was handed to the desktop; the last one.
    [[nodiscard]] std::optional<std::string> nextOpened(std::size_t before);

    // The catalogue tree the app runs on (the installed sample, dates resolved).
    platform::Json catalogueTree() const;

    testing_support::TempDir home_;
    // The desktop's opener: records what the app's desktop adapter hands it and opens nothing.
    std::unique_ptr<testing_support::FakeOpener> desktop_;
    std::shared_ptr<HoldableClock> clock_ = std::make_shared<HoldableClock>();
    std::optional<platform::ScopedPlatform> platform_;
    std::unique_ptr<AppLaunch> launch_;
};

} // namespace journey
