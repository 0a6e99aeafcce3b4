/*
 * Declares the last-minute screen as a catalogue screen that is also its own table data source and
 * delegate, holding the events it shows.
 */
#pragma once

#include "model/MyEvent.h"
#include "screens/CatalogueScreen.h"
#include "ui/TableView.h"
#include "ui_MyEventsLastMinuteSubcirptionViewController.h"

#include <vector>

// The open last-minute offers, read again each time the list is shown.
class MyEventsLastMinuteSubcirptionViewController
    : public UiCatalogueScreen<Ui::MyEventsLastMinuteSubcirptionViewController>,
      public ui::TableViewDataSource,
      public ui::TableViewDelegate {
    Q_OBJECT
public:
    MyEventsLastMinuteSubcirptionViewController();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void reloadData();
    const std::vector<MyEvent>& toShow() const { return _toShow; }
    ui::TableView* tableView() const { return ui.tableView; }

    // One section per event in toShow, each with a single row.
    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    ui::TableViewCell* cellForRowAtIndexPath(ui::TableView& tableView,
                                             const ui::IndexPath& ip) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& ip) override;

private:
    // Replaced whole, sorted by start date, by each reloadData.
    std::vector<MyEvent> _toShow;
};
