/*
 * Drives a two-section table menu: the first section lists five information pages, the second one
 * service. labelKey gives each row its string key, and didSelectRowAtIndexPath maps the same rows
 * to screens pushed on the navigation controller. The fifth information row is the exception: it
 * opens a document by its constant key. The table is reloaded each time the screen appears.
 */
#include "screens/MyInfoViewController.h"

#include "screens/MyChiSiamoViewController.h"
#include "screens/MyComplianceDecreto231ViewController.h"
#include "screens/MyContattiViewController.h"
#include "screens/MyInfoCreditsEcmRequestViewController.h"
#include "screens/MyPrivacyPolicyViewController.h"
#include "ui/NavigationController.h"
#include "ui/Strings.h"
#include "ui/ViewAdditions.h"
#include "viewers/AutoSingleLabelTableViewCell.h"

namespace {

// Maps a row to its label key. A row out of range gives an empty key, and every section other than
// 0 is read as the services section, whose only key is on row 0.
const char* labelKey(const ui::IndexPath& ip) {
    if (ip.section == 0) {
        static const char* keys[] = {"strlocInfo_ChiSiamo", "strlocInfo_Contatti",
                                     "strlocInfo_PrivacyPolicy", "strlocInfo_Compliance_Decreto",
                                     "strlocInfo_Quality"};
        if (ip.row >= 0 && ip.row < 5) return keys[ip.row];
        return "";
    }
    return ip.row == 0 ? "strlocInfo_Services_EcmRequest" : "";
}

} // namespace

MyInfoViewController::MyInfoViewController() = default;

void MyInfoViewController::viewDidLoad() {
    CatalogueScreen::viewDidLoad();
    ui.tableView->registerClass<ui::TableViewCell>(QStringLiteral("cellIdentifier"));
    ui.tableView->registerClass<AutoSingleLabelTableViewCell>(QStringLiteral("cellAutoIdentifier"));
    ui.tableView->setDataSource(this);
    ui.tableView->setDelegate(this);
    setTitle(QString());
}

void MyInfoViewController::viewWillAppear(bool animated) {
    CatalogueScreen::viewWillAppear(animated);
    // Rebuilding the cells reads each label through ui::loc again.
    reloadData();
}

void MyInfoViewController::reloadData() {
    ui.tableView->reloadData();
}

int MyInfoViewController::numberOfSectionsInTableView(ui::TableView&) {
    return 2;
}

int MyInfoViewController::numberOfRowsInSection(ui::TableView&, int section) {
    // These counts must match the keys in labelKey and the cases in didSelectRowAtIndexPath: five
    // rows, then one.
    return section == 0 ? 5 : 1;
}

QString MyInfoViewController::titleForHeaderInSection(ui::TableView&, int section) {
    if (section == 0) return ui::loc("strlocInfo_Section_Info");
    if (section == 1) return ui::loc("strlocInfo_Section_Services");
    return {};
}

QString MyInfoViewController::titleForFooterInSection(ui::TableView&, int) {
    return {};
}

ui::TableViewCell* MyInfoViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                               const ui::IndexPath& ip) {
    auto* cell = tableView.dequeueReusableCell(QStringLiteral("cellAutoIdentifier"));
    // A reused cell is reset before its label and accessory are set again.
    ui::resetCell(cell);
    // Only cells of the automatic-label type receive text; any other cell gets just the disclosure
    // indicator.
    if (auto* labelCell = qobject_cast<AutoSingleLabelTableViewCell*>(cell))
        labelCell->setMyLabelText(ui::loc(labelKey(ip)));
    cell->setAccessoryType(ui::TableViewCell::AccessoryType::DisclosureIndicator);
    return cell;
}

void MyInfoViewController::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& ip) {
    auto* nav = navigationController();
    // Without a navigation controller, the screen built for the row is dropped and nothing opens.
    auto push = [nav](std::shared_ptr<ui::ViewController> screen) {
        if (nav) nav->pushViewController(std::move(screen), true);
    };
    if (ip.section == 0) {
        switch (ip.row) {
        case 0:
            push(std::make_shared<MyChiSiamoViewController>());
            break;
        case 1:
            push(std::make_shared<MyContattiViewController>());
            break;
        case 2:
            push(std::make_shared<MyPrivacyPolicyViewController>());
            break;
        case 3:
            push(std::make_shared<MyComplianceDecreto231ViewController>());
            break;
        case 4:
            // The quality row opens a document instead of pushing a screen.
            openDocument("INFO_QUALITY_LINKPDF");
            break;
        default:
            break;
        }
    } else if (ip.section == 1 && ip.row == 0) {
        push(std::make_shared<MyInfoCreditsEcmRequestViewController>());
    }
}

void MyInfoViewController::onClick_Info(QObject*) {}
