#pragma once

#include "screens/CatalogueScreen.h"
#include "ui/TableView.h"
#include "ui_MySettingsNotificationViewController.h"

#include <string>
#include <vector>

// The notification topics: an all-notifications row and one row per specialization of the
// catalogue; a tap switches that preference.
class MySettingsNotificationViewController
    : public UiCatalogueScreen<Ui::MySettingsNotificationViewController>,
      public ui::TableViewDataSource,
      public ui::TableViewDelegate {
    Q_OBJECT
public:
    MySettingsNotificationViewController();

    void viewDidLoad() override;
    void reloadData();
    bool isSelected(const std::string& topicId) const;

    const std::vector<std::string>& ids() const { return ids_; }
    ui::TableView* tableView() const { return ui.tableView; }
    QLabel* introMessage() const { return ui.introMessage; }

    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    ui::TableViewCell* cellForRowAtIndexPath(ui::TableView& tableView,
                                             const ui::IndexPath& ip) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& ip) override;

public slots:
    // Pushes a new favourites list, without asking whether one is open.
    void onClick_Settings(QObject* sender) override;

private:
    std::vector<std::string> ids_;
    std::vector<std::string> values_;
};
