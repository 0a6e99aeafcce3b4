/*
 * Fills an event card with the kind, title, credits, place and dates, the last-minute mark, and a
 * picture requested asynchronously. The store lookups go through helpers: event kinds, the
 * distance-learning kind id and the last-minute list. While a FillRun is alive on the thread,
 * these helpers cache their results in a thread-local Facts, so a table reload asks the store once
 * per key instead of once per card. The shared-pointer setEvent skips a refill when the card
 * already shows that very pointer and the parts taken from the store still match.
 */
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
#include <map>

namespace {

// The lookups of a run of fills (see FillRun), made on first need.
struct Facts {
    // Keyed by the event's kind id; a nullopt value records a failed lookup, so the store is not
    // asked again during the run.
    std::map<std::string, std::optional<MyEventType>> kinds;
    std::optional<std::string> fadId;
    std::optional<std::vector<std::string>> lastMinuteIds;
};
// Non-null only between an outer FillRun's constructor and destructor on this thread.
thread_local Facts* tFacts = nullptr;

std::shared_ptr<MyEventTypeManager> typeManager() {
    auto data = MyApp::dataManager();
    return data ? data->eventTypeManager() : nullptr;
}

std::optional<MyEventType> kindOf(const MyEvent& event) {
    const std::string& id = event.customFields.event_type;
    if (tFacts)
        if (auto known = tFacts->kinds.find(id); known != tFacts->kinds.end()) return known->second;
    auto types = typeManager();
    std::optional<MyEventType> kind = types ? types->getEventType(id) : std::nullopt;
    if (tFacts) tFacts->kinds.emplace(id, kind);
    return kind;
}

bool isDistanceLearning(const std::optional<MyEventType>& kind) {
    if (!kind) return false;
    if (tFacts && tFacts->fadId) return kind->details.eventTypeId == *tFacts->fadId;
    auto types = typeManager();
    // With no type manager the answer is false and fadId stays unset, so the next call in the run
    // tries again.
    if (!types) return false;
    std::string fad = types->getEventTypeID_FAD();
    if (tFacts) tFacts->fadId = fad;
    return kind->details.eventTypeId == fad;
}

bool isLastMinute(const MyEvent& event) {
    if (!tFacts) return event_requests::isLastMinuteSubscriptionActive(event);
    // The list is fetched once per run, and every later event is checked against that same copy.
    if (!tFacts->lastMinuteIds) tFacts->lastMinuteIds = event_requests::lastMinuteEventIds();
    return event_requests::isLastMinuteSubscriptionActive(event, *tFacts->lastMinuteIds);
}

QString kindText(const std::optional<MyEventType>& kind) {
    // A missing kind fills the placeholder with an empty string, so the label still reads "Corso "
    // rather than being hidden.
    return ui::Strings::fill(QStringLiteral("Corso %@"),
                             {kind ? ui::qstr(kind->details.name) : QString()});
}

const QString& borderStyle() {
    static const QString border =
        QStringLiteral("#backView { border: 1px solid #555555; border-radius: 12px; }");
    return border;
}

} // namespace

// An inner run shares the outer one's lookups.
MyEventTableViewCell::FillRun::FillRun() : outer_(tFacts == nullptr) {
    // The first run on a thread creates the cache; a nested run finds it already set and leaves
    // ownership with the outer one.
    if (outer_) tFacts = new Facts;
}

MyEventTableViewCell::FillRun::~FillRun() {
    // Only the outer run frees the cache, so when an inner run ends the outer run's lookups stay
    // in place.
    if (!outer_) return;
    delete tFacts;
    tFacts = nullptr;
}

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
    ui.backView->setStyleSheet(borderStyle());
}

bool MyEventTableViewCell::eventFilter(QObject* watched, QEvent* e) {
    // Paints the mark's red rounded background itself and consumes the paint event.
    if (watched == ui.lastMinuteContainer && e->type() == QEvent::Paint) {
        QPainter p(ui.lastMinuteContainer);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor("#e30a0a"));
        const QRectF r = QRectF(ui.lastMinuteContainer->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // Caps the radius at 9 or half the height: a 14 px high mark is 13 px after the half-pixel
        // inset, which gives a radius of 6.5.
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
    // Equal start and end, or no end, shows only the start date; a start that cannot be parsed
    // gives an empty string.
    if (f.start_date == f.end_date || MyUtils::isStringEmptyOrNull(f.end_date)) {
        auto start = f.getStartDate_asDate();
        if (!start) return {};
        return ui::qstr(platform::current().calendar->formatLocalized(*start, "dd MMMM yyyy"));
    }
    return ui::qstr(f.getStartEndDate());
}

void MyEventTableViewCell::setEvent(std::shared_ptr<const MyEvent> event) {
    if (!event) return;
    if (event == shownEvent_) {
        // The event's own texts are as shown; what comes from the store beside it is checked.
        const bool lastMinute = isLastMinute(*event);
        auto kind = kindOf(*event);
        // The mark is right when its hidden state is the opposite of lastMinute; if the kind and
        // place texts are also unchanged, the refill is skipped and the measured height is kept.
        if (ui.lastMinuteContainer->isHidden() != lastMinute &&
            ui.eventTypeLabel->text() == kindText(kind) &&
            ui.locationLabel->text() == placeText(*event)) {
            keepMeasuredHeight();
            return;
        }
    }
    setEvent(*event);
    // A card filled only to be read keeps no shared event, so the next call with the same pointer
    // refills it fully.
    if (!isFilledToBeRead()) shownEvent_ = std::move(event);
}

void MyEventTableViewCell::setEvent(const MyEvent& event) {
    // Cleared first, so a fill by value turns off the shared overload's shortcut until that
    // overload stores the pointer again.
    shownEvent_.reset();
    ui.lastMinuteContainer->setVisible(isLastMinute(event));
    // Setting a style sheet polishes the card again, even the same one: a reused card keeps it.
    if (ui.backView->styleSheet() != borderStyle()) ui.backView->setStyleSheet(borderStyle());

    ui.creditsLabel->setText(ui::qstr(event.customFields.ecm_credits));
    ui.titleLabel->setText(ui::qstr(event.details.title));

    ui.eventTypeLabel->setText(kindText(kindOf(event)));
    ui.locationLabel->setText(placeText(event));

    // A reused cell must not keep the previous event's picture while this one's loads.
    ui.eventImage->clear();
    if (isFilledToBeRead()) {
        // Only its texts are read: no picture is asked for, and the next fill starts afresh.
        shownEventId_.clear();
        ui.dataLabel->setText(dateText(event));
        return;
    }
    shownEventId_ = event.details.eventId;
    QPointer<MyEventTableViewCell> cell(this);
    const std::string eventId = event.details.eventId;
    event_requests::getImageMediumLarge(
        event, [cell, eventId](MyMedia::SharedBytes bytes, std::optional<platform::GenericError>) {
            // Drops the bytes when the cell is gone, nothing arrived, or the cell has since been
            // given another event or filled to be read (which cleared the id).
            if (!cell || !bytes || cell->shownEventId_ != eventId) return;
            // Decoded and scaled off the main thread; a placeholder until then.
            cell->ui.eventImage->loadImageData(
                QByteArray(reinterpret_cast<const char*>(bytes->data()),
                           static_cast<qsizetype>(bytes->size())));
        });

    ui.dataLabel->setText(dateText(event));
}
