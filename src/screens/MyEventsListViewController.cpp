#include "screens/MyEventsListViewController.h"

#include "screens/MyEventDetailsViewController.h"
#include "screens/MyEventTableViewCell.h"
#include "screens/MyEventsListFilterViewController.h"
#include "services/MyEventFilterManager.h"
#include "ui/NavigationController.h"
#include "ui/Strings.h"
#include "ui/ViewAdditions.h"
#include "viewers/AutoSingleLabelTableViewCell.h"

#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

namespace event_list_table {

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

void openDetails(ui::ViewController& from, const MyEvent& event) {
    if (auto* nav = from.navigationController())
        nav->pushViewController(std::make_shared<MyEventDetailsViewController>(event), true);
}

} // namespace event_list_table

MyEventsListViewController::MyEventsListViewController() = default;

MyEventsListViewController::MyEventsListViewController(std::vector<MyEvent> events,
                                                       QString titlePage,
                                                       const std::string& typeFilter)
    : _allEvents(std::move(events)), _titleStr(std::move(titlePage)) {
    auto& filter = MyEventFilterManager::instance();
    filter.resetFilter_EventType();
    filter.resetFilter_Cities();
    filter.resetFilter_Professions();
    filter.resetFilter_Specializations();
    filter.resetFilter_Month();
    filter.setFilter_EventType({typeFilter});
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

void MyEventsListViewController::reloadData() {
    std::vector<MyEvent> shown;
    if (_allEvents) {
        const std::string key = ui.searchBar->text().toStdString();
        shown = MyEventFilterManager::instance().getEventsFiltered(*_allEvents, key, true, true,
                                                                   true, true, true);
    }
    sortByStartDate(shown);
    _toShow = std::move(shown);
    ui.tableView->reloadData();
    if (!_emptyText.isEmpty() && !_emptyLabel) {
        _emptyLabel = new QLabel(_emptyText, ui.tableView->viewport());
        _emptyLabel->setObjectName("emptyListLabel");
        _emptyLabel->setWordWrap(true);
        _emptyLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        auto* layout = new QVBoxLayout(ui.tableView->viewport());
        layout->setContentsMargins(24, 32, 24, 0);
        layout->addWidget(_emptyLabel);
        layout->addStretch();
    }
    // Whatever empties the list (no course that year, none of the chosen kind, the filter or
    // the search), a blank list would look broken: it says so.
    if (_emptyLabel) _emptyLabel->setVisible(_toShow.empty() && !_emptyText.isEmpty());
}

void MyEventsListViewController::setEmptyListText(const QString& text) {
    _emptyText = text;
    if (_emptyLabel) _emptyLabel->setText(text);
    if (isViewLoaded()) reloadData();
}

int MyEventsListViewController::numberOfSectionsInTableView(ui::TableView&) {
    return static_cast<int>(_toShow.size());
}

int MyEventsListViewController::numberOfRowsInSection(ui::TableView&, int) {
    return 1;
}

ui::TableViewCell* MyEventsListViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                     const ui::IndexPath& ip) {
    return event_list_table::cellForEvent(tableView,
                                          _toShow.at(static_cast<std::size_t>(ip.section)));
}

void MyEventsListViewController::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& ip) {
    if (ip.section < 0 || static_cast<std::size_t>(ip.section) >= _toShow.size()) return;
    event_list_table::openDetails(*this, _toShow[static_cast<std::size_t>(ip.section)]);
}

void MyEventsListViewController::searchBarTextDidChange(ui::SearchBar&, const QString&) {
    reloadData();
}

void MyEventsListViewController::searchBarSearchButtonClicked(ui::SearchBar& bar) {
    bar.resignFirstResponder();
}

void MyEventsListViewController::viewTapped() {
    ui.searchBar->resignFirstResponder();
}

void MyEventsListViewController::onClick_Filter(QObject*) {
    if (auto* nav = navigationController())
        nav->pushViewController(std::make_shared<MyEventsListFilterViewController>(
                                    _allEvents.value_or(std::vector<MyEvent>{})),
                                true);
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
