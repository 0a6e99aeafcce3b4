/*
 * Sets the text of the cell's one label.
 */
#include "screens/LabelDescriptionTableViewCell.h"

void LabelDescriptionTableViewCell::setMyLabelText(const QString& text) {
    ui.myLabel->setText(text);
}
