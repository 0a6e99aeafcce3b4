/*
 * Shows one event. The header holds the title, the credits, the favourite star and a picture sized
 * to the window. A details tab holds table rows only for the fields the event has, and a rational
 * tab holds the description, which is either set at load or read on a background thread and shown
 * once the screen has slid in. reloadData assigns the row indices through elaborateSections, and
 * the row count, the cells and the selection all read those indices. Option sheets offer calendar,
 * call, e-mail, maps and link actions.
 */
#include "screens/MyEventDetailsViewController.h"

#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/UrlOpener.h"
#include "platform/http/HttpClient.h"
#include "screens/MyEventDetailsTableViewCell.h"
#include "screens/MyEventSubscriptionViewController.h"
#include "services/MyApp.h"
#include "services/MyDataManager.h"
#include "services/MyEventLeadersManager.h"
#include "services/MyEventTypeManager.h"
#include "services/MyEventsManager.h"
#include "services/MyFavoriteManager.h"
#include "services/MyRecordRequests.h"
#include "ui/AspectImageView.h"
#include "ui/CheckedLink.h"
#include "ui/DescriptionView.h"
#include "ui/NavigationController.h"
#include "ui/PostToMain.h"
#include "ui/ReadableWidth.h"
#include "ui/Strings.h"
#include "ui/ViewAdditions.h"
#include "util/MyUtils.h"

#include <QEvent>
#include <QMargins>
#include <QPointer>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>

namespace {

// Whether a field counts as given, by the MyUtils empty-or-null test; every row and action checks
// it.
bool present(const std::string& text) {
    return !MyUtils::isStringEmptyOrNull(text);
}

// A label key becomes its localised text followed by a colon.
QString titleOf(const char* key) {
    return ui::Strings::fill(QStringLiteral("%@:"), {ui::loc(key)});
}

} // namespace

MyEventDetailsViewController::MyEventDetailsViewController(MyEvent event, Description description)
    : _event(std::move(event)), description_(description) {}

void MyEventDetailsViewController::viewDidLoad() {
    CatalogueScreen::viewDidLoad();
    ui.tableView->registerClass<MyEventDetailsTableViewCell>(
        QStringLiteral("cellEventDetailsIdentifier"));
    // Rows size themselves to their text, with 25 as the estimate before layout.
    ui.tableView->setRowHeight(ui::TableView::AutomaticDimension);
    ui.tableView->setEstimatedRowHeight(25);
    ui.tableView->setDataSource(this);
    ui.tableView->setDelegate(this);
    ui.eventImage->setContentMode(ui::ImageView::ContentMode::AspectFill);
    ui.eventImage->setCornerRadius(10);
    // Before a wide window adds its inset to them.
    const QMargins m = ui.headerLayout->contentsMargins();
    // This sum of the side margins is what fitPicture takes from the column width.
    pictureSideMargins_ = m.left() + m.right();
    ui.headerLayout->setAlignment(ui.eventImage, Qt::AlignHCenter);
    connect(ui.rational, &ui::DescriptionView::linkClicked, this,
            [this](const QString& address) { openDescriptionLink(address); });
    // The filter lets fitPicture run on every resize of the view.
    view()->installEventFilter(this);
    // The details tab is the one open first.
    onClick_Tab_Details(nullptr);
    // ReadLater reads the content in the background; any other value shows the event's own content
    // at once.
    if (description_ == Description::ReadLater)
        readDescription();
    else
        showDescription();
}

void MyEventDetailsViewController::showDescription() {
    // The event never changes while the screen lives: shown once, the caret and the scroll stay
    // where the user left them.
    if (descriptionShown_) return;
    // The flag is set before the text, the same as in showReadDescription, so the two paths never
    // both show it.
    descriptionShown_ = true;
    ui.rational->setDescription(std::string_view(_event.details.content));
}

void MyEventDetailsViewController::readDescription() {
    // A description may be megabytes long: read and cut off the main thread, so the screen
    // comes at once and the text follows, whatever its length.
    auto events = MyApp::dataManager() ? MyApp::dataManager()->eventsManager() : nullptr;
    // Without an events manager the description stays empty.
    if (!events) return;
    auto weak = std::weak_ptr<MyEventDetailsViewController>(self<MyEventDetailsViewController>());
    // The task captures the id and a weak pointer, never the screen itself, so it does not keep
    // the screen alive.
    platform::current().background->post([weak, events, id = _event.details.eventId] {
        const std::string content =
            events->getEventContent(id, ui::DescriptionView::kReadBytes).value_or(std::string());
        auto text = std::make_shared<const QString>(ui::DescriptionView::readablePart(content));
        ui::postToMain(weak, [text](MyEventDetailsViewController& s) {
            s.descriptionRead_ = text;
            // A text that arrives before the screen has slid in is kept in descriptionRead_ for
            // viewDidAppear.
            if (s.slidIn_) s.showReadDescription();
        });
    });
}

// Called both when the read arrives and from viewDidAppear; whichever comes second shows the text,
// and the reset frees the kept copy.
void MyEventDetailsViewController::showReadDescription() {
    if (descriptionShown_ || !descriptionRead_) return;
    descriptionShown_ = true;
    ui.rational->setDescription(*descriptionRead_);
    descriptionRead_.reset();
}

void MyEventDetailsViewController::viewDidAppear(bool animated) {
    CatalogueScreen::viewDidAppear(animated);
    // Laid out once the screen is in, not while it slides in: its first frame waits for no text.
    slidIn_ = true;
    showReadDescription();
}

bool MyEventDetailsViewController::eventFilter(QObject* watched, QEvent* e) {
    // Only resizes of this screen's own loaded view refit the picture; every event still goes on
    // to the base filter.
    if (isViewLoaded() && watched == view() && e->type() == QEvent::Resize) fitPicture();
    return CatalogueScreen::eventFilter(watched, e);
}

int MyEventDetailsViewController::heightBesidesPicture(int column) {
    // The parts above and below the tabs' content at their own heights, the title wrapped to
    // the column, and the open tab's first fields, a third of the window at least (with the
    // tab's margins).
    int h = std::max(kTabInSight, (view()->height() + 2) / 3 + 12);
    for (const QWidget* part : std::initializer_list<const QWidget*>{
             ui.topBar, ui.tabs, ui.subscriptionRow, ui.screenBar})
        if (!part->isHidden()) h += part->sizeHint().height();
    const QMargins m = ui.headerLayout->contentsMargins();
    // The title is measured at the column width, so a longer title leaves less height for the
    // picture.
    h += m.top() + m.bottom() + ui.eventTitle->heightForWidth(column) +
         ui.creditsRow->sizeHint().height() + 2 * ui.headerLayout->spacing();
    return h;
}

void MyEventDetailsViewController::fitPicture() {
    // The picture keeps the pictures' proportions, whole: as wide as the column where the window
    // is tall enough, smaller in a short window, and gone below a useful size, so that the tabs
    // leave several fields in sight.
    constexpr int kLeast = 90;
    // The height is the smaller of the full proportional height and what the rest of the screen
    // leaves. The width is then derived back from that height, so a picture shortened by a short
    // window also narrows.
    const int column = std::min(view()->width(), ui::kReadableWidth) - pictureSideMargins_;
    const int full = static_cast<int>(std::lround(column * ui::AspectImageView::kPictureAspect));
    const int h = std::min(full, view()->height() - heightBesidesPicture(column));
    // Below 90 pixels the picture hides instead of shrinking further.
    if (h < kLeast) {
        ui.eventImage->hide();
        return;
    }
    ui.eventImage->setFixedSize(
        static_cast<int>(std::lround(h / ui::AspectImageView::kPictureAspect)), h);
    ui.eventImage->show();
}

void MyEventDetailsViewController::openDescriptionLink(const QString& address) {
    // Only addresses that checkedLinkAddress returns are opened, and the opener's result is
    // ignored. Any other address is logged and named in an alert, cut like the hand-off alerts to
    // 199 characters plus an ellipsis.
    if (auto checked = ui::checkedLinkAddress(address.toStdString())) {
        (void)platform::current().urlOpener->open(*checked);
        return;
    }
    platform::log("MyEventDetailsViewController: refused a description link to " +
                  address.toStdString());
    QString shown = address;
    constexpr int kShownLength = 200;
    if (shown.size() > kShownLength) shown = shown.left(kShownLength - 1) + QChar(0x2026);
    auto alert = ui::AlertController::alertControllerWithTitle(
        ui::locFormat("strlocEvent_Details_LinkRefused", {shown}), std::nullopt,
        ui::AlertController::Style::Alert);
    alert->addAction({QStringLiteral("Ok"), ui::AlertAction::Style::Cancel, {}});
    presentViewController(alert, true);
}

void MyEventDetailsViewController::viewWillAppear(bool animated) {
    CatalogueScreen::viewWillAppear(animated);
    // Reloading on each appearance picks up favourite changes made on other screens.
    reloadData();
    // Exactly one of the subscribe button and the info label is visible.
    const bool open = event_requests::isLastMinuteSubscriptionActive(_event);
    ui.subscriptionBtn->setVisible(open);
    ui.infoLabel->setVisible(!open);
    // The title is in: the picture takes what is left beside it.
    fitPicture();
}

bool MyEventDetailsViewController::isDistanceLearning() const {
    auto data = MyApp::dataManager();
    auto types = data ? data->eventTypeManager() : nullptr;
    if (!types) return false;
    auto kind = types->getEventType(_event.customFields.event_type);
    // True only when the event's type is stored and its id equals the distance-learning type id.
    return kind && kind->details.eventTypeId == types->getEventTypeID_FAD();
}

std::optional<MyEventLeader> MyEventDetailsViewController::leader() const {
    auto data = MyApp::dataManager();
    auto leaders = data ? data->eventLeadersManager() : nullptr;
    if (!leaders) return std::nullopt;
    return leaders->getEventLeader(_event.customFields.event_leader_id);
}

QString MyEventDetailsViewController::locationText() const {
    if (isDistanceLearning()) return ui::loc("strlocEvent_Details_Options_FAD_Platform");
    const auto& f = _event.customFields;
    // Without a city, only the location; with one, "city, location".
    if (!present(f.city)) return ui::qstr(f.location);
    return ui::Strings::fill(QStringLiteral("%@, %@"), {ui::qstr(f.city), ui::qstr(f.location)});
}

void MyEventDetailsViewController::showFavoriteState(bool favorite) {
    QWidget* shown = favorite ? ui.favoriteON : ui.favoriteOFF;
    QWidget* gone = favorite ? ui.favoriteOFF : ui.favoriteON;
    // The star pressed from the keyboard hands the focus to its twin: hidden first, it would
    // throw the focus on to whatever follows it.
    const bool hadFocus = gone->hasFocus();
    shown->setVisible(true);
    if (hadFocus) shown->setFocus(Qt::OtherFocusReason);
    gone->setVisible(false);
}

void MyEventDetailsViewController::reloadData() {
    showFavoriteState(MyFavoriteManager::isFavoriteEvent(_event.details.eventId));
    ui.eventTitle->setText(ui::qstr(_event.details.title));
    ui.eventCredits->setText(ui::qstr(_event.customFields.ecm_credits));

    // The QPointer guards the callback against an image view destroyed before a download ends. An
    // error or missing bytes leave the current picture in place.
    QPointer<ui::ImageView> image(ui.eventImage);
    event_requests::getImageMediumLarge(
        _event, [image](MyMedia::SharedBytes bytes, std::optional<platform::GenericError>) {
            if (!image || !bytes) return;
            image->setImageData(QByteArray(reinterpret_cast<const char*>(bytes->data()),
                                           static_cast<qsizetype>(bytes->size())));
        });

    elaborateSections();
    ui.tableView->reloadData();
}

void MyEventDetailsViewController::elaborateSections() {
    const auto& f = _event.customFields;
    // Present fields get consecutive indices in this fixed order, and missing ones get -1.
    // Example: a start date, no location and an external URL give row_data 0, row_location -1 and
    // row_externalurl 1. An ecm_id of "0000" counts as missing.
    std::int32_t next = 0;
    auto assign = [&next](bool isPresent) { return isPresent ? next++ : -1; };
    row_data = assign(present(f.start_date));
    row_location = assign(present(f.location));
    row_externalurl = assign(present(f.external_url));
    row_projectLeader = assign(present(f.event_leader_id));
    row_ecmCredits = assign(present(f.ecm_credits));
    row_ecmId = assign(present(f.ecm_id) && f.ecm_id != "0000");
    row_professions = assign(present(f.professions));
    row_specializations = assign(present(f.specializations));
    row_ecmobj = assign(present(f.education_objective));
    rowTotal_ = next;
}

std::vector<MyEventDetailsViewController::Row> MyEventDetailsViewController::rows() const {
    const auto& f = _event.customFields;
    // put skips a -1 index. A row it never fills, as with an unstored leader, keeps an empty title
    // and value.
    std::vector<Row> out(static_cast<std::size_t>(rowTotal_));
    auto put = [&out](std::int32_t row, QString title, QString value) {
        if (row >= 0 && static_cast<std::size_t>(row) < out.size())
            out[static_cast<std::size_t>(row)] = {std::move(title), std::move(value)};
    };
    put(row_data, titleOf("strlocEvent_Details_Data"), ui::qstr(f.getStartEndDate()));
    put(row_location, titleOf("strlocEvent_Details_Location"), locationText());
    put(row_externalurl, titleOf("strlocEvent_Details_ExternalUrl"),
        ui::loc(isDistanceLearning() ? "strlocEvent_Details_Options_OpenFAD"
                                     : "strlocEvent_Details_Options_OpenPage"));
    if (row_projectLeader >= 0) {
        // A leader that is not stored leaves the row without texts.
        if (auto l = leader()) {
            const auto& d = l->details;
            put(row_projectLeader,
                ui::Strings::fill(QStringLiteral("%@: "),
                                  {ui::loc("strlocEvent_Details_ProjectLeader")}),
                ui::Strings::fill(
                    QStringLiteral("%@\n%@\n%@"),
                    {ui::qstr(d.getLongName()),
                     ui::Strings::fill(
                         QStringLiteral("%@: %@"),
                         {ui::loc("strlocEvent_Details_ProjectLeader_Email"), ui::qstr(d.email)}),
                     ui::Strings::fill(QStringLiteral("%@: %@"),
                                       {ui::loc("strlocEvent_Details_ProjectLeader_Phone"),
                                        ui::qstr(d.phone)})}));
        }
    }
    put(row_ecmCredits, titleOf("strlocEvent_Details_ECM_Credits"), ui::qstr(f.ecm_credits));
    put(row_ecmId, titleOf("strlocEvent_Details_ECM_Id"), ui::qstr(f.ecm_id));
    put(row_professions, titleOf("strlocEvent_Details_ECM_Professions"), ui::qstr(f.professions));
    put(row_specializations, titleOf("strlocEvent_Details_ECM_Specializations"),
        ui::qstr(f.specializations));
    put(row_ecmobj, titleOf("strlocEvent_Details_ECM_Objective"), ui::qstr(f.education_objective));
    return out;
}

int MyEventDetailsViewController::numberOfRowsInSection(ui::TableView&, int) {
    // The count set by elaborateSections, which matches the size of the vector that rows builds.
    return rowTotal_;
}

ui::TableViewCell* MyEventDetailsViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                       const ui::IndexPath& ip) {
    auto* cell = tableView.dequeueReusableCell(QStringLiteral("cellEventDetailsIdentifier"));
    // The reused cell is reset before it is filled, and the rows are rebuilt on each call. A row
    // out of range leaves the cell reset.
    ui::resetCell(cell);
    auto all = rows();
    if (auto* details = qobject_cast<MyEventDetailsTableViewCell*>(cell);
        details && ip.row >= 0 && static_cast<std::size_t>(ip.row) < all.size()) {
        const auto& row = all[static_cast<std::size_t>(ip.row)];
        details->setEventDetails(row.title, row.value);
    }
    return cell;
}

void MyEventDetailsViewController::didSelectRowAtIndexPath(ui::TableView&,
                                                           const ui::IndexPath& ip) {
    // Missing rows hold -1, so returning on a negative row keeps -1 from matching any of them.
    if (ip.row < 0) return;
    // Only the location, leader and external-URL rows react to a tap.
    if (ip.row == row_location)
        openOptionsLocation();
    else if (ip.row == row_projectLeader)
        openOptionsContatti();
    else if (ip.row == row_externalurl)
        openOptionsLink();
}

void MyEventDetailsViewController::onClick_Tab_Details(QObject*) {
    ui.tabDetails->setVisible(true);
    ui.tabRational->setVisible(false);
    ui.tabDetailsButton->setChecked(true);
    ui.tabRationalButton->setChecked(false);
    ui.tabMenuButton->setChecked(false);
}

void MyEventDetailsViewController::onClick_Tab_Rational(QObject*) {
    ui.tabDetails->setVisible(false);
    ui.tabRational->setVisible(true);
    ui.tabDetailsButton->setChecked(false);
    ui.tabRationalButton->setChecked(true);
    ui.tabMenuButton->setChecked(false);
}

void MyEventDetailsViewController::onClick_Tab_Menu(QObject*) {
    // The menu leaves the tabs as they are.
    ui.tabMenuButton->setChecked(false);
    openOptions();
}

void MyEventDetailsViewController::onClick_Favorite(QObject*) {
    const std::string& id = _event.details.eventId;
    // The click removes a favourite and adds a non-favourite.
    const bool wasFavorite = MyFavoriteManager::isFavoriteEvent(id);
    const auto change = wasFavorite ? MyFavoriteManager::removeFavoriteEvent(id)
                                    : MyFavoriteManager::addFavoriteEvent(id);
    // The star says what the settings hold, whatever became of the click.
    showFavoriteState(MyFavoriteManager::isFavoriteEvent(id));
    using Status = IdList::Change::Status;
    // Only Refused and NotSaved are reported; any other status ends here without an alert. Refused
    // names the id, and NotSaved names the folder of the settings file.
    if (change.status != Status::Refused && change.status != Status::NotSaved) return;
    const QString title =
        ui::loc(wasFavorite ? "strlocFavorites_NotRemoved" : "strlocFavorites_NotAdded");
    if (change.status == Status::Refused) {
        ui::alertWithTitle(title, ui::locFormat("strlocFavorites_IdRefused", {ui::qstr(id)}));
        return;
    }
    const auto folder = platform::current().settings->file().parent_path();
    ui::alertWithTitle(title, ui::locFormat("strlocErrorFolderNotWritable",
                                            {QString::fromStdString(folder.string())}));
}

void MyEventDetailsViewController::onClick_Subscribe(QObject*) {
    if (auto* nav = navigationController())
        nav->pushViewController(std::make_shared<MyEventSubscriptionViewController>(_event), true);
}

void MyEventDetailsViewController::onClick_Settings(QObject* sender) {
    // While the favourites screen is open, the settings button goes back instead of opening the
    // settings.
    if (MyApp::isFavoriteActivityOpened()) {
        popAnimated();
        return;
    }
    CatalogueScreen::onClick_Settings(sender);
}

void MyEventDetailsViewController::openOptionsLocation() {
    std::vector<ui::AlertAction> actions;
    // For distance learning there is an action only when the localised platform text is not empty.
    // Otherwise the location text goes to the maps with NaN coordinates. The sheet can open with
    // no actions.
    if (isDistanceLearning()) {
        const QString platformText = ui::loc("strlocEvent_Details_Options_FAD_Platform");
        if (present(platformText.toStdString()))
            actions.push_back(
                {ui::Strings::fill(QStringLiteral("%@ %@"),
                                   {ui::loc("strlocEvent_Details_Options_OpenLink"), platformText}),
                 ui::AlertAction::Style::Default, [] { MyApp::openFADWebSite(); }});
    } else {
        const std::string address = locationText().toStdString();
        actions.push_back({ui::loc("strlocEvent_Details_Options_OpenMaps"),
                           ui::AlertAction::Style::Default, [address] {
                               // The same maps-search page as the contacts page.
                               MyUtils::openMapAddressName(address, std::nan(""), std::nan(""));
                           }});
    }
    presentSheet(std::move(actions));
}

void MyEventDetailsViewController::openOptionsContatti() {
    std::vector<ui::AlertAction> actions;
    auto weak = std::weak_ptr<MyEventDetailsViewController>(self<MyEventDetailsViewController>());
    // Without a stored leader, or with neither a phone nor an e-mail, the sheet opens with no
    // actions.
    if (auto l = leader()) {
        const QString phone = ui::qstr(l->details.phone);
        const QString email = ui::qstr(l->details.email);
        if (present(l->details.phone))
            actions.push_back(
                {ui::Strings::fill(QStringLiteral("%@ %@"),
                                   {ui::loc("strlocEvent_Details_Options_Call"), phone}),
                 ui::AlertAction::Style::Default, [phone] { callPhoneNumber(phone); }});
        if (present(l->details.email))
            actions.push_back(
                {ui::Strings::fill(QStringLiteral("%@ %@"),
                                   {ui::loc("strlocEvent_Details_Options_SendEmail"), email}),
                 ui::AlertAction::Style::Default, [weak, email] {
                     if (auto s = weak.lock()) s->sendEmail(email);
                 }});
    }
    presentSheet(std::move(actions));
}

void MyEventDetailsViewController::openOptionsLink() {
    std::vector<ui::AlertAction> actions;
    const std::string url = _event.customFields.external_url;
    if (present(url)) {
        // Distance learning gets the fixed label; any other event shows the URL after the label.
        const QString title =
            isDistanceLearning()
                ? ui::loc("strlocEvent_Details_Options_OpenFAD")
                : ui::Strings::fill(
                      QStringLiteral("%@ %@"),
                      {ui::loc("strlocEvent_Details_Options_OpenLink"), ui::qstr(url)});
        actions.push_back(
            {title, ui::AlertAction::Style::Default, [url] { MyUtils::openUrlOnBrowser(url); }});
    }
    presentSheet(std::move(actions));
}

ui::AlertAction MyEventDetailsViewController::calendarAction() {
    auto weak = std::weak_ptr<MyEventDetailsViewController>(self<MyEventDetailsViewController>());
    return {ui::loc("strlocEvent_Details_Options_Agenda"), ui::AlertAction::Style::Default, [weak] {
                if (auto s = weak.lock()) s->addToCalendar();
            }};
}

void MyEventDetailsViewController::addToCalendar() {
    const auto& f = _event.customFields;
    auto result = MyCalendarManager::instance().createEvent(
        _event.details.title, f.getStartDate_asDate(), f.getEndDate_asDate());
    // Every result is kept, both success and failure.
    lastCalendarResult_ = result;
    // The user learns whether the course reached the calendar, where it went, and can hand it
    // to the calendar program.
    if (result.ok()) {
        showCalendarSaved(result);
        return;
    }
    // The service's own text is for the log: the user is told the reason in their language.
    using Cause = MyCalendarManager::Result::Cause;
    std::optional<QString> why;
    // Only these two causes get a localised reason; any other failure shows the title alone.
    if (result.cause == Cause::FolderNotWritable)
        why = ui::locFormat("strlocErrorFolderNotWritable",
                            {QString::fromStdString(result.folder.string())});
    else if (result.cause == Cause::MissingDate)
        why = ui::loc("strlocEvent_Details_Calendar_NoDates");
    ui::alertWithTitle(ui::loc("strlocEvent_Details_Calendar_Error"), why);
}

void MyEventDetailsViewController::showCalendarSaved(const MyCalendarManager::Result& result) {
    auto alert = ui::AlertController::alertControllerWithTitle(
        ui::loc("strlocEvent_Details_Calendar_Saved"),
        ui::locFormat(
            "strlocEvent_Details_Calendar_SavedWhere",
            {ui::qstr(result.calendarTitle), QString::fromStdString(result.calendarFile.string())}),
        ui::AlertController::Style::Alert);
    alert->addAction({QStringLiteral("Ok"), ui::AlertAction::Style::Cancel, {}});
    // The second action exports the one event and opens it as a file URL; when the export yields
    // nothing, the tap does nothing.
    alert->addAction({ui::loc("strlocEvent_Details_Calendar_Open"), ui::AlertAction::Style::Default,
                      [eventId = result.eventIdentifier] {
                          // The course alone, as a file the desktop opens with its calendar
                          // program.
                          if (auto file = MyCalendarManager::instance().exportEvent(eventId))
                              platform::current().urlOpener->open(
                                  QUrl::fromLocalFile(QString::fromStdString(file->string()))
                                      .toString(QUrl::FullyEncoded)
                                      .toStdString());
                      }});
    presentViewController(alert, true);
}

void MyEventDetailsViewController::openOptions() {
    std::vector<ui::AlertAction> actions;
    const auto& f = _event.customFields;
    // The actions come in the order calendar, phone, e-mail, link, each one only when its field is
    // present.
    if (present(f.start_date)) actions.push_back(calendarAction());
    auto weak = std::weak_ptr<MyEventDetailsViewController>(self<MyEventDetailsViewController>());
    if (auto l = leader()) {
        const QString phone = ui::qstr(l->details.phone);
        const QString email = ui::qstr(l->details.email);
        if (present(l->details.phone))
            actions.push_back(
                {phone, ui::AlertAction::Style::Default, [phone] { callPhoneNumber(phone); }});
        if (present(l->details.email))
            actions.push_back({email, ui::AlertAction::Style::Default, [weak, email] {
                                   if (auto s = weak.lock()) s->sendEmail(email);
                               }});
    }
    if (present(f.external_url)) {
        const std::string url = f.external_url;
        actions.push_back({ui::loc("strlocEvent_Details_Options_OpenLink"),
                           ui::AlertAction::Style::Default,
                           [url] { MyUtils::openUrlOnBrowser(url); }});
    }
    presentSheet(std::move(actions));
}

void MyEventDetailsViewController::openOptionsData() {
    std::vector<ui::AlertAction> actions;
    // This sheet holds the calendar action alone, and no action when the event has no start date.
    if (present(_event.customFields.start_date)) actions.push_back(calendarAction());
    presentSheet(std::move(actions));
}

void MyEventDetailsViewController::sendEmail(const QString& address) {
    // The subject carries the event's title, and the body is empty.
    presentMailComposer(
        address,
        ui::locFormat("strlocEvent_Details_Mail_Subject", {ui::qstr(_event.details.title)}),
        QString());
}
