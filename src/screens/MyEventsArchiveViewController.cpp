/*
 * Shows one row per year from kFirstYear to the current calendar year: three headed sections when
 * no event type is given, one section otherwise. A tap picks the type from its section, marks the
 * row and calls openYear. For a year already stored, openYear pushes the year's list at once;
 * otherwise it shows the overlay and starts a cloud read. The read's answers come back on the main
 * queue through yearAnswered, which acts only for the StoringYear still held in _storing.
 * StoringYear holds back the list's full read until the cloud read has ended.
 */
#include "screens/MyEventsArchiveViewController.h"

#include "platform/Platform.h"
#include "screens/MyEventsListViewController.h"
#include "services/MyApp.h"
#include "services/MyDataManager.h"
#include "services/MyEventTypeManager.h"
#include "services/MyEventsManager.h"
#include "ui/NavigationController.h"
#include "ui/PostToMain.h"
#include "ui/Strings.h"
#include "ui/ViewAdditions.h"
#include "util/MyUtils.h"
#include "viewers/AutoSingleLabelTableViewCell.h"

#include <mutex>
#include <utility>

MyEventsArchiveViewController::MyEventsArchiveViewController(std::string eventTypeId)
    : _eventTypeId(std::move(eventTypeId)) {}

MyEventsArchiveViewController::~MyEventsArchiveViewController() = default;

void MyEventsArchiveViewController::viewDidLoad() {
    CatalogueScreen::viewDidLoad();
    ui.tableView->registerClass<ui::TableViewCell>(QStringLiteral("cellIdentifier"));
    ui.tableView->registerClass<AutoSingleLabelTableViewCell>(QStringLiteral("cellAutoIdentifier"));
    ui.tableView->setDataSource(this);
    ui.tableView->setDelegate(this);
    // The overlay exists only from here on, so openYear, yearAnswered and every HUD forwarder
    // below need viewDidLoad to have run first.
    _hud = std::make_unique<ui::HudController>(view(), ui::loc("strlocLoggingIn"));
}

void MyEventsArchiveViewController::viewWillAppear(bool animated) {
    CatalogueScreen::viewWillAppear(animated);
    reloadData();
}

void MyEventsArchiveViewController::reloadData() {
    auto& p = platform::current();
    // The year is read from the platform calendar on each appearance, so a new year gets its row
    // the next time the screen shows.
    const int current = p.calendar->components(p.clock->now()).year;
    _yearsToShow.clear();
    // Oldest year first. With a current year five after kFirstYear this gives six rows, and none
    // if the clock is before kFirstYear.
    for (int year = kFirstYear; year <= current; ++year)
        _yearsToShow.push_back(year);
    ui.tableView->reloadData();
}

bool MyEventsArchiveViewController::allKinds() const {
    return MyUtils::isStringEmptyOrNull(_eventTypeId);
}

int MyEventsArchiveViewController::numberOfSectionsInTableView(ui::TableView&) {
    // Without a type, each of the three kinds gets its own section, and every section shows the
    // same years.
    return allKinds() ? 3 : 1;
}

int MyEventsArchiveViewController::numberOfRowsInSection(ui::TableView&, int) {
    return static_cast<int>(_yearsToShow.size());
}

QString MyEventsArchiveViewController::titleForHeaderInSection(ui::TableView&, int section) {
    // A single-kind archive has one untitled section.
    if (!allKinds()) return {};
    switch (section) {
    case 0:
        return QStringLiteral("RES");
    case 1:
        return QStringLiteral("FAD");
    case 2:
        return QStringLiteral("FSC");
    default:
        return {};
    }
}

ui::TableViewCell* MyEventsArchiveViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                        const ui::IndexPath& ip) {
    // Only the auto-sized cell is dequeued. The at() below throws std::out_of_range for a row past
    // the years list.
    auto* cell = tableView.dequeueReusableCell(QStringLiteral("cellAutoIdentifier"));
    ui::resetCell(cell);
    if (auto* auto_ = qobject_cast<AutoSingleLabelTableViewCell*>(cell))
        auto_->setMyLabelText(ui::Strings::fill(
            QStringLiteral("Anno %d"),
            {QString::number(_yearsToShow.at(static_cast<std::size_t>(ip.row)))}));
    cell->setAccessoryType(ui::TableViewCell::AccessoryType::DisclosureIndicator);
    return cell;
}

void MyEventsArchiveViewController::didSelectRowAtIndexPath(ui::TableView&,
                                                            const ui::IndexPath& ip) {
    // A row outside the years list is ignored rather than indexed.
    if (ip.row < 0 || static_cast<std::size_t>(ip.row) >= _yearsToShow.size()) return;
    const int year = _yearsToShow[static_cast<std::size_t>(ip.row)];
    std::string typeId = _eventTypeId;
    // With no type given, the tapped section picks the kind: 0, 1 and 2 map to the RES, FAD and
    // FSC ids. Any other section, or a missing type manager, leaves the tap with no effect.
    if (allKinds()) {
        auto data = MyApp::dataManager();
        auto types = data ? data->eventTypeManager() : nullptr;
        if (!types) return;
        switch (ip.section) {
        case 0:
            typeId = types->getEventTypeID_RES();
            break;
        case 1:
            typeId = types->getEventTypeID_FAD();
            break;
        case 2:
            typeId = types->getEventTypeID_FSC();
            break;
        default:
            return;
        }
    }
    // The row answers the click at once, whatever the read takes.
    _opening = ip;
    if (auto* cell = ui.tableView->cellForRowAtIndexPath(ip)) cell->setSelected(true, false);
    openYear(year, typeId);
}

// Holds a year list's full read until the year is stored (or its storing has ended), then posts
// it: what the list reads before then is its first page.
class MyEventsArchiveViewController::StoringYear {
public:
    // Called by the opened list with its full read. Until the cloud read has ended, the read is
    // parked, replacing any read parked before; after that it goes straight to the background
    // queue.
    void start(platform::Task read) {
        {
            // Checking ended_ and parking happen under one lock against ended(), so a read cannot
            // be parked just after ended() took waiting_ and then be lost.
            std::lock_guard lock(mutex_);
            if (!ended_) {
                waiting_ = std::move(read);
                return;
            }
        }
        platform::current().background->post(std::move(read));
    }
    // Called from the cloud read's completion. It marks the read over and posts the parked read,
    // if any, outside the lock.
    void ended() {
        platform::Task read;
        {
            std::lock_guard lock(mutex_);
            ended_ = true;
            read = std::move(waiting_);
        }
        if (read) platform::current().background->post(std::move(read));
    }

private:
    std::mutex mutex_;
    bool ended_ = false;
    platform::Task waiting_;
};

void MyEventsArchiveViewController::openYear(std::int32_t year, const std::string& eventTypeId) {
    // A year asked for before opens no more.
    _storing.reset();
    auto data = MyApp::dataManager();
    auto events = data ? data->eventsManager() : nullptr;
    // With no events manager the failure is reported at once. _storing is null here, so
    // yearAnswered's check passes with a null storing and the connection alert shows.
    if (!events) {
        yearAnswered(year, eventTypeId, nullptr, YearRead::Failed);
        return;
    }
    if (events->isYearStored(year)) {
        // A year already read opens at once, as a kind list does: its courses are read on the
        // background queue unless they are few.
        pushYear(yearList(year, eventTypeId, nullptr));
        return;
    }
    // A read from the cloud: the wait is shown at once, not after the usual delay. The year's
    // list opens once its first courses are stored, and takes in the rest when all are.
    _hud->showHudNow(
        ui::Strings::fill(QStringLiteral("Caricamento archivio anno %d"), {QString::number(year)}));
    // The same StoringYear goes to the answers and, through yearList, to the list. This ties the
    // list's full read to this cloud read's end.
    auto storing = std::make_shared<StoringYear>();
    _storing = storing;
    // Weak, so a screen closed during the read is not kept alive and its answers are dropped.
    auto weak = std::weak_ptr<MyEventsArchiveViewController>(self<MyEventsArchiveViewController>());
    auto answer = [weak, year, eventTypeId, storing](YearRead read) {
        ui::postToMain(weak, [year, eventTypeId, storing, read](MyEventsArchiveViewController& s) {
            s.yearAnswered(year, eventTypeId, storing, read);
        });
    };
    // The first callback fires once the first page is stored, the second when the whole read ends.
    // ended() runs before the answer, so a read parked by an already opened list is still posted
    // even though that later answer is ignored.
    events->readYear(
        year, eventTypeId, MyEventsListViewController::kFirstPage,
        [answer] { answer(YearRead::FirstStored); },
        [answer, storing](bool ok) {
            storing->ended();
            answer(ok ? YearRead::Stored : YearRead::Failed);
        });
}

std::shared_ptr<MyEventsListViewController>
MyEventsArchiveViewController::yearList(int year, const std::string& eventTypeId,
                                        const std::shared_ptr<StoringYear>& storing) const {
    auto data = MyApp::dataManager();
    auto events = data ? data->eventsManager() : nullptr;
    MyEventsListViewController::Source source;
    // There are three source shapes. A year being stored shows its first page and leaves the full
    // read to StoringYear. A stored year gets a few reader called with kReadAtOnce. Without an
    // events manager the source stays empty.
    if (events && storing) {
        // Its first courses are in the store, in the lists' order: they show while the rest
        // are stored, then the whole year is read.
        source.firstPage = [events, year, eventTypeId] {
            return events->getListedEventsByYearFirst(year, eventTypeId,
                                                      MyEventsListViewController::kFirstPage);
        };
        source.start = [storing](platform::Task read) { storing->start(std::move(read)); };
    } else if (events) {
        source.few = [events, year] {
            return events->getListedEventsByYear(year, MyEventsListViewController::kReadAtOnce);
        };
    }
    if (events)
        source.all = [events, year](std::stop_token stop) {
            return events->getListedEventsByYear(year, std::move(stop));
        };
    return std::make_shared<MyEventsListViewController>(std::move(source), yearTitle(year),
                                                        eventTypeId);
}

QString MyEventsArchiveViewController::yearTitle(int year) {
    return ui::Strings::fill(QStringLiteral("Anno %d"), {QString::number(year)});
}

void MyEventsArchiveViewController::yearAnswered(int year, const std::string& eventTypeId,
                                                 const std::shared_ptr<StoringYear>& storing,
                                                 YearRead read) {
    // Only the year asked for last opens, once.
    if (storing != _storing) return;
    // Clearing _storing makes a later answer from the same read, such as Stored after FirstStored,
    // fail the check above, so the list is pushed at most once.
    _storing.reset();
    hideHUD();
    // On failure the chosen row is deselected with animation and a connection alert shows; nothing
    // is pushed.
    if (read == YearRead::Failed) {
        if (_opening)
            ui.tableView->deselectRowAtIndexPath(*std::exchange(_opening, std::nullopt), true);
        ui::alertWithTitle(ui::loc("strlocErrorConnection"), std::nullopt);
        return;
    }
    // A year found empty is not being stored: its list reads what the store holds.
    pushYear(yearList(year, eventTypeId, read == YearRead::FirstStored ? storing : nullptr));
}

void MyEventsArchiveViewController::pushYear(std::shared_ptr<MyEventsListViewController> list) {
    // A year without courses is no failed read: the list says so.
    list->setEmptyListText(ui::loc("strlocArchiveNoEventsInYear"));
    // Deselected without animation, since the list is pushed over it.
    if (_opening)
        ui.tableView->deselectRowAtIndexPath(*std::exchange(_opening, std::nullopt), false);
    if (auto* nav = navigationController()) nav->pushViewController(list, true);
}

void MyEventsArchiveViewController::showHUD() {
    _hud->showHUD();
}
void MyEventsArchiveViewController::showHUD(const QString& text) {
    _hud->showHUD(text);
}
void MyEventsArchiveViewController::showHudNow() {
    _hud->showHudNow();
}
void MyEventsArchiveViewController::hideHUD() {
    _hud->hideHUD();
}
void MyEventsArchiveViewController::hideHUDWithDuration(double seconds) {
    _hud->hideHUDWithDuration(seconds);
}
