/*
 * The cell of one event-details row: a title label and a value label, filled together by
 * setEventDetails.
 */
#pragma once

#include "ui/TableView.h"
#include "ui_MyEventDetailsTableViewCell.h"

// One labelled field of the event details.
class MyEventDetailsTableViewCell : public ui::UiTableViewCell<Ui::MyEventDetailsTableViewCell> {
    Q_OBJECT
public:
    // The reuse identifier goes to the base cell; the screen registers it under
    // "cellEventDetailsIdentifier".
    explicit MyEventDetailsTableViewCell(QString reuseIdentifier = {})
        : UiTableViewCell(std::move(reuseIdentifier)) {}

    void setEventDetails(const QString& title, const QString& value);

    QLabel* titleLabel() const { return ui.titleLabel; }
    QLabel* descLabel() const { return ui.descLabel; }
};
