/*
 * Lists the user's favourite events, one per section with one row each. The list is rebuilt on
 * each appearance from the favourite ids, looked up in the events manager and sorted by start
 * date. A tap opens the event's details. Going back marks the favourites closed before the base
 * class pops.
 */
#include "screens/MyEventsFavoritesViewController.h"

#include "screens/MyEventsListViewController.h"
#include "services/MyApp.h"
#include "services/MyDataManager.h"
#include "services/MyEventsManager.h"
#include "services/MyFavoriteManager.h"
#include "ui/Strings.h"

MyEventsFavoritesViewController::MyEventsFavoritesViewController() = default;

void MyEventsFavoritesViewController::viewDidLoad() {
    CatalogueScreen::viewDidLoad();
    event_list_table::registerCells(ui.tableView);
    ui.tableView->setDataSource(this);
    ui.tableView->setDelegate(this);
}

void MyEventsFavoritesViewController::viewWillAppear(bool animated) {
    CatalogueScreen::viewWillAppear(animated);
    reloadData();
}

void MyEventsFavoritesViewController::reloadData() {
    std::vector<MyEvent> events;
    auto data = MyApp::dataManager();
    auto manager = data ? data->eventsManager() : nullptr;
    if (manager) {
        // Ids whose event the manager does not return are skipped. With no manager the list is
        // empty and shows the none line.
        for (const auto& id : MyFavoriteManager::getAllFavoriteEvents())
            if (auto event = manager->getEvent(id)) events.push_back(std::move(*event));
    }
    MyEventsListViewController::sortByStartDate(events);
    _toShow = std::move(events);
    ui.tableView->reloadData();
    // The none text is passed only when the list is empty; otherwise an empty text is passed.
    event_list_table::showEmptyLine(*ui.tableView, _emptyLabel,
                                    _toShow.empty() ? ui::loc("strlocFavorites_None") : QString());
}

int MyEventsFavoritesViewController::numberOfSectionsInTableView(ui::TableView&) {
    // One section per event, so a cell's or a tap's event is found by section, not by row.
    return static_cast<int>(_toShow.size());
}

int MyEventsFavoritesViewController::numberOfRowsInSection(ui::TableView&, int) {
    return 1;
}

ui::TableViewCell* MyEventsFavoritesViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                          const ui::IndexPath& ip) {
    return event_list_table::cellForEvent(tableView,
                                          _toShow.at(static_cast<std::size_t>(ip.section)));
}

void MyEventsFavoritesViewController::didSelectRowAtIndexPath(ui::TableView&,
                                                              const ui::IndexPath& ip) {
    // A section outside the current list does nothing.
    if (ip.section < 0 || static_cast<std::size_t>(ip.section) >= _toShow.size()) return;
    event_list_table::openDetails(*this, _toShow[static_cast<std::size_t>(ip.section)]);
}

void MyEventsFavoritesViewController::onClick_Back(QObject* sender) {
    MyApp::closeFavoriteActivity();
    CatalogueScreen::onClick_Back(sender);
}

void MyEventsFavoritesViewController::onClick_Settings(QObject*) {}
