/*
 * Declares a table cell built from the generated AutoSingleLabelTableViewCell form, exposing its
 * label and content widget and a setter for the label's text. The reuse identifier is passed
 * straight to ui::UiTableViewCell.
 */
#pragma once

#include "ui/TableView.h"
#include "ui_AutoSingleLabelTableViewCell.h"

#include <QLabel>
#include <memory>

// A table cell from its interface file "AutoSingleLabelTableViewCell".
class AutoSingleLabelTableViewCell : public ui::UiTableViewCell<Ui::AutoSingleLabelTableViewCell> {
    Q_OBJECT
public:
    explicit AutoSingleLabelTableViewCell(QString reuseIdentifier = {})
        : UiTableViewCell(std::move(reuseIdentifier)) {}
    QLabel* myLabel() const { return ui.myLabel; }
    QWidget* cView() const { return ui.cView; }
    void setMyLabelText(const QString& text);
};
