/*
 * Drives a two-section table of notification preferences: section 0 holds the single
 * all-notifications row, and section 1 has one row per specialization id read in viewDidLoad. Each
 * cell's checkmark and colour are read from the notification manager when the cell is built. A tap
 * toggles the matching preference and reloads the whole table, so every row shows the new state.
 */
#include "screens/MySettingsNotificationViewController.h"

#include "services/MyEventConstantsManager.h"
#include "services/MyNotificationManager.h"
#include "ui/Strings.h"
#include "ui/ViewAdditions.h"
#include "viewers/AutoSingleLabelTableViewCell.h"

MySettingsNotificationViewController::MySettingsNotificationViewController() = default;

void MySettingsNotificationViewController::viewDidLoad() {
    CatalogueScreen::viewDidLoad();
    ui.introMessage->setText(ui::loc("strlocSettings_Notification_IntroMessage"));
    ui.tableView->registerClass<AutoSingleLabelTableViewCell>(QStringLiteral("cellIdentifier"));
    ui.tableView->setRowHeight(ui::TableView::AutomaticDimension);
    ui.tableView->setEstimatedRowHeight(50);
    ui.tableView->setDataSource(this);
    ui.tableView->setDelegate(this);
    // Read only here, so the rows stay fixed while the screen lives.
    ids_ = MyEventConstantsManager::getAllSpecializations();
    values_ = ids_;
    reloadData();
}

void MySettingsNotificationViewController::reloadData() {
    ui.tableView->reloadData();
}

bool MySettingsNotificationViewController::isSelected(const std::string& topicId) const {
    return MyNotificationManager::isTopicEnabled(topicId);
}

int MySettingsNotificationViewController::numberOfSectionsInTableView(ui::TableView&) {
    return 2;
}

int MySettingsNotificationViewController::numberOfRowsInSection(ui::TableView&, int section) {
    return section == 0 ? 1 : static_cast<int>(ids_.size());
}

ui::TableViewCell*
MySettingsNotificationViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                            const ui::IndexPath& ip) {
    auto* cell = tableView.dequeueReusableCell(QStringLiteral("cellIdentifier"));
    // Clears what a reused cell kept from its previous row before it is filled.
    ui::resetCell(cell);
    // Null if the dequeued cell is not of that class; then only the accessory is set.
    auto* labelCell = qobject_cast<AutoSingleLabelTableViewCell*>(cell);
    const bool all = MyNotificationManager::isTopicALLEnabled();
    bool checked = false;
    if (ip.section == 0) {
        if (labelCell) {
            labelCell->setMyLabelText(ui::loc("strlocSettings_Notification_AllNotifications"));
            labelCell->myLabel()->setStyleSheet(QStringLiteral("color: #000000;"));
        }
        checked = all;
    } else if (ip.row >= 0 && static_cast<std::size_t>(ip.row) < ids_.size()) {
        const auto row = static_cast<std::size_t>(ip.row);
        if (labelCell) {
            labelCell->setMyLabelText(QString::fromStdString(values_[row]));
            // Grey tells that the all-notifications choice is in force.
            labelCell->myLabel()->setStyleSheet(all ? QStringLiteral("color: #aaaaaa;")
                                                    : QStringLiteral("color: #000000;"));
        }
        // A topic row shows its own preference even while all is enabled; only its colour changes.
        checked = isSelected(ids_[row]);
    }
    cell->setAccessoryType(checked ? ui::TableViewCell::AccessoryType::Checkmark
                                   : ui::TableViewCell::AccessoryType::None);
    return cell;
}

void MySettingsNotificationViewController::didSelectRowAtIndexPath(ui::TableView&,
                                                                   const ui::IndexPath& ip) {
    if (ip.section == 0) {
        MyNotificationManager::addRemoveTopicALLEnabled();
    } else if (ip.row >= 0 && static_cast<std::size_t>(ip.row) < ids_.size()) {
        MyNotificationManager::addRemoveTopic(ids_[static_cast<std::size_t>(ip.row)]);
    }
    // Full reload, not one row, because toggling all changes the colour of every topic row.
    reloadData();
}

void MySettingsNotificationViewController::onClick_Settings(QObject*) {
    pushFavoritesDirectly();
}
