/*
 * Gives journey tests a whole running app to drive. A global gtest environment makes one offscreen
 * QApplication for the process. Each JourneyTest installs a fresh platform on its own data folder,
 * with a holdable clock and a desktop adapter that records what it is handed; startApp then runs
 * AppLaunch and waits out the first catalogue update. The helpers find what the top screen shows,
 * by text, object name or table row, and act only through synthetic mouse, key and wheel input at
 * window positions, polling with eventually so that the event loop keeps running. The destructor
 * takes the app down in the order main() ends.
 */
#include "JourneySupport.h"

#include "platform/LocalCalendar.h"
#include "platform/Log.h"
#include "platform/calendar/EventStore.h"
#include "platform/rtdb/Database.h"
#include "screens/AppLaunch.h"
#include "screens/ScreensSetup.h"
#include "services/MyApp.h"
#include "services/MyCalendarManager.h"
#include "services/MyEventFilterManager.h"
#include "services/MyNotificationManager.h"
#include "sync/SampleCatalogue.h"
#include "ui/AlertController.h"
#include "ui/DesktopUrlOpener.h"
#include "ui/NavigationController.h"
#include "ui/ProgressOverlay.h"
#include "ui/QtMainLoop.h"
#include "ui/Strings.h"
#include "ui/Style.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "ui/Transition.h"
#include "ui/Window.h"
#include "viewers/PdfPageRendererEngine.h"
#include "viewers/reader/ReaderOpener.h"
#include "viewers/reader/ReaderViewController.h"

#include <QAbstractAnimation>
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>

namespace journey {

namespace {

// The same 15 s that eventually waits by default; window-exposure, window-activation and
// event-loop-turn waits use it as their bound.
constexpr int kPatienceMs = 15000;

// One QApplication for the program, offscreen, with the app's look.
class JourneyEnvironment : public ::testing::Environment {
public:
    // The platform variable is set before the QApplication exists, because the platform plugin is
    // chosen when the application is constructed.
    void SetUp() override {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = std::make_unique<QApplication>(argc_, argv_);
        QApplication::setApplicationName("ecm-catalogue");
        ui::applyStyle(*app_);
    }
    void TearDown() override { app_.reset(); }

private:
    // argc and argv are members because QApplication keeps references to them for its whole life,
    // so they must outlive app_.
    char name_[13] = "test_journey";
    int argc_ = 1;
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};

// Registering at static-initialisation time makes gtest run SetUp before the first test and
// TearDown after the last one.
[[maybe_unused]] auto* const environment =
    ::testing::AddGlobalTestEnvironment(new JourneyEnvironment);

// Walks up from w's parent and stops before `stop`, so a table that is `stop` itself, or lies
// above it, does not count; screenTitle uses this to skip title labels that belong to table cells.
bool isInsideTable(const QWidget* w, const QWidget* stop) {
    for (auto* p = w->parentWidget(); p && p != stop; p = p->parentWidget())
        if (qobject_cast<const ui::TableView*>(p)) return true;
    return false;
}

// Builds a one-line description for failure messages, for example `QPushButton "save" showing
// "Salva"`; a null widget reads "nothing".
QString describe(const QWidget* w) {
    if (!w) return "nothing";
    QString d = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty()) d += " \"" + w->objectName() + "\"";
    const QString text = shownText(w);
    if (!text.isEmpty()) d += " showing \"" + text + "\"";
    return d;
}

// The visible texts of a row, in reading order.
QString rowText(QWidget* cell) {
    // Collects only visible widgets with non-empty text, then orders them by their top-left corner
    // in the cell's coordinates: by y first, then by x. The stable sort keeps findChildren's order
    // when two widgets share a corner.
    QStringList parts;
    std::vector<QWidget*> shown;
    for (auto* w : cell->findChildren<QWidget*>())
        if (w->isVisible() && !shownText(w).isEmpty()) shown.push_back(w);
    std::stable_sort(shown.begin(), shown.end(), [cell](QWidget* a, QWidget* b) {
        const QPoint pa = a->mapTo(cell, QPoint(0, 0));
        const QPoint pb = b->mapTo(cell, QPoint(0, 0));
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    for (auto* w : shown)
        parts << shownText(w).trimmed();
    return parts.join(" | ");
}

} // namespace

// With ECM_SNAPSHOT_DIR set, a journey that loses its way leaves a picture of the window as
// it was: <dir>/journey-<test>.png.
void snapshotOnFailure(QWidget* window) {
    // Nothing is written when the variable is unset or empty, when no window exists, or when no
    // test is running.
    const char* dir = std::getenv("ECM_SNAPSHOT_DIR");
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!dir || !*dir || !window || !test) return;
    QDir().mkpath(QString::fromUtf8(dir));
    window->grab().save(QString::fromUtf8(dir) + "/journey-" + test->name() + ".png");
}

bool eventually(const std::function<bool()>& done, int deadlineMs) {
    // QTest::qWaitFor processes events and sleeps in short slices between checks, so timers,
    // posted work and repaints go on while it waits; it returns the last result of `done`.
    return QTest::qWaitFor(done, deadlineMs);
}

QString shownText(const QWidget* w) {
    // Only labels, buttons, line edits and plain-text edits count as showing text; every other
    // widget gives an empty string and is ignored by findText and rowText.
    if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
    if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->text();
    if (auto* p = qobject_cast<const QPlainTextEdit*>(w)) return p->toPlainText();
    return {};
}

bool showsText(const QString& shownWithBreaks, const QString& wanted) {
    // Break opportunities a layout adds (zero-width space, soft hyphen) are not seen.
    QString shown = shownWithBreaks;
    // Removing these characters first lets a title that the layout broke with hidden markers
    // compare equal to the plain text.
    shown.remove(QChar(0x200B)).remove(QChar(0x00AD));
    if (shown.isEmpty()) return false;
    if (shown == wanted) return true;
    for (const auto& line : shown.split('\n'))
        if (line.trimmed() == wanted) return true;
    // A title wrapped onto several lines.
    if (shown.contains('\n')) {
        QString joined = shown;
        // Two joinings are tried: the lines glued with nothing between them (a word split across
        // lines) and simplified(), which turns each break into one space (a break between words).
        if (joined.remove('\n') == wanted || shown.simplified() == wanted) return true;
    }
    // An elided text has exactly one ellipsis, not at its start. For example, shown "Chiama
    // +39…4410" gives head "Chiama +39" and tail "4410"; wanted "Chiama +39 06 4410" is longer
    // than both together, starts with the head and ends with the tail, so it matches. The length
    // check demands that something was actually cut.
    const qsizetype cut = shown.indexOf(QChar(0x2026));
    if (cut > 0 && shown.count(QChar(0x2026)) == 1) {
        const QString head = shown.left(cut);
        const QString tail = shown.mid(cut + 1);
        return wanted.size() > head.size() + tail.size() && wanted.startsWith(head) &&
               wanted.endsWith(tail);
    }
    return false;
}

std::string dialledNumber(const std::string& text) {
    std::string number = text;
    if (number.rfind("tel:", 0) == 0) number = number.substr(4);
    while (number.rfind("/", 0) == 0)
        number = number.substr(1);
    std::string out;
    for (std::size_t i = 0; i < number.size(); ++i) {
        const char c = number[i];
        // A percent escape is decoded only when two characters follow the '%'. Only an escaped '+'
        // is kept; any other escape, such as %20 for a space, is dropped with its two hex digits.
        // Trace: "tel:%2B39%20012" gives "+", then "39", nothing for %20, then "012", which is
        // "+39012".
        if (c == '%' && i + 2 < number.size()) {
            const std::string hex = number.substr(i + 1, 2);
            const char byte = static_cast<char>(std::strtol(hex.c_str(), nullptr, 16));
            if (byte == '+') out += '+';
            i += 2;
            continue;
        }
        // A literal '+' is kept only as the first character of the output; later '+' signs and all
        // non-digits are dropped.
        if ((c >= '0' && c <= '9') || (c == '+' && out.empty())) out += c;
    }
    return out;
}

platform::TimePoint HoldableClock::now() const {
    std::lock_guard lock(mutex_);
    // While held, time stands at held_; otherwise it is the system time plus the shift left by the
    // last letGo.
    return held_ ? *held_ : std::chrono::system_clock::now() + shift_;
}

platform::MonotonicPoint HoldableClock::monotonic() const {
    // Derived from now(), so the monotonic time stops and moves with hold and advance as well.
    return platform::MonotonicPoint(
        std::chrono::duration_cast<platform::MonotonicPoint::duration>(now().time_since_epoch()));
}

void HoldableClock::hold() {
    std::lock_guard lock(mutex_);
    // Holding twice keeps the first held time; the second call changes nothing.
    if (!held_) held_ = std::chrono::system_clock::now() + shift_;
}

void HoldableClock::advance(std::chrono::milliseconds d) {
    std::lock_guard lock(mutex_);
    // Ignored unless the clock is held, so advance never moves a running clock.
    if (held_) *held_ += d;
}

void HoldableClock::letGo() {
    std::lock_guard lock(mutex_);
    if (!held_) return;
    // The new shift makes now() continue from the held time. For example, held and advanced by
    // 2000 ms, then let go 500 ms later in real time, the shift grows by 1500 ms.
    shift_ = *held_ - std::chrono::system_clock::now();
    held_.reset();
}

JourneyTest::JourneyTest() {
    // The data folder of this run, as the app finds it.
    ::setenv("ECM_CATALOGUE_HOME", home_.path().c_str(), 1);
    ::unsetenv("ECM_CATALOGUE_DATABASE_URL");
    // The language is loaded before the calendar is built, because its date locale is read from
    // the loaded language.
    ui::Strings::shared().load("it");
    auto p = platform::Platform::makeDefault();
    p.mainLoop = std::make_shared<ui::QtMainLoop>();
    // The app and the test share one HoldableClock, so clock().hold() stops the app's time too.
    p.clock = clock_;
    // Addresses go through the desktop adapter, as in the app, to an opener that records them.
    desktop_ = std::make_unique<testing_support::FakeOpener>();
    p.urlOpener =
        std::make_shared<ui::DesktopUrlOpener>(QString::fromStdString(desktop_->program()));
    p.calendar = std::make_shared<platform::LocalCalendar>(
        std::string(), ui::Strings::dateLocale(ui::Strings::shared().language()));
    // platform::current() is used only from here on, after platform_ holds the scoped platform
    // built above.
    platform_.emplace(std::move(p));
    auto& settings = *platform::current().settings;
    settings.setValue("KEY_LAUNCH_DELAY_MS", platform::Json(0));
    // Screens change at once; maps draw their plain background, asking no tile server.
    settings.setString("KEY_UI_ANIMATIONS", "DISABLED");
    settings.setString("KEY_MAP_TILE_URL", "bundle:no-map-tiles/{z}/{x}/{y}.png");
    platform::setLogEnabled(false);
    // Resets the process-wide app singleton and the database instance so that nothing carries over
    // from an earlier journey in the same process.
    MyApp::resetForTests();
    platform::rtdb::Database::setInstance(nullptr);
    screens_setup::install();
    // The process-wide calendar keeps its folder from its first use: this run's data folder.
    MyCalendarManager::instance().setEventStore(std::make_shared<platform::calendar::EventStore>(
        platform::current().paths->applicationSupport() / "calendars"));
    installReaderOpener();
    viewers::installPdfPageRenderer();
}

JourneyTest::~JourneyTest() {
    // As main() ends: the window and its screens go, then background work ends before the
    // services it uses.
    launch_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The background pool is drained twice: once before the services are reset, and again
    // afterwards for work queued while they were reset. Deferred deletes are flushed at both ends.
    if (auto pool =
            std::dynamic_pointer_cast<platform::ThreadPoolQueue>(platform::current().background))
        pool->waitIdle();
    QCoreApplication::processEvents();
    MyApp::resetForTests();
    platform::rtdb::Database::setInstance(nullptr);
    MyEventFilterManager::setCatalogue({});
    MyNotificationManager::setEventLookup({});
    MyNotificationManager::setLocalizer({});
    if (auto pool =
            std::dynamic_pointer_cast<platform::ThreadPoolQueue>(platform::current().background))
        pool->waitIdle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The platform goes before the recording opener, and logging is turned back on only after
    // everything else is down.
    platform_.reset();
    desktop_.reset();
    platform::setLogEnabled(true);
}

void JourneyTest::keepAnimations() {
    // Overrides the DISABLED value the constructor stored; it must run before startApp, while the
    // app has not yet read the setting.
    platform::current().settings->setString("KEY_UI_ANIMATIONS", "ENABLED");
}

void JourneyTest::startApp() {
    launch_ = std::make_unique<AppLaunch>();
    launch_->start();
    // ASSERT_* inside a void method returns from startApp on failure, so each later step runs only
    // after the earlier one held.
    ASSERT_TRUE(eventually([this] { return launch_->isLaunched() && window()->isVisible(); }))
        << "the window did not appear";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(handle(), kPatienceMs));
    // The user's keys go to this window.
    window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(handle(), kPatienceMs));
    ASSERT_TRUE(waitForTitle("Catalogo ECM"));
    // A first start: the catalogue's first update runs behind the progress overlay.
    const QString updating = ui::loc("strlocUpdatingFirstTime");
    auto overlayShown = [&] {
        for (auto* o : window()->findChildren<ui::ProgressOverlay*>())
            if (o->isVisible() && o->labelText() == updating) return true;
        return false;
    };
    ASSERT_TRUE(eventually(overlayShown)) << "no progress overlay on a first start";
    // The whole catalogue is read and stored first; a busy machine takes its time.
    ASSERT_TRUE(eventually([&] { return !overlayShown(); }, 4 * kPatienceMs))
        << "the first update's overlay stayed up";
}

ui::Window* JourneyTest::window() const {
    return launch_ ? launch_->window() : nullptr;
}

QWindow* JourneyTest::handle() const {
    return window() ? window()->windowHandle() : nullptr;
}

std::int64_t JourneyTest::readerPageInSight() const {
    // Returns the key of the first visible page view whose on-screen rectangle covers the window's
    // centre; it also returns 0 when the reader is on top but no page covers that point.
    auto* reader =
        window() ? qobject_cast<ReaderViewController*>(window()->topmostViewController()) : nullptr;
    if (!reader) return 0;
    const QPoint middle = window()->rect().center();
    for (const auto& [page, view] : reader->contentViews()) {
        if (!view || !view->isVisible()) continue;
        const QRect onScreen(view->mapTo(window(), QPoint(0, 0)), view->size());
        if (onScreen.contains(middle)) return page;
    }
    return 0;
}

QWidget* JourneyTest::topScreen() const {
    auto* w = window();
    if (!w) return nullptr;
    ui::ViewController* top = w->topmostViewController();
    // A navigation controller on top stands for its top pushed screen; any other presented
    // controller (alert, sheet, reader) is itself the screen.
    if (auto* nav = qobject_cast<ui::NavigationController*>(top)) {
        if (auto shown = nav->topViewController()) return shown->view();
    }
    return top ? top->view() : nullptr;
}

QString JourneyTest::screenTitle() const {
    QWidget* screen = topScreen();
    if (!screen) return {};
    // The title is searched in the "topBar" child when there is one, otherwise anywhere in the
    // screen. The three object names are tried in order, and the first visible label outside any
    // table wins.
    QWidget* bar = screen->findChild<QWidget*>("topBar");
    QWidget* where = bar ? bar : screen;
    for (const char* name : {"pageTitle", "titlePage", "titleLabel"}) {
        for (auto* l : where->findChildren<QLabel*>(name))
            if (l->isVisible() && !isInsideTable(l, screen)) return l->text();
    }
    return {};
}

QWidget* JourneyTest::findText(const QString& text) const {
    QWidget* screen = topScreen();
    if (!screen) return nullptr;
    // findChildren walks the tree recursively, so the first match is the first in that order, not
    // the topmost on screen.
    for (auto* w : screen->findChildren<QWidget*>())
        if (w->isVisible() && showsText(shownText(w), text)) return w;
    return nullptr;
}

QWidget* JourneyTest::findNamed(const QString& objectName) const {
    QWidget* screen = topScreen();
    if (!screen) return nullptr;
    // The screen itself is checked first, because findChildren looks only at descendants.
    if (screen->objectName() == objectName && screen->isVisible()) return screen;
    for (auto* w : screen->findChildren<QWidget*>(objectName))
        if (w->isVisible()) return w;
    return nullptr;
}

ui::TableView* JourneyTest::table() const {
    QWidget* screen = topScreen();
    if (!screen) return nullptr;
    for (auto* t : screen->findChildren<ui::TableView*>())
        if (t->isVisible()) return t;
    return nullptr;
}

QStringList JourneyTest::visibleRows() const {
    QStringList rows;
    ui::TableView* t = table();
    if (!t) return rows;
    QWidget* port = t->viewport();
    std::vector<std::pair<int, QWidget*>> shown;
    for (auto* cell : t->visibleCells()) {
        QWidget* w = cell;
        // A row counts when at least half its height is inside the viewport. For example, a 44 px
        // row with 22 px in view counts (44 is not below 44), and with 20 px in view it does not.
        if (!w->isVisible()) continue;
        const QRect r(w->mapTo(port, QPoint(0, 0)), w->size());
        // A row counts once most of it is in view.
        const QRect seen = r.intersected(port->rect());
        if (seen.height() * 2 < r.height()) continue;
        shown.emplace_back(r.top(), w);
    }
    std::sort(shown.begin(), shown.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [y, w] : shown)
        rows << rowText(w);
    return rows;
}

QStringList JourneyTest::allRows() {
    QStringList rows;
    ui::TableView* t = table();
    if (!t) return rows;
    // All wheel turns go over the centre of the viewport, so the table is the widget that receives
    // them.
    const QPoint over = centreOf(t->viewport());
    std::map<int, QString> byIndex;
    // The map is keyed by section and row, so a row seen on several passes is stored once and the
    // result comes out in table order, as long as a section has fewer than 100000 rows.
    auto collect = [&] {
        QWidget* port = t->viewport();
        for (auto* cell : t->visibleCells()) {
            QWidget* w = cell;
            const QRect r(w->mapTo(port, QPoint(0, 0)), w->size());
            if (r.intersected(port->rect()).height() * 2 < r.height()) continue;
            if (auto ip = t->indexPathForCell(cell))
                byIndex[ip->section * 100000 + ip->row] = rowText(w);
        }
    };
    // To the top, then down a notch at a time until the view stops moving.
    for (int i = 0; i < 200; ++i) {
        const int before = t->verticalScrollBar()->value();
        // Positive notches scroll towards the top; five per turn reach the top quickly, and a turn
        // that leaves the scroll bar where it was ends the climb.
        wheel(over, 5);
        if (t->verticalScrollBar()->value() == before) break;
    }
    collect();
    for (int i = 0; i < 500; ++i) {
        const int before = t->verticalScrollBar()->value();
        // Downward moves go one notch at a time, collecting after each, so no row passes out of
        // view between two readings.
        wheel(over, -1);
        collect();
        if (t->verticalScrollBar()->value() == before) break;
    }
    for (const auto& [index, text] : byIndex)
        rows << text;
    return rows;
}

bool JourneyTest::waitForTitle(const QString& title) {
    if (eventually([&] { return screenTitle() == title; })) return true;
    snapshotOnFailure(window());
    ADD_FAILURE() << "expected the screen titled \"" << title.toStdString() << "\", saw \""
                  << screenTitle().toStdString() << "\" (" << describe(topScreen()).toStdString()
                  << ")";
    return false;
}

bool JourneyTest::waitForText(const QString& text) {
    if (eventually([&] { return findText(text) != nullptr; })) return true;
    QStringList seen;
    if (QWidget* screen = topScreen())
        for (auto* w : screen->findChildren<QWidget*>())
            if (w->isVisible() && !shownText(w).isEmpty()) seen << shownText(w);
    snapshotOnFailure(window());
    ADD_FAILURE() << "no \"" << text.toStdString() << "\" on the screen titled \""
                  << screenTitle().toStdString()
                  << "\"; it shows: " << seen.join(" / ").toStdString();
    return false;
}

QPoint JourneyTest::centreOf(const QWidget* w) const {
    // Window coordinates, the form clickAt, drag and wheel take.
    return w->mapTo(window(), w->rect().center());
}

bool JourneyTest::click(QWidget* w) {
    if (!w) {
        ADD_FAILURE() << "nothing to click";
        return false;
    }
    const QPoint at = centreOf(w);
    QWidget* under = window()->childAt(at);
    // What takes the click there is the widget itself, one of its children, or a container
    // that handles clicks for it (a grid's viewport): nothing else covers it.
    // The point must lie inside every widget between, or the child is scrolled or clipped away.
    bool handledByContainer = under && under->isAncestorOf(w);
    // Checks every widget from w up to `under`. If the point falls outside any of them, w is
    // scrolled or clipped out of view, and the container does not stand in for it.
    for (const QWidget* p = w; handledByContainer && p != under; p = p->parentWidget())
        handledByContainer = p->rect().contains(p->mapFrom(window(), at));
    // Passes when the widget under the point is w, a child of w, or a container of w that holds
    // the point; anything else means something covers w.
    if (under != w && !w->isAncestorOf(under) && !handledByContainer) {
        snapshotOnFailure(window());
        ADD_FAILURE() << "the user cannot click " << describe(w).toStdString() << ": at (" << at.x()
                      << ", " << at.y() << ") is " << describe(under).toStdString();
        return false;
    }
    return clickAt(at);
}

bool JourneyTest::clickAt(QPoint windowPos) {
    if (!window()->rect().contains(windowPos)) {
        ADD_FAILURE() << "(" << windowPos.x() << ", " << windowPos.y() << ") is outside the window";
        return false;
    }
    // The click goes to the QWindow handle, so it takes the same path a real click does, through
    // the window's own routing of events to widgets.
    QTest::mouseClick(handle(), Qt::LeftButton, Qt::NoModifier, windowPos);
    return true;
}

bool JourneyTest::tap(const QString& text) {
    if (!waitForText(text)) return false;
    // The widget is looked up again after the wait, because the one found during polling may since
    // have been replaced.
    return click(findText(text));
}

bool JourneyTest::tapNamed(const QString& objectName) {
    if (!eventually([&] { return findNamed(objectName) != nullptr; })) {
        ADD_FAILURE() << "no visible \"" << objectName.toStdString() << "\" on the screen titled \""
                      << screenTitle().toStdString() << "\"";
        return false;
    }
    return click(findNamed(objectName));
}

bool JourneyTest::tapRow(const QString& text) {
    // Matches a cell by substring of its joined row text, and only when the cell's centre lies
    // inside the viewport, so half-hidden rows are not clicked.
    auto rowWith = [&]() -> QWidget* {
        ui::TableView* t = table();
        if (!t) return nullptr;
        QWidget* port = t->viewport();
        for (auto* cell : t->visibleCells()) {
            QWidget* w = cell;
            const QRect r(w->mapTo(port, QPoint(0, 0)), w->size());
            if (!port->rect().contains(r.center())) continue;
            if (rowText(w).contains(text)) return w;
        }
        return nullptr;
    };
    // The rows may still be arriving from the catalogue.
    if (!eventually([&] { return table() != nullptr && !visibleRows().isEmpty(); })) {
        ADD_FAILURE() << "no rows on the screen titled \"" << screenTitle().toStdString() << "\"";
        return false;
    }
    QWidget* row = scrollTableUntil(rowWith);
    if (!row) {
        ADD_FAILURE() << "no row with \"" << text.toStdString()
                      << "\"; rows in view: " << visibleRows().join(" // ").toStdString();
        return false;
    }
    // The row's centre, unless a control of the row sits there: its left part.
    return clickAt(row->mapTo(window(), QPoint(row->width() / 4, row->height() / 2)));
}

QString JourneyTest::fieldText(const char* name) const {
    auto* field = qobject_cast<QLineEdit*>(findNamed(name));
    return field ? field->text() : QStringLiteral("<no field %1>").arg(name);
}

QWidget* JourneyTest::scrollTableUntil(const std::function<QWidget*()>& found) {
    ui::TableView* t = table();
    // Without a table, found is asked once, with no scrolling.
    if (!t) return found();
    const QPoint over = centreOf(t->viewport());
    // Goes down first (-1 moves towards the end), then back up; each direction stops at 300
    // notches, at a notch that does not move the scroll bar, or as soon as found gives a widget.
    for (int notch : {-1, 1}) {
        for (int i = 0; i < 300 && !found(); ++i) {
            const int before = t->verticalScrollBar()->value();
            wheel(over, notch);
            if (t->verticalScrollBar()->value() == before) break;
        }
    }
    return found();
}

bool JourneyTest::waitUntilIdle() {
    auto moving = [this] {
        for (auto* t : window()->findChildren<ui::Transition*>())
            if (t->isVisible()) return true;
        for (auto* a : window()->findChildren<QAbstractAnimation*>())
            if (a->state() == QAbstractAnimation::Running) return true;
        return false;
    };
    // One turn of the event loop: what is posted now, and a zero-time timer queued after it.
    auto turn = [] {
        auto ran = std::make_shared<bool>(false);
        QTimer::singleShot(0, [ran] { *ran = true; });
        return QTest::qWaitFor([ran] { return *ran; }, kPatienceMs);
    };
    auto pool =
        std::dynamic_pointer_cast<platform::ThreadPoolQueue>(platform::current().background);
    int calmTurns = 0;
    // Drains the background pool, runs one event-loop turn and checks for motion; the app counts
    // as idle only after three calm turns in a row, and any busy turn sets the count back to zero.
    const bool idle = eventually([&] {
        if (pool) pool->waitIdle();
        const bool calm = turn() && !moving();
        calmTurns = calm ? calmTurns + 1 : 0;
        return calmTurns >= 3;
    });
    if (!idle) ADD_FAILURE() << "the app did not come to rest";
    return idle;
}

QStringList JourneyTest::actionTitles() const {
    QStringList titles;
    // Only an alert controller on top has actions; any other top gives an empty list.
    auto* alert = qobject_cast<ui::AlertController*>(window()->topmostViewController());
    if (!alert) return titles;
    for (auto* b : alert->actionButtons())
        if (b->isVisible()) titles << b->text();
    return titles;
}

bool JourneyTest::tapAction(const QString& title) {
    auto button = [&]() -> QWidget* {
        auto* alert = qobject_cast<ui::AlertController*>(window()->topmostViewController());
        if (!alert) return nullptr;
        for (auto* b : alert->actionButtons())
            if (b->isVisible() && showsText(b->text(), title)) return b;
        return nullptr;
    };
    if (!eventually([&] { return button() != nullptr; })) {
        ADD_FAILURE() << "no action \"" << title.toStdString()
                      << "\"; shown: " << actionTitles().join(" / ").toStdString();
        return false;
    }
    return click(button());
}

void JourneyTest::type(const QString& text) {
    // One key a character, to the window's focus as a keyboard's keys go.
    for (const QChar c : text)
        QTest::keyClick(handle(), c.toLatin1());
}

void JourneyTest::key(int k, Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(handle(), static_cast<Qt::Key>(k), modifiers);
}

void JourneyTest::drag(QPoint from, QPoint to, int steps) {
    QTest::mousePress(handle(), Qt::LeftButton, Qt::NoModifier, from);
    // The moves are evenly spaced, and the last one lands exactly on `to`. With 12 steps from (0,
    // 0) to (120, 0) they fall at x = 10, 20, …, 120.
    for (int i = 1; i <= steps; ++i)
        QTest::mouseMove(handle(), from + (to - from) * i / steps);
    QTest::mouseRelease(handle(), Qt::LeftButton, Qt::NoModifier, to);
}

void JourneyTest::wheel(QPoint windowPos, int notches) {
    // As the platform's wheel goes: to the widget under the pointer, then up to its parents
    // until one takes it (Qt does not pass on wheel events that did not come from the system).
    QWidget* under = window()->childAt(windowPos);
    for (QWidget* target = under ? under : window(); target; target = target->parentWidget()) {
        const QPointF local = target->mapFrom(window(), QPointF(windowPos));
        // 120 angle units per notch is one standard wheel step.
        QWheelEvent event(local, target->mapToGlobal(local), QPoint(), QPoint(0, 120 * notches),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // An event starts out accepted, so it is marked unaccepted first; afterwards, acceptance
        // means this target took it.
        event.setAccepted(false);
        QApplication::sendEvent(target, &event);
        if (event.isAccepted() || target == window()) break;
    }
    // Lets the scroll the wheel started apply before the caller reads the scroll bar.
    QCoreApplication::processEvents();
}

std::optional<std::string> JourneyTest::nextOpened(std::size_t before) {
    if (!eventually([&] { return opened().size() > before; })) {
        ADD_FAILURE() << "nothing was handed to the desktop";
        return std::nullopt;
    }
    // The most recent entry, which is not necessarily the first one added after `before`.
    return opened().back();
}

platform::Json JourneyTest::catalogueTree() const {
    std::ifstream in(SampleCatalogue::installedFile());
    // Reads the installed sample file whole and parses it as JSON.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return platform::json::parse(text);
}

} // namespace journey
