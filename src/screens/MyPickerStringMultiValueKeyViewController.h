/*
 * Declares the multi-value picker screen: its three constructors, the save callback type, and the
 * selection, label and invalid-id state it keeps between taps.
 */
#pragma once

#include "screens/CatalogueScreen.h"
#include "ui/TableView.h"
#include "ui_MyPickerStringMultiValueKeyViewController.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Lists ids by their labels and lets the user tick some of them; Save hands the ticked ids, in
// row order, to the callback. The picker edits its own copy of the selection.
class MyPickerStringMultiValueKeyViewController
    : public UiCatalogueScreen<Ui::MyPickerStringMultiValueKeyViewController>,
      public ui::TableViewDataSource,
      public ui::TableViewDelegate {
    Q_OBJECT
public:
    using SavedPressed = std::function<void(const std::vector<std::string>& ids)>;

    // ids and values are parallel: the value at each index labels the id at that index. onlyOne
    // makes each new tick replace the others.
    MyPickerStringMultiValueKeyViewController(
        const std::optional<std::vector<std::string>>& idsSelected, std::vector<std::string> ids,
        std::vector<std::string> values, QString title, bool onlyOne);
    // Same as the first form, with several ticks allowed.
    MyPickerStringMultiValueKeyViewController(
        const std::optional<std::vector<std::string>>& idsSelected, std::vector<std::string> ids,
        std::vector<std::string> values, QString title);
    // invalidIds names ids shown greyed and not selectable; several ticks are allowed.
    MyPickerStringMultiValueKeyViewController(
        const std::optional<std::vector<std::string>>& idsSelected, std::vector<std::string> ids,
        std::optional<std::vector<std::string>> invalidIds, std::vector<std::string> values,
        QString title);

    const SavedPressed& savedPressed() const { return _savedPressed; }
    // Set before Save is pressed; an empty callback makes Save only pop.
    void setSavedPressed(SavedPressed callback) { _savedPressed = std::move(callback); }

    bool isSelected(const std::string& id) const;
    bool isAnInvalidId(const std::string& id) const;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void reloadData();

    // The picker's working selection, in the order the ids were ticked, not in row order.
    const std::vector<std::string>& idsSelected() const { return _idsSelected; }
    const QString& pageTitle() const { return _title; }
    ui::TableView* tableView() const { return ui.tableView; }
    QPushButton* saveButton() const { return ui.saveButton; }

    // The id count, whatever the section.
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    ui::TableViewCell* cellForRowAtIndexPath(ui::TableView& tableView,
                                             const ui::IndexPath& ip) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& ip) override;

public slots:
    void savePressed(QObject* sender);
    // Pops without calling the callback.
    void onClick_back(QObject* sender);
    // Pushes a new favourites list, without asking whether one is open.
    void onClick_Settings(QObject* sender) override;

private:
    void showNothingToChoose();
    // Copied from the caller's list at construction; ticks change this copy only.
    std::vector<std::string> _idsSelected;
    std::vector<std::string> _ids;
    std::vector<std::string> _values;
    QString _title;
    // Unset means every id can be ticked.
    std::optional<std::vector<std::string>> _invalidIds;
    // When true, a new tick clears the others first.
    bool _onlyOne = false;
    SavedPressed _savedPressed;
};
