#pragma once

#include "model/MyEvent.h"
#include "screens/CatalogueScreen.h"
#include "ui/TableView.h"
#include "ui_MyEventsFavoritesViewController.h"

#include <QLabel>
#include <vector>

// The user's favourite events, read again each time the list is shown; a line says so when
// there is none.
class MyEventsFavoritesViewController
    : public UiCatalogueScreen<Ui::MyEventsFavoritesViewController>,
      public ui::TableViewDataSource,
      public ui::TableViewDelegate {
    Q_OBJECT
public:
    MyEventsFavoritesViewController();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void reloadData();
    const std::vector<MyEvent>& toShow() const { return _toShow; }
    // The line shown while there is no favourite; null until first needed.
    QLabel* emptyListLabel() const { return _emptyLabel; }
    ui::TableView* tableView() const { return ui.tableView; }

    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    ui::TableViewCell* cellForRowAtIndexPath(ui::TableView& tableView,
                                             const ui::IndexPath& ip) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& ip) override;

public slots:
    // Marks the favourites closed, then pops.
    void onClick_Back(QObject* sender) override;
    // The list is already open: nothing to do.
    void onClick_Settings(QObject* sender) override;

private:
    std::vector<MyEvent> _toShow;
    QLabel* _emptyLabel = nullptr;
};
