/*
 * Declares a table cell with a label and a check box used as a switch, built from its generated
 * interface; setSwitchValue changes the box without emitting its signals.
 */
#pragma once

#include "ui/TableView.h"
#include "ui_MySearchSwitchTableViewCell.h"

#include <QCheckBox>
#include <QLabel>
#include <memory>

// A table cell from its interface file "MySearchSwitchTableViewCell".
class MySearchSwitchTableViewCell : public ui::UiTableViewCell<Ui::MySearchSwitchTableViewCell> {
    Q_OBJECT
public:
    // The identifier defaults to empty and passes to the base cell.
    explicit MySearchSwitchTableViewCell(QString reuseIdentifier = {})
        : UiTableViewCell(std::move(reuseIdentifier)) {}
    QLabel* myLabel() const { return ui.myLabel; }
    QCheckBox* switchButton() const { return ui.switchButton; }
    void setMyLabelText(const QString& text);
    void setSwitchValue(bool on);
};
