#include "screens/MyEventTableViewCell.h"

#include "platform/Platform.h"
#include "services/MyApp.h"
#include "services/MyDataManager.h"
#include "services/MyEventTypeManager.h"
#include "services/MyRecordRequests.h"
#include "ui/Strings.h"
#include "ui/ViewController.h"
#include "util/MyUtils.h"

#include <QPainter>
#include <QPointer>
#include <algorithm>

namespace {

std::optional<MyEventType> kindOf(const MyEvent& event) {
    auto data = MyApp::dataManager();
    auto types = data ? data->eventTypeManager() : nullptr;
    if (!types) return std::nullopt;
    return types->getEventType(event.customFields.event_type);
}

bool isDistanceLearning(const std::optional<MyEventType>& kind) {
    auto data = MyApp::dataManager();
    auto types = data ? data->eventTypeManager() : nullptr;
    return kind && types && kind->details.eventTypeId == types->getEventTypeID_FAD();
}

} // namespace

MyEventTableViewCell::MyEventTableViewCell(QString reuseIdentifier)
    : UiTableViewCell(std::move(reuseIdentifier)) {
    ui::localizeTexts(contentView());
    setShowsSeparator(false);
    ui.eventImage->setContentMode(ui::ImageView::ContentMode::AspectFill);
    ui.eventImage->setCornerRadius(10);
    // The mark draws its own rounded background: the style sheet's radius does not clip the
    // background of a plain widget.
    ui.lastMinuteContainer->setAttribute(Qt::WA_StyledBackground, false);
    ui.lastMinuteContainer->installEventFilter(this);
}

bool MyEventTableViewCell::eventFilter(QObject* watched, QEvent* e) {
    if (watched == ui.lastMinuteContainer && e->type() == QEvent::Paint) {
        QPainter p(ui.lastMinuteContainer);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor("#e30a0a"));
        const QRectF r = QRectF(ui.lastMinuteContainer->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const double radius = std::min(9.0, r.height() / 2);
        p.drawRoundedRect(r, radius, radius);
        return true;
    }
    return UiTableViewCell::eventFilter(watched, e);
}

QString MyEventTableViewCell::placeText(const MyEvent& event) {
    if (isDistanceLearning(kindOf(event)))
        return ui::loc("strlocEvent_Details_Options_FAD_Platform");
    const auto& f = event.customFields;
    if (MyUtils::isStringEmptyOrNull(f.city)) return ui::qstr(f.location);
    return ui::Strings::fill(QStringLiteral("%@, %@"), {ui::qstr(f.city), ui::qstr(f.location)});
}

QString MyEventTableViewCell::dateText(const MyEvent& event) {
    const auto& f = event.customFields;
    if (f.start_date == f.end_date || MyUtils::isStringEmptyOrNull(f.end_date)) {
        auto start = f.getStartDate_asDate();
        if (!start) return {};
        return ui::qstr(platform::current().calendar->formatLocalized(*start, "dd MMMM yyyy"));
    }
    return ui::qstr(f.getStartEndDate());
}

void MyEventTableViewCell::setEvent(const MyEvent& event) {
    ui.lastMinuteContainer->setVisible(event_requests::isLastMinuteSubscriptionActive(event));
    // Setting a style sheet polishes the card again, even the same one: a reused card keeps it.
    const QString border =
        QStringLiteral("#backView { border: 1px solid #555555; border-radius: 12px; }");
    if (ui.backView->styleSheet() != border) ui.backView->setStyleSheet(border);

    ui.creditsLabel->setText(ui::qstr(event.customFields.ecm_credits));
    ui.titleLabel->setText(ui::qstr(event.details.title));

    auto kind = kindOf(event);
    ui.eventTypeLabel->setText(ui::Strings::fill(
        QStringLiteral("Corso %@"), {kind ? ui::qstr(kind->details.name) : QString()}));
    ui.locationLabel->setText(placeText(event));

    // A reused cell must not keep the previous event's picture while this one's loads.
    ui.eventImage->clear();
    shownEventId_ = event.details.eventId;
    QPointer<MyEventTableViewCell> cell(this);
    const std::string eventId = event.details.eventId;
    event_requests::getImageMediumLarge(
        event, [cell, eventId](MyMedia::SharedBytes bytes, std::optional<platform::GenericError>) {
            if (!cell || !bytes || cell->shownEventId_ != eventId) return;
            cell->ui.eventImage->setImageData(
                QByteArray(reinterpret_cast<const char*>(bytes->data()),
                           static_cast<qsizetype>(bytes->size())));
        });

    ui.dataLabel->setText(dateText(event));
}
