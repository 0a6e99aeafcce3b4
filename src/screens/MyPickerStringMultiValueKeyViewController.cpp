/*
 * Shows a list of ids through their labels and keeps the user's ticks in a private vector. On Save
 * it collects the ticked ids in list order for the callback, then pops. Ids marked invalid are
 * drawn grey without a tick and ignored when tapped. With onlyOne set, a new tick replaces the old
 * ones. An empty id list shows a message in place of rows.
 */
#include "screens/MyPickerStringMultiValueKeyViewController.h"

#include "ui/PlainText.h"
#include "ui/Strings.h"
#include "ui/ViewAdditions.h"
#include "viewers/AutoSingleLabelTableViewCell.h"

#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

MyPickerStringMultiValueKeyViewController::MyPickerStringMultiValueKeyViewController(
    const std::optional<std::vector<std::string>>& idsSelected, std::vector<std::string> ids,
    std::vector<std::string> values, QString title, bool onlyOne)
    : _ids(std::move(ids)), _values(std::move(values)), _title(std::move(title)),
      _onlyOne(onlyOne) {
    // A missing selection starts the picker with nothing ticked.
    if (idsSelected)
        for (const auto& id : *idsSelected)
            _idsSelected.push_back(id);
}

// Multiple choice, with no invalid ids.
MyPickerStringMultiValueKeyViewController::MyPickerStringMultiValueKeyViewController(
    const std::optional<std::vector<std::string>>& idsSelected, std::vector<std::string> ids,
    std::vector<std::string> values, QString title)
    : MyPickerStringMultiValueKeyViewController(idsSelected, std::move(ids), std::move(values),
                                                std::move(title), false) {}

MyPickerStringMultiValueKeyViewController::MyPickerStringMultiValueKeyViewController(
    const std::optional<std::vector<std::string>>& idsSelected, std::vector<std::string> ids,
    std::optional<std::vector<std::string>> invalidIds, std::vector<std::string> values,
    QString title)
    : MyPickerStringMultiValueKeyViewController(idsSelected, std::move(ids), std::move(values),
                                                std::move(title), false) {
    // The delegated constructor leaves _invalidIds unset, so it is filled here; this form allows
    // several ticks.
    _invalidIds = std::move(invalidIds);
}

// Linear search; an id that appears several times in the selection still counts once.
bool MyPickerStringMultiValueKeyViewController::isSelected(const std::string& id) const {
    return std::find(_idsSelected.begin(), _idsSelected.end(), id) != _idsSelected.end();
}

// False whenever no invalid list was given.
bool MyPickerStringMultiValueKeyViewController::isAnInvalidId(const std::string& id) const {
    return _invalidIds &&
           std::find(_invalidIds->begin(), _invalidIds->end(), id) != _invalidIds->end();
}

void MyPickerStringMultiValueKeyViewController::viewDidLoad() {
    CatalogueScreen::viewDidLoad();
    ui.saveButton->setStyleSheet(QStringLiteral("border-radius: 10px;"));
    ui.tableView->registerClass<AutoSingleLabelTableViewCell>(QStringLiteral("cellIdentifier"));
    // Rows size themselves to their wrapped labels, starting from an estimate of 50.
    ui.tableView->setRowHeight(ui::TableView::AutomaticDimension);
    ui.tableView->setEstimatedRowHeight(50);
    ui.tableView->setDataSource(this);
    ui.tableView->setDelegate(this);
    ui.tableView->reloadData();
    // The facet it edits is the title seen at the top and heard as the screen's and the list's
    // name.
    if (!_title.isEmpty()) {
        setTitle(_title);
        ui::setPlainText(ui.pageTitle, _title);
        ui.tableView->setAccessibleName(_title);
    }
    // Runs once per view load and adds its message only when the id list is empty.
    showNothingToChoose();
    ui.rightSaveButton->setText(ui::loc("strlocSave"));
    ui.saveButton->setText(ui::loc("strlocSave"));
}

void MyPickerStringMultiValueKeyViewController::showNothingToChoose() {
    if (!_ids.empty()) return;
    // A blank page would look broken: the picker says there is nothing to choose.
    auto* label = new QLabel(ui.tableView->viewport());
    label->setObjectName("emptyListLabel");
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    ui::setPlainText(label, ui::loc("strlocPicker_NothingToChoose"));
    // The layout on the viewport keeps the message at the top, 32 pixels down and 24 in from each
    // side, with the stretch taking the space below.
    auto* layout = new QVBoxLayout(ui.tableView->viewport());
    layout->setContentsMargins(24, 32, 24, 0);
    layout->addWidget(label);
    layout->addStretch();
    // The message is also given as the list's accessible description.
    ui.tableView->setAccessibleDescription(label->text());
}

void MyPickerStringMultiValueKeyViewController::viewWillAppear(bool animated) {
    CatalogueScreen::viewWillAppear(animated);
}

void MyPickerStringMultiValueKeyViewController::reloadData() {
    ui.tableView->reloadData();
}

int MyPickerStringMultiValueKeyViewController::numberOfRowsInSection(ui::TableView&, int) {
    return static_cast<int>(_ids.size());
}

ui::TableViewCell*
MyPickerStringMultiValueKeyViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                 const ui::IndexPath& ip) {
    auto* cell = tableView.dequeueReusableCell(QStringLiteral("cellIdentifier"));
    ui::resetCell(cell);
    const auto row = static_cast<std::size_t>(ip.row);
    const std::string& id = _ids.at(row);
    auto* labelCell = qobject_cast<AutoSingleLabelTableViewCell*>(cell);
    // The label comes from _values at the same index; a value list shorter than the ids leaves the
    // label blank.
    if (labelCell)
        labelCell->setMyLabelText(row < _values.size() ? QString::fromStdString(_values[row])
                                                       : QString());
    // An invalid id shows grey with no accessory, whatever the selection holds. The others show
    // black, with a checkmark when selected.
    if (isAnInvalidId(id)) {
        if (labelCell) labelCell->myLabel()->setStyleSheet(QStringLiteral("color: #aaaaaa;"));
        cell->setAccessoryType(ui::TableViewCell::AccessoryType::None);
    } else {
        if (labelCell) labelCell->myLabel()->setStyleSheet(QStringLiteral("color: #000000;"));
        cell->setAccessoryType(isSelected(id) ? ui::TableViewCell::AccessoryType::Checkmark
                                              : ui::TableViewCell::AccessoryType::None);
        cell->setCheckable(true);
    }
    return cell;
}

void MyPickerStringMultiValueKeyViewController::didSelectRowAtIndexPath(ui::TableView&,
                                                                        const ui::IndexPath& ip) {
    // A row outside the id list is ignored without reloading.
    if (ip.row < 0 || static_cast<std::size_t>(ip.row) >= _ids.size()) return;
    const std::string id = _ids[static_cast<std::size_t>(ip.row)];
    // A tap on an invalid id changes nothing, though the table still reloads.
    if (!isAnInvalidId(id)) {
        if (isSelected(id)) {
            // Unticking removes every copy of the id from the selection.
            _idsSelected.erase(std::remove(_idsSelected.begin(), _idsSelected.end(), id),
                               _idsSelected.end());
        } else {
            // Single choice: the previous ticks are dropped before the new one is added.
            if (_onlyOne) _idsSelected.clear();
            _idsSelected.push_back(id);
        }
    }
    reloadData();
}

void MyPickerStringMultiValueKeyViewController::savePressed(QObject*) {
    std::vector<std::string> answer;
    // Walks _ids, not the selection, so the answer follows row order and leaves out selected ids
    // that are not listed. For example, ids a, b, c with b then a ticked give a, b.
    for (const auto& id : _ids)
        if (isSelected(id)) answer.push_back(id);
    // The callback runs before the pop; without one, Save only pops.
    if (_savedPressed) _savedPressed(answer);
    popAnimated();
}

void MyPickerStringMultiValueKeyViewController::onClick_back(QObject*) {
    popAnimated();
}

void MyPickerStringMultiValueKeyViewController::onClick_Settings(QObject*) {
    pushFavoritesDirectly();
}
