/*
 * Sets the text of the cell's one label.
 */
#include "screens/LabelTitleTableViewCell.h"

void LabelTitleTableViewCell::setMyLabelText(const QString& text) {
    ui.myLabel->setText(text);
}
