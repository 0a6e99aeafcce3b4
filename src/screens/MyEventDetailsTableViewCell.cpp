#include "screens/MyEventDetailsTableViewCell.h"

void MyEventDetailsTableViewCell::setEventDetails(const QString& title, const QString& value) {
    ui.titleLabel->setText(title);
    ui.descLabel->setText(value);
}
