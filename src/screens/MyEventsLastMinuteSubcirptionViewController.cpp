/*
 * Lists the events getLastMinuteSubscripitionEventRES returns, sorted by start date and rebuilt on
 * each appearance. Each event takes a section of one row, and a tap opens its details.
 */
#include "screens/MyEventsLastMinuteSubcirptionViewController.h"

#include "screens/MyEventsListViewController.h"
#include "services/MyApp.h"
#include "services/MyDataManager.h"
#include "services/MyEventsManager.h"

MyEventsLastMinuteSubcirptionViewController::MyEventsLastMinuteSubcirptionViewController() =
    default;

void MyEventsLastMinuteSubcirptionViewController::viewDidLoad() {
    CatalogueScreen::viewDidLoad();
    event_list_table::registerCells(ui.tableView);
    ui.tableView->setDataSource(this);
    ui.tableView->setDelegate(this);
}

void MyEventsLastMinuteSubcirptionViewController::viewWillAppear(bool animated) {
    CatalogueScreen::viewWillAppear(animated);
    reloadData();
}

void MyEventsLastMinuteSubcirptionViewController::reloadData() {
    std::vector<MyEvent> events;
    auto data = MyApp::dataManager();
    // Without an events manager the list becomes empty rather than keeping the events shown
    // before.
    if (auto manager = data ? data->eventsManager() : nullptr)
        events = manager->getLastMinuteSubscripitionEventRES();
    MyEventsListViewController::sortByStartDate(events);
    _toShow = std::move(events);
    ui.tableView->reloadData();
}

int MyEventsLastMinuteSubcirptionViewController::numberOfSectionsInTableView(ui::TableView&) {
    // One section per event; cells and taps index _toShow by section.
    return static_cast<int>(_toShow.size());
}

int MyEventsLastMinuteSubcirptionViewController::numberOfRowsInSection(ui::TableView&, int) {
    return 1;
}

ui::TableViewCell*
MyEventsLastMinuteSubcirptionViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                   const ui::IndexPath& ip) {
    // at() throws std::out_of_range if the table asks for a section past _toShow.
    return event_list_table::cellForEvent(tableView,
                                          _toShow.at(static_cast<std::size_t>(ip.section)));
}

void MyEventsLastMinuteSubcirptionViewController::didSelectRowAtIndexPath(ui::TableView&,
                                                                          const ui::IndexPath& ip) {
    // A section outside _toShow does nothing.
    if (ip.section < 0 || static_cast<std::size_t>(ip.section) >= _toShow.size()) return;
    event_list_table::openDetails(*this, _toShow[static_cast<std::size_t>(ip.section)]);
}
