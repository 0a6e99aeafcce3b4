/*
 * Sets the text of the single label from the cell's interface file.
 */
#include "viewers/AutoSingleLabelTableViewCell.h"

void AutoSingleLabelTableViewCell::setMyLabelText(const QString& text) {
    ui.myLabel->setText(text);
}
