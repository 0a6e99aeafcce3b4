/*
 * A table cell built from its interface file that shows one label, reachable through myLabel and
 * set through setMyLabelText.
 */
#pragma once

#include "ui/TableView.h"
#include "ui_LabelDescriptionTableViewCell.h"

#include <QLabel>
#include <memory>

// A table cell from its interface file "LabelDescriptionTableViewCell".
class LabelDescriptionTableViewCell
    : public ui::UiTableViewCell<Ui::LabelDescriptionTableViewCell> {
    Q_OBJECT
public:
    // The reuse identifier goes to the base cell and is empty by default.
    explicit LabelDescriptionTableViewCell(QString reuseIdentifier = {})
        : UiTableViewCell(std::move(reuseIdentifier)) {}
    QLabel* myLabel() const { return ui.myLabel; }
    void setMyLabelText(const QString& text);
};
