/*
 * Fills the cell's label and switch.
 */
#include "screens/MySearchSwitchTableViewCell.h"

void MySearchSwitchTableViewCell::setMyLabelText(const QString& text) {
    ui.myLabel->setText(text);
}

void MySearchSwitchTableViewCell::setSwitchValue(bool on) {
    // Blocked: programmatic changes emit no signals.
    QSignalBlocker quiet(ui.switchButton);
    ui.switchButton->setChecked(on);
}
