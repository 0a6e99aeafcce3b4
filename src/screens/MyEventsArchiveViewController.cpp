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
    _hud = std::make_unique<ui::HudController>(view(), ui::loc("strlocLoggingIn"));
}

void MyEventsArchiveViewController::viewWillAppear(bool animated) {
    CatalogueScreen::viewWillAppear(animated);
    reloadData();
}

void MyEventsArchiveViewController::reloadData() {
    auto& p = platform::current();
    const int current = p.calendar->components(p.clock->now()).year;
    _yearsToShow.clear();
    for (int year = kFirstYear; year <= current; ++year)
        _yearsToShow.push_back(year);
    ui.tableView->reloadData();
}

bool MyEventsArchiveViewController::allKinds() const {
    return MyUtils::isStringEmptyOrNull(_eventTypeId);
}

int MyEventsArchiveViewController::numberOfSectionsInTableView(ui::TableView&) {
    return allKinds() ? 3 : 1;
}

int MyEventsArchiveViewController::numberOfRowsInSection(ui::TableView&, int) {
    return static_cast<int>(_yearsToShow.size());
}

QString MyEventsArchiveViewController::titleForHeaderInSection(ui::TableView&, int section) {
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
    if (ip.row < 0 || static_cast<std::size_t>(ip.row) >= _yearsToShow.size()) return;
    const int year = _yearsToShow[static_cast<std::size_t>(ip.row)];
    std::string typeId = _eventTypeId;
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

void MyEventsArchiveViewController::openYear(std::int32_t year, const std::string& eventTypeId) {
    auto data = MyApp::dataManager();
    auto events = data ? data->eventsManager() : nullptr;
    if (!events) {
        yearAnswered(year, eventTypeId, std::nullopt, true);
        return;
    }
    if (events->isYearStored(year)) {
        // A year already read opens at once, as a kind list does: its courses are read on the
        // background queue unless they are few.
        MyEventsListViewController::Source source;
        source.few = [events, year] {
            return events->getListedEventsByYear(year, MyEventsListViewController::kReadAtOnce);
        };
        source.all = [events, year](std::stop_token stop) {
            return events->getListedEventsByYear(year, std::move(stop));
        };
        pushYear(std::make_shared<MyEventsListViewController>(std::move(source), yearTitle(year),
                                                              eventTypeId));
        return;
    }
    // A read from the cloud: the wait is shown at once, not after the usual delay.
    _hud->showHudNow(
        ui::Strings::fill(QStringLiteral("Caricamento archivio anno %d"), {QString::number(year)}));
    auto weak = std::weak_ptr<MyEventsArchiveViewController>(self<MyEventsArchiveViewController>());
    events->getAllEventsByYear(
        year, [weak, year, eventTypeId](std::optional<std::vector<MyEvent>> found,
                                        std::optional<platform::GenericError> error) {
            const bool failed = error.has_value();
            std::optional<MyEventList> shared;
            if (found) shared = event_list_table::shared(std::move(*found));
            // A year read meanwhile answers at once on the main thread; a cloud read answers on
            // a background queue, where its courses are also shared and, if the screen is gone,
            // freed.
            if (platform::current().mainLoop->isCurrent()) {
                if (auto screen = weak.lock())
                    screen->yearAnswered(year, eventTypeId, std::move(shared), failed);
                return;
            }
            ui::postToMain(
                weak,
                [year, eventTypeId, shared = std::move(shared),
                 failed](MyEventsArchiveViewController& screen) mutable {
                    screen.yearAnswered(year, eventTypeId, std::move(shared), failed);
                },
                platform::current().background);
        });
}

QString MyEventsArchiveViewController::yearTitle(int year) {
    return ui::Strings::fill(QStringLiteral("Anno %d"), {QString::number(year)});
}

void MyEventsArchiveViewController::yearAnswered(int year, const std::string& eventTypeId,
                                                 std::optional<MyEventList> events, bool failed) {
    hideHUD();
    if (_opening)
        ui.tableView->deselectRowAtIndexPath(*std::exchange(_opening, std::nullopt), true);
    if (failed) {
        ui::alertWithTitle(ui::loc("strlocErrorConnection"), std::nullopt);
        return;
    }
    pushYear(std::make_shared<MyEventsListViewController>(events.value_or(MyEventList{}),
                                                          yearTitle(year), eventTypeId));
}

void MyEventsArchiveViewController::pushYear(std::shared_ptr<MyEventsListViewController> list) {
    // A year without courses is no failed read: the list says so.
    list->setEmptyListText(ui::loc("strlocArchiveNoEventsInYear"));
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
