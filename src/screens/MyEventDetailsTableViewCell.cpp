#include "screens/MyEventDetailsTableViewCell.h"

#include "ui/PlainText.h"

void MyEventDetailsTableViewCell::setEventDetails(const QString& title, const QString& value) {
    ui.titleLabel->setText(title);
    // Professions and specializations are comma-joined: they wrap after a comma.
    ui.descLabel->setText(ui::withBreaksAfterCommas(value));
}
