/*
 * Declares the information menu screen, which is both the data source and the delegate of its own
 * table.
 */
#pragma once

#include "screens/CatalogueScreen.h"
#include "ui/TableView.h"
#include "ui_MyInfoViewController.h"

// The information menu: five information pages and the ECM credit request service.
class MyInfoViewController : public UiCatalogueScreen<Ui::MyInfoViewController>,
                             public ui::TableViewDataSource,
                             public ui::TableViewDelegate {
    Q_OBJECT
public:
    MyInfoViewController();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void reloadData();

    // The table from the interface file, set up in viewDidLoad.
    ui::TableView* tableView() const { return ui.tableView; }

    // Always two sections; the header titles name them, and the footers are empty.
    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    QString titleForHeaderInSection(ui::TableView& tableView, int section) override;
    QString titleForFooterInSection(ui::TableView& tableView, int section) override;
    ui::TableViewCell* cellForRowAtIndexPath(ui::TableView& tableView,
                                             const ui::IndexPath& ip) override;
    // Pushes the screen for the tapped row or opens the quality document; rows outside the menu do
    // nothing.
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& ip) override;

public slots:
    // The menu is already open: nothing to do.
    void onClick_Info(QObject* sender) override;
};
