#pragma once

#include "model/MyEvent.h"
#include "screens/CatalogueScreen.h"
#include "screens/TapRecognizer.h"
#include "ui/SearchBar.h"
#include "ui/TableView.h"
#include "ui_MyEventsListViewController.h"

#include <optional>
#include <vector>

// The events of one kind (or of one archive year), narrowed by the shared event filter and the
// search text each time the list is shown, sorted by start date, one event per section.
class MyEventsListViewController : public UiCatalogueScreen<Ui::MyEventsListViewController>,
                                   public ui::TableViewDataSource,
                                   public ui::TableViewDelegate,
                                   public ui::SearchBarDelegate {
    Q_OBJECT
public:
    // A list without events: no rows, and the filter's selections stay as they are.
    MyEventsListViewController();
    // Clears the five selections of the shared filter and selects the list's own kind.
    MyEventsListViewController(std::vector<MyEvent> events, QString titlePage,
                               const std::string& typeFilter);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // Filters, sorts and redisplays.
    void reloadData();
    // A line shown in place of the rows while the list has none (an archive year without
    // courses); empty: nothing is shown.
    void setEmptyListText(const QString& text);
    QLabel* emptyListLabel() const { return _emptyLabel; }
    const std::vector<MyEvent>& toShow() const { return _toShow; }

    ui::TableView* tableView() const { return ui.tableView; }
    ui::SearchBar* searchBar() const { return ui.searchBar; }
    QLabel* titlePage() const { return ui.titlePage; }
    QPushButton* buttonFavoriteOn() const { return ui.buttonFavoriteOn; }
    QPushButton* buttonFavoriteOff() const { return ui.buttonFavoriteOff; }

    // Sorts by start date ("yyyyMMdd" compared as text), ascending.
    static void sortByStartDate(std::vector<MyEvent>& events);

    // Table
    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    ui::TableViewCell* cellForRowAtIndexPath(ui::TableView& tableView,
                                             const ui::IndexPath& ip) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& ip) override;

    // Search
    void searchBarTextDidChange(ui::SearchBar& bar, const QString& text) override;
    void searchBarSearchButtonClicked(ui::SearchBar& bar) override;

public slots:
    void onClick_Filter(QObject* sender);
    void onClick_Favorite(QObject* sender);
    void viewTapped();

private:
    std::optional<std::vector<MyEvent>> _allEvents;
    QString _titleStr;
    std::vector<MyEvent> _toShow;
    TapRecognizer* _tapRecognizer = nullptr;
    QString _emptyText;
    QLabel* _emptyLabel = nullptr;
};

// The table habits the three event lists share.
namespace event_list_table {
void registerCells(ui::TableView* table);
ui::TableViewCell* cellForEvent(ui::TableView& table, const MyEvent& event);
void openDetails(ui::ViewController& from, const MyEvent& event);
} // namespace event_list_table
