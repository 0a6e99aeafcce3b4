/*
 * Serves a one-section, one-row table as its own data source and delegate; tapping the row pushes
 * a new notification settings screen. The table is reloaded each time the screen appears, and the
 * header text comes from the localized strings.
 */
#include "screens/MySettingsViewController.h"

#include "screens/MySettingsNotificationViewController.h"
#include "ui/NavigationController.h"
#include "ui/Strings.h"
#include "ui/ViewAdditions.h"
#include "viewers/AutoSingleLabelTableViewCell.h"

MySettingsViewController::MySettingsViewController() = default;

void MySettingsViewController::viewDidLoad() {
    CatalogueScreen::viewDidLoad();
    ui.tableView->registerClass<ui::TableViewCell>(QStringLiteral("cellIdentifier"));
    ui.tableView->registerClass<AutoSingleLabelTableViewCell>(QStringLiteral("cellAutoIdentifier"));
    ui.tableView->setRowHeight(ui::TableView::AutomaticDimension);
    ui.tableView->setEstimatedRowHeight(50);
    ui.tableView->setDataSource(this);
    ui.tableView->setDelegate(this);
    // Leaves the screen with an empty title.
    setTitle(QString());
}

void MySettingsViewController::viewWillAppear(bool animated) {
    CatalogueScreen::viewWillAppear(animated);
    reloadData();
}

void MySettingsViewController::reloadData() {
    ui.tableView->reloadData();
}

int MySettingsViewController::numberOfSectionsInTableView(ui::TableView&) {
    return 1;
}

int MySettingsViewController::numberOfRowsInSection(ui::TableView&, int) {
    return 1;
}

QString MySettingsViewController::titleForHeaderInSection(ui::TableView&, int section) {
    return section == 0 ? ui::loc("strlocSettings_Notification_Header") : QString();
}

QString MySettingsViewController::titleForFooterInSection(ui::TableView&, int) {
    return {};
}

ui::TableViewCell* MySettingsViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                   const ui::IndexPath& ip) {
    // Every row is dequeued as the auto-sized label cell registered under cellAutoIdentifier.
    auto* cell = tableView.dequeueReusableCell(QStringLiteral("cellAutoIdentifier"));
    // Clears what a reused cell kept from an earlier use before it is filled.
    ui::resetCell(cell);
    // Only section 0 is filled; any other index path gets back the reset, unfilled cell.
    if (ip.section == 0) {
        if (auto* labelCell = qobject_cast<AutoSingleLabelTableViewCell*>(cell))
            labelCell->setMyLabelText(ui::loc("strlocSettings_Notification_Row"));
        cell->setAccessoryType(ui::TableViewCell::AccessoryType::DisclosureIndicator);
    }
    return cell;
}

void MySettingsViewController::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& ip) {
    // Taps outside section 0 are ignored.
    if (ip.section != 0) return;
    // Without a navigation controller the tap does nothing; each tap pushes a fresh screen.
    if (auto* nav = navigationController())
        nav->pushViewController(std::make_shared<MySettingsNotificationViewController>(), true);
}

void MySettingsViewController::onClick_Settings(QObject*) {
    pushFavoritesDirectly();
}
