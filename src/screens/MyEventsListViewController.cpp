#include "screens/MyEventsListViewController.h"

#include "platform/Memory.h"
#include "screens/MyEventDetailsViewController.h"
#include "screens/MyEventTableViewCell.h"
#include "screens/MyEventsListFilterViewController.h"
#include "services/MyApp.h"
#include "services/MyDataManager.h"
#include "services/MyEventFilterManager.h"
#include "services/MyEventsManager.h"
#include "ui/NavigationController.h"
#include "ui/PostToMain.h"
#include "ui/Strings.h"
#include "ui/ViewAdditions.h"
#include "viewers/AutoSingleLabelTableViewCell.h"

#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdint>

namespace event_list_table {

MyEventList shared(std::vector<MyEvent>&& events) {
    MyEventList out;
    out.reserve(events.size());
    for (auto& e : events)
        out.push_back(std::make_shared<const MyEvent>(std::move(e)));
    return out;
}

void registerCells(ui::TableView* table) {
    table->registerClass<ui::TableViewCell>(QStringLiteral("cellIdentifier"));
    table->registerClass<AutoSingleLabelTableViewCell>(QStringLiteral("cellAutoIdentifier"));
    table->registerClass<MyEventTableViewCell>(QStringLiteral("cellEventIdentifier"));
    table->setRowHeight(ui::TableView::AutomaticDimension);
    table->setEstimatedRowHeight(50);
}

ui::TableViewCell* cellForEvent(ui::TableView& table, const MyEvent& event) {
    auto* cell = table.dequeueReusableCell(QStringLiteral("cellEventIdentifier"));
    ui::resetCell(cell);
    if (auto* eventCell = qobject_cast<MyEventTableViewCell*>(cell)) eventCell->setEvent(event);
    return cell;
}

ui::TableViewCell* cellForEvent(ui::TableView& table, const std::shared_ptr<const MyEvent>& event) {
    auto* cell = table.dequeueReusableCell(QStringLiteral("cellEventIdentifier"));
    ui::resetCell(cell);
    if (auto* eventCell = qobject_cast<MyEventTableViewCell*>(cell)) eventCell->setEvent(event);
    return cell;
}

void openDetails(ui::ViewController& from, const MyEvent& event) {
    if (auto* nav = from.navigationController())
        nav->pushViewController(std::make_shared<MyEventDetailsViewController>(event), true);
}

void showEmptyLine(ui::TableView& table, QLabel*& label, const QString& text) {
    label = table.showEmptyText(text);
}

void openListedDetails(ui::ViewController& from, const MyEvent& event) {
    auto data = MyApp::dataManager();
    auto events = data ? data->eventsManager() : nullptr;
    // Without its description, which the screen reads off the main thread: a long one would
    // hold up the click.
    auto stored = events ? events->getEventWithoutContent(event.details.eventId) : std::nullopt;
    if (auto* nav = from.navigationController())
        nav->pushViewController(
            std::make_shared<MyEventDetailsViewController>(
                stored ? *stored : event, MyEventDetailsViewController::Description::ReadLater),
            true);
}

} // namespace event_list_table

namespace {

void selectOnly(const std::string& typeFilter) {
    auto& filter = MyEventFilterManager::instance();
    filter.resetFilter_EventType();
    filter.resetFilter_Cities();
    filter.resetFilter_Professions();
    filter.resetFilter_Specializations();
    filter.resetFilter_Month();
    filter.setFilter_EventType({typeFilter});
}

} // namespace

MyEventsListViewController::MyEventsListViewController() = default;

MyEventsListViewController::MyEventsListViewController(std::vector<MyEvent> events,
                                                       QString titlePage,
                                                       const std::string& typeFilter)
    : MyEventsListViewController(event_list_table::shared(std::move(events)), std::move(titlePage),
                                 typeFilter) {}

MyEventsListViewController::MyEventsListViewController(MyEventList events, QString titlePage,
                                                       const std::string& typeFilter)
    : _ownKind(typeFilter), _titleStr(std::move(titlePage)) {
    MyEventList byStart = events;
    sortByStartDate(byStart);
    setEvents(std::make_shared<const MyEventList>(std::move(events)), std::move(byStart));
    selectOnly(typeFilter);
}

MyEventsListViewController::MyEventsListViewController(Source source, QString titlePage,
                                                       const std::string& typeFilter)
    : _source(std::move(source)), _load(Load::Reading), _titleStr(std::move(titlePage)) {
    _everyKindFew = std::move(_source.everyKindFew);
    _everyKind = std::move(_source.everyKind);
    _source.everyKindFew = nullptr;
    _source.everyKind = nullptr;
    _ownKind = typeFilter;
    _kindList = static_cast<bool>(_everyKind);
    selectOnly(typeFilter);
}

namespace {

// Frees events where they were read: freeing tens of thousands of them would stall the screen.
void freeAside(const std::weak_ptr<platform::Queue>& on, std::shared_ptr<const MyEventList> all,
               MyEventList byStart) {
    auto queue = on.lock();
    if (!queue || (!all && byStart.empty())) return;
    queue->post([all = std::move(all), byStart = std::move(byStart)]() mutable {
        byStart = {};
        if (all.use_count() > 1) return; // another screen still shows them
        all.reset();
        platform::giveBackFreeMemory();
    });
}

} // namespace

MyEventsListViewController::~MyEventsListViewController() {
    _stop.request_stop();
    freeAside(_freeOn, std::move(_allEvents), std::move(_byStart));
}

void MyEventsListViewController::viewDidLoad() {
    CatalogueScreen::viewDidLoad();
    event_list_table::registerCells(ui.tableView);
    ui.tableView->setDataSource(this);
    ui.tableView->setDelegate(this);
    ui.buttonFavoriteOff->setVisible(true);
    ui.buttonFavoriteOn->setVisible(false);
    _tapRecognizer = new TapRecognizer(view(), [this] { viewTapped(); });
    ui.searchBar->setDelegate(this);
    ui.searchBar->setPlaceholder(ui::loc("strlocSearch_Placeholder"));
    ui.titlePage->setText(_titleStr);
    if (!_listName.isEmpty()) ui.tableView->setAccessibleName(_listName);
    if (_load == Load::Reading) startLoading();
}

bool MyEventsListViewController::isLoading() const {
    switch (_load) {
    case Load::Reading:
    case Load::PageShown:
        return true;
    case Load::ReadingEveryKind:
        return needsEveryKind();
    case Load::OwnKind:
    case Load::Complete:
        break;
    }
    return false;
}

void MyEventsListViewController::showWait() {
    // Over the rows only: the search field and the way back take input while the read runs.
    if (!_hud)
        _hud = std::make_unique<ui::HudController>(ui.tableView, ui::loc("strlocEvents_Loading"));
    if (!_hud->isShowPending() && !(_hud->hud() && _hud->hud()->isShown())) _hud->showHUD();
}

void MyEventsListViewController::startLoading() {
    Source source = std::move(_source);
    _source = {};
    if (auto few = source.few ? source.few() : std::nullopt) {
        MyEventList byStart = *few;
        sortByStartDate(byStart);
        setEvents(std::make_shared<const MyEventList>(std::move(*few)), std::move(byStart));
        _load = _kindList ? Load::OwnKind : Load::Complete;
        return;
    }
    if (!source.all) {
        _load = Load::Complete;
        return;
    }
    showWait();
    readAside(std::move(source.all), false, std::move(source.firstPage), std::move(source.start));
    // The cards of the first screenful are made while the read runs, after the first frame, so
    // that the courses show without waiting for cards to be built.
    ui.tableView->prepareCells(QStringLiteral("cellEventIdentifier"));
}

void MyEventsListViewController::readAside(std::function<MyEventList(std::stop_token)> load,
                                           bool everyKind,
                                           std::function<std::optional<MyEventList>()> firstPage,
                                           std::function<void(platform::Task)> start) {
    auto weak = std::weak_ptr<MyEventsListViewController>(self<MyEventsListViewController>());
    _freeOn = platform::current().background;
    // The read, the shared events and their sorted order are made off the main thread; the
    // list takes them in one step. The read starts on the next turn of the main loop, once the
    // screen's first frame is on its way, so that the two do not compete. A list gone by then
    // gets nothing, and what was read is freed where it was made.
    auto read = [weak, freeOn = _freeOn, stop = _stop.get_token(), load = std::move(load),
                 everyKind] {
        if (stop.stop_requested()) return;
        auto all = std::make_shared<const MyEventList>(load(stop));
        if (stop.stop_requested()) return;
        MyEventList byStart = *all;
        sortByStartDate(byStart);
        ui::postToMain(
            weak,
            [all = std::move(all), byStart = std::move(byStart),
             everyKind](MyEventsListViewController& list) mutable {
                list.eventsArrived(std::move(all), std::move(byStart), everyKind);
            },
            freeOn);
    };
    // The read is posted to the background queue, or handed to `start`, which posts it once
    // it may run.
    auto begin = [start = std::move(start)](platform::Task t) {
        if (start)
            start(std::move(t));
        else
            platform::current().background->post(std::move(t));
    };
    if (firstPage) {
        // A few rows read by start date show while the rest are read, in a task of their own.
        platform::Task task = [weak, freeOn = _freeOn, stop = _stop.get_token(),
                               page = std::move(firstPage), read = std::move(read), begin] {
            if (stop.stop_requested()) return;
            if (auto events = page(); events && !events->empty())
                ui::postToMain(
                    weak,
                    [events = std::move(*events)](MyEventsListViewController& list) mutable {
                        list.pageArrived(std::move(events));
                    },
                    freeOn);
            if (!stop.stop_requested()) begin(read);
        };
        platform::current().mainLoop->post([task = std::move(task), stop = _stop.get_token()] {
            if (!stop.stop_requested()) platform::current().background->post(task);
        });
        return;
    }
    platform::current().mainLoop->post(
        [read = std::move(read), stop = _stop.get_token(), begin = std::move(begin)] {
            if (!stop.stop_requested()) begin(read);
        });
}

void MyEventsListViewController::pageArrived(MyEventList page) {
    if (_load != Load::Reading) return; // the read answered first
    _load = Load::PageShown;
    sortByStartDate(page);
    _byStart = std::move(page);
    _facetsTested.reset();
    if (isViewLoaded()) reloadData();
}

void MyEventsListViewController::readEveryKind() {
    if (!_everyKind) return;
    auto few = std::move(_everyKindFew);
    auto load = std::move(_everyKind);
    _everyKindFew = nullptr;
    _everyKind = nullptr;
    _load = Load::ReadingEveryKind;
    if (auto events = few ? few() : std::nullopt) {
        MyEventList byStart = *events;
        sortByStartDate(byStart);
        eventsArrived(std::make_shared<const MyEventList>(std::move(*events)), std::move(byStart),
                      true);
        return;
    }
    readAside(std::move(load), true);
}

bool MyEventsListViewController::needsEveryKind() const {
    return holdsOwnKindOnly() && MyEventFilterManager::instance().selections().eventTypeIds !=
                                     std::vector<std::string>{_ownKind};
}

void MyEventsListViewController::eventsArrived(std::shared_ptr<const MyEventList> all,
                                               MyEventList byStart, bool everyKind) {
    // A first page is a few events: freed here.
    if (_load == Load::PageShown) _byStart.clear();
    switch (_load) {
    case Load::Reading:
    case Load::PageShown:
        _load = everyKind || !_kindList ? Load::Complete : Load::OwnKind;
        break;
    case Load::ReadingEveryKind:
        // The own kind's shows until every kind's come.
        if (everyKind) _load = Load::Complete;
        break;
    case Load::OwnKind:
    case Load::Complete:
        // Every kind's came first: they hold these too.
        freeAside(_freeOn, std::move(all), std::move(byStart));
        return;
    }
    freeAside(_freeOn, std::move(_allEvents), std::move(_byStart));
    setEvents(std::move(all), std::move(byStart));
    if (_hud && !isLoading()) _hud->hideHUD();
    if (isViewLoaded()) reloadData();
    if (_load != Load::Complete) return;
    if (auto filter = _filter.lock()) filter->setEvents(_allEvents);
    _filter.reset();
}

void MyEventsListViewController::setEvents(std::shared_ptr<const MyEventList> all,
                                           MyEventList byStart) {
    _allEvents = std::move(all);
    _byStart = std::move(byStart);
    _facetsTested.reset();
}

void MyEventsListViewController::viewWillAppear(bool animated) {
    CatalogueScreen::viewWillAppear(animated);
    reloadData();
}

void MyEventsListViewController::sortByStartDate(std::vector<MyEvent>& events) {
    std::stable_sort(events.begin(), events.end(), [](const MyEvent& a, const MyEvent& b) {
        return a.customFields.start_date < b.customFields.start_date;
    });
}

void MyEventsListViewController::sortByStartDate(MyEventList& events) {
    // Big lists: the dates' first eight bytes are sorted packed in a number beside the positions,
    // so that comparing does not reach into every event; longer texts decide on equal prefixes.
    struct Key {
        std::uint64_t prefix;
        std::uint32_t at;
        bool longer;
    };
    std::vector<Key> keys;
    keys.reserve(events.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        const std::string& date = events[i]->customFields.start_date;
        std::uint64_t prefix = 0;
        for (std::size_t b = 0; b < 8; ++b)
            prefix = prefix << 8 | (b < date.size() ? static_cast<unsigned char>(date[b]) : 0u);
        // A text of zero bytes after its end packs like a shorter one: it takes the long way.
        const bool longer = date.size() > 8 || date.find('\0') != std::string::npos;
        keys.push_back({prefix, static_cast<std::uint32_t>(i), longer});
    }
    std::stable_sort(keys.begin(), keys.end(), [&events](const Key& a, const Key& b) {
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        if (!a.longer && !b.longer) return false;
        return events[a.at]->customFields.start_date < events[b.at]->customFields.start_date;
    });
    MyEventList sorted;
    sorted.reserve(events.size());
    for (const Key& k : keys)
        sorted.push_back(std::move(events[k.at]));
    events = std::move(sorted);
}

void MyEventsListViewController::reloadData() {
    if (needsEveryKind()) {
        // Other kinds are selected: the list waits for their events rather than show its own.
        readEveryKind();
        if (!needsEveryKind()) return; // read at once, and shown
        showWait();
        _facetsTested.reset();
        _facetPassed.clear();
        _shown.clear();
        ui.tableView->reloadData();
        showEmptyLine(QString());
        return;
    }
    // Filtering the events sorted by start date keeps that order, as sorting what passed would.
    const auto& selections = MyEventFilterManager::instance().selections();
    if (!_facetsTested || *_facetsTested != selections) {
        _facetPassed = MyEventFilterManager::filterIndexes(_byStart, selections, std::nullopt,
                                                           {true, true, true, true, true});
        _facetsTested = selections;
    }
    const std::string key = ui.searchBar->text().toStdString();
    _shown = MyEventFilterManager::searchIndexes(_byStart, _facetPassed, key);
    {
        MyEventTableViewCell::FillRun run;
        ui.tableView->reloadData();
    }
    if (_load == Load::PageShown && _hud) {
        // The first page shows what it holds; a search it does not answer waits for the rest.
        if (!_shown.empty())
            _hud->hideHUD();
        else
            showWait();
    }
    // Whatever empties the list, a blank list would look broken: it says why. A search that
    // hides every course says so; a list with no course before the search shows its own line.
    if (!_shown.empty() || isLoading())
        showEmptyLine(QString());
    else if (!_facetPassed.empty())
        showEmptyLine(ui::loc("strlocEvents_NoSearchMatch"));
    else
        showEmptyLine(_emptyText);
}

void MyEventsListViewController::showEmptyLine(const QString& text) {
    // The year's own line is made with the list, so it is there to look at.
    if (!_emptyText.isEmpty() && !_emptyLabel)
        event_list_table::showEmptyLine(*ui.tableView, _emptyLabel, _emptyText);
    event_list_table::showEmptyLine(*ui.tableView, _emptyLabel, text);
}

void MyEventsListViewController::setListName(const QString& name) {
    _listName = name;
    if (isViewLoaded()) ui.tableView->setAccessibleName(name);
}

void MyEventsListViewController::setEmptyListText(const QString& text) {
    _emptyText = text;
    if (isViewLoaded()) reloadData();
}

std::vector<MyEvent> MyEventsListViewController::toShow() const {
    std::vector<MyEvent> out;
    out.reserve(_shown.size());
    for (std::size_t i = 0; i < _shown.size(); ++i)
        out.push_back(shownAt(i));
    return out;
}

MyEventList MyEventsListViewController::shownEvents() const {
    MyEventList out;
    out.reserve(_shown.size());
    for (auto i : _shown)
        out.push_back(_byStart[i]);
    return out;
}

int MyEventsListViewController::numberOfSectionsInTableView(ui::TableView&) {
    return static_cast<int>(_shown.size());
}

int MyEventsListViewController::numberOfRowsInSection(ui::TableView&, int) {
    return 1;
}

ui::TableViewCell* MyEventsListViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                     const ui::IndexPath& ip) {
    const auto i = static_cast<std::size_t>(ip.section);
    return event_list_table::cellForEvent(tableView, _byStart[_shown[i]]);
}

void MyEventsListViewController::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& ip) {
    if (ip.section < 0 || static_cast<std::size_t>(ip.section) >= _shown.size()) return;
    event_list_table::openListedDetails(*this, shownAt(static_cast<std::size_t>(ip.section)));
}

void MyEventsListViewController::searchBarTextDidChange(ui::SearchBar&, const QString&) {
    // Other courses take the rows: the list shows its top, or the course that was marked, not
    // whatever course now lies at the old scroll offset.
    std::optional<std::size_t> marked;
    if (auto ip = ui.tableView->currentIndexPath();
        ip && ip->section >= 0 && static_cast<std::size_t>(ip->section) < _shown.size())
        marked = _shown[static_cast<std::size_t>(ip->section)];
    reloadData();
    std::optional<ui::IndexPath> at;
    if (marked)
        if (auto it = std::find(_shown.begin(), _shown.end(), *marked); it != _shown.end())
            at = ui::IndexPath{static_cast<int>(it - _shown.begin()), 0};
    ui.tableView->showFromTopOrRow(at);
}

void MyEventsListViewController::searchBarSearchButtonClicked(ui::SearchBar&) {
    // The search is done: the keys go on in its results, or stay to mend it when it has none.
    ui.tableView->focusCurrentRow();
}

void MyEventsListViewController::viewTapped() {
    ui.searchBar->resignFirstResponder();
}

void MyEventsListViewController::onClick_Filter(QObject*) {
    auto* nav = navigationController();
    if (!nav) return;
    // Before the events come, the filter screen waits for them rather than count none. It
    // offers the values of every kind's events.
    readEveryKind();
    const bool waits = _load != Load::Complete;
    auto filter = std::make_shared<MyEventsListFilterViewController>(
        waits ? nullptr : (_allEvents ? _allEvents : std::make_shared<const MyEventList>()));
    if (waits) _filter = filter;
    nav->pushViewController(filter, true);
}

void MyEventsListViewController::onClick_Favorite(QObject*) {
    const bool onHidden = ui.buttonFavoriteOn->isHidden();
    QPushButton* shown = onHidden ? ui.buttonFavoriteOn : ui.buttonFavoriteOff;
    QPushButton* hidden = onHidden ? ui.buttonFavoriteOff : ui.buttonFavoriteOn;
    // The keyboard stays on the star, so its new state is what a screen reader says next.
    const bool hadFocus = hidden->hasFocus();
    shown->setVisible(true);
    if (hadFocus) shown->setFocus(Qt::OtherFocusReason);
    hidden->setVisible(false);
    reloadData();
}
