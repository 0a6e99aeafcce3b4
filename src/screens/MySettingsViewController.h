/*
 * Declares a screen that is both its table's data source and delegate, answering one section with
 * one row, a localized header for section 0 and no footer; selecting that row pushes the
 * notification settings.
 */
#pragma once

#include "screens/CatalogueScreen.h"
#include "ui/TableView.h"
#include "ui_MySettingsViewController.h"

// The settings list: one row that opens the notification settings.
class MySettingsViewController : public UiCatalogueScreen<Ui::MySettingsViewController>,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate {
    Q_OBJECT
public:
    MySettingsViewController();

    void viewDidLoad() override;
    // Reloads the table on every appearance, after the base class handling.
    void viewWillAppear(bool animated) override;
    void reloadData();

    ui::TableView* tableView() const { return ui.tableView; }

    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    QString titleForHeaderInSection(ui::TableView& tableView, int section) override;
    QString titleForFooterInSection(ui::TableView& tableView, int section) override;
    ui::TableViewCell* cellForRowAtIndexPath(ui::TableView& tableView,
                                             const ui::IndexPath& ip) override;
    // Ignores rows outside section 0.
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& ip) override;

public slots:
    // Pushes a new favourites list, without asking whether one is open.
    void onClick_Settings(QObject* sender) override;
};
