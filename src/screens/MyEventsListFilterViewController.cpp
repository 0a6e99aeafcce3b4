/*
 * Shows the five facets of the MyEventFilterManager filter as five sections of two rows: the
 * facet's name, which opens it, and its current selection. A facet with no selection opens a
 * multi-value picker built from the facet index; one with a selection first offers a Modify /
 * Reset sheet. Saving the picker, or resetting, writes to the filter instance and reloads the
 * table. When built with no events, taps wait for setEvents, which hands over the events, drops
 * the stale index and opens the facet asked for meanwhile.
 */
#include "screens/MyEventsListFilterViewController.h"

#include "screens/MyEventsListViewController.h"
#include "screens/MyPickerStringMultiValueKeyViewController.h"
#include "ui/NavigationController.h"
#include "ui/PlainText.h"
#include "ui/Strings.h"
#include "ui/ViewAdditions.h"
#include "util/MyUtils.h"
#include "viewers/AutoSingleLabelTableViewCell.h"

#include <utility>

namespace {

// The localisation keys of a facet's section header and of its first row's label.
struct FacetKeys {
    const char* header;
    const char* row;
};

FacetKeys keysOf(MyEventFilterManager::Facet facet) {
    using Facet = MyEventFilterManager::Facet;
    switch (facet) {
    case Facet::EventType:
        return {"strlocEvent_Filter_Header_Formation", "strlocEvent_Filter_Row_Formation"};
    case Facet::Professions:
        return {"strlocEvent_Filter_Header_Professions", "strlocEvent_Filter_Row_Professions"};
    case Facet::Specializations:
        return {"strlocEvent_Filter_Header_Specializations",
                "strlocEvent_Filter_Row_Specializations"};
    case Facet::Cities:
        return {"strlocEvent_Filter_Header_Cities", "strlocEvent_Filter_Row_Cities"};
    case Facet::Month:
        return {"strlocEvent_Filter_Header_Month", "strlocEvent_Filter_Row_Month"};
    }
    // Reached only for a value outside the enum; gives empty keys.
    return {"", ""};
}

// The picker's ids, values and selected ids for a facet, computed by the filter manager over the
// facet index of this list's events.
MyEventFilterHelper helperOf(MyEventFilterManager::Facet facet, const MyEventFilterIndex& events) {
    using Facet = MyEventFilterManager::Facet;
    auto& filter = MyEventFilterManager::instance();
    switch (facet) {
    case Facet::EventType:
        return filter.getFilterHelper_EventType(events);
    case Facet::Professions:
        return filter.getFilterHelper_Professions(events);
    case Facet::Specializations:
        return filter.getFilterHelper_Specializations(events);
    case Facet::Cities:
        return filter.getFilterHelper_Cities(events);
    case Facet::Month:
        return filter.getFilterHelper_Month(events);
    }
    return {};
}

// Writes the facet's selection to the filter instance, not to this screen's state.
void setSelection(MyEventFilterManager::Facet facet, const std::vector<std::string>& ids) {
    using Facet = MyEventFilterManager::Facet;
    auto& filter = MyEventFilterManager::instance();
    switch (facet) {
    case Facet::EventType:
        filter.setFilter_EventType(ids);
        break;
    case Facet::Professions:
        filter.setFilter_Professions(ids);
        break;
    case Facet::Specializations:
        filter.setFilter_Specializations(ids);
        break;
    case Facet::Cities:
        filter.setFilter_Cities(ids);
        break;
    case Facet::Month:
        filter.setFilter_Month(ids);
        break;
    }
}

// Clears one facet in the filter instance. It needs no screen, so the Reset action can run it even
// after the screen is gone.
void resetSelection(MyEventFilterManager::Facet facet) {
    using Facet = MyEventFilterManager::Facet;
    auto& filter = MyEventFilterManager::instance();
    switch (facet) {
    case Facet::EventType:
        filter.resetFilter_EventType();
        break;
    case Facet::Professions:
        filter.resetFilter_Professions();
        break;
    case Facet::Specializations:
        filter.resetFilter_Specializations();
        break;
    case Facet::Cities:
        filter.resetFilter_Cities();
        break;
    case Facet::Month:
        filter.resetFilter_Month();
        break;
    }
}

} // namespace

// The given events become a shared list, so this screen never waits.
MyEventsListFilterViewController::MyEventsListFilterViewController(std::vector<MyEvent> events)
    : _allEvents(std::make_shared<const MyEventList>(event_list_table::shared(std::move(events)))) {
}

MyEventsListFilterViewController::MyEventsListFilterViewController(
    std::shared_ptr<const MyEventList> events)
    : _allEvents(std::move(events)) {}

MyEventsListFilterViewController::~MyEventsListFilterViewController() = default;

void MyEventsListFilterViewController::setEvents(std::shared_ptr<const MyEventList> events) {
    // A null list becomes an empty one, so isWaiting turns false either way and a waiting facet
    // still opens, over no events.
    _allEvents = events ? std::move(events) : std::make_shared<const MyEventList>();
    // The index was built over the old events, so the next picker rebuilds it.
    _facetIndex.reset();
    if (_hud) _hud->hideHUD();
    // exchange clears the pending facet before opening it, so it opens once.
    if (auto facet = std::exchange(_pendingFacet, std::nullopt)) openFacet(*facet);
}

std::vector<MyEvent> MyEventsListFilterViewController::allEvents() const {
    std::vector<MyEvent> out;
    if (!_allEvents) return out;
    out.reserve(_allEvents->size());
    // Each shared event is copied out; with null events the result is empty.
    for (const auto& e : *_allEvents)
        out.push_back(*e);
    return out;
}

void MyEventsListFilterViewController::viewDidLoad() {
    CatalogueScreen::viewDidLoad();
    ui.tableView->registerClass<AutoSingleLabelTableViewCell>(QStringLiteral("cellAutoIdentifier"));
    ui.tableView->setRowHeight(ui::TableView::AutomaticDimension);
    // Rows size to their label, which spans several lines for a selection broken after its commas.
    ui.tableView->setEstimatedRowHeight(50);
    ui.tableView->setDataSource(this);
    ui.tableView->setDelegate(this);
    setTitle(QString());
}

void MyEventsListFilterViewController::viewWillAppear(bool animated) {
    CatalogueScreen::viewWillAppear(animated);
    reloadData();
}

void MyEventsListFilterViewController::reloadData() {
    ui.tableView->reloadData();
}

MyEventsListFilterViewController::Facet
MyEventsListFilterViewController::facetOfSection(int section) {
    switch (section) {
    case 1:
        return Facet::Professions;
    case 2:
        return Facet::Specializations;
    case 3:
        return Facet::Cities;
    case 4:
        return Facet::Month;
    default:
        return Facet::EventType;
    }
}

std::string MyEventsListFilterViewController::selectionText(Facet facet) {
    auto& filter = MyEventFilterManager::instance();
    switch (facet) {
    case Facet::EventType:
        return filter.getAllFilter_EventType();
    case Facet::Professions:
        return filter.getAllFilter_Professions();
    case Facet::Specializations:
        return filter.getAllFilter_Specializations();
    case Facet::Cities:
        return filter.getAllFilter_Cities();
    case Facet::Month:
        return filter.getAllFilter_Month();
    }
    return {};
}

int MyEventsListFilterViewController::numberOfSectionsInTableView(ui::TableView&) {
    return 5;
}

int MyEventsListFilterViewController::numberOfRowsInSection(ui::TableView&, int) {
    return 2;
}

QString MyEventsListFilterViewController::titleForHeaderInSection(ui::TableView&, int section) {
    // Outside sections 0 to 4 there is no header, instead of the EventType header that
    // facetOfSection's fallback would give.
    if (section < 0 || section > 4) return {};
    return ui::loc(keysOf(facetOfSection(section)).header);
}

ui::TableViewCell*
MyEventsListFilterViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                        const ui::IndexPath& ip) {
    auto* cell = tableView.dequeueReusableCell(QStringLiteral("cellAutoIdentifier"));
    ui::resetCell(cell);
    auto* labelCell = qobject_cast<AutoSingleLabelTableViewCell*>(cell);
    const Facet facet = facetOfSection(ip.section);
    QString text;
    // Row 0 names the facet and carries the disclosure arrow; row 1 shows its selection as text.
    if (ip.row == 0) {
        text = ui::loc(keysOf(facet).row);
        cell->setAccessoryType(ui::TableViewCell::AccessoryType::DisclosureIndicator);
    } else {
        const std::string selection = selectionText(facet);
        // No selection shows the no-filter text. Otherwise a line break follows each comma, so two
        // cities joined by a comma show on two lines.
        text = MyUtils::isStringEmptyOrNull(selection)
                   ? ui::loc("strlocEvent_Filter_NoFilter")
                   : ui::withBreaksAfterCommas(QString::fromStdString(selection));
    }
    if (labelCell) labelCell->setMyLabelText(text);
    return cell;
}

void MyEventsListFilterViewController::didSelectRowAtIndexPath(ui::TableView&,
                                                               const ui::IndexPath& ip) {
    if (ip.section < 0 || ip.section > 4) return;
    const Facet facet = facetOfSection(ip.section);
    if (isWaiting()) {
        // The facet's values and counts need the events: it opens when they come, and the
        // screen says meanwhile that it waits for them.
        _pendingFacet = facet;
        // A later tap while still waiting replaces the pending facet. The overlay is made on first
        // need, over the table view, and reused.
        if (!_hud)
            _hud =
                std::make_unique<ui::HudController>(ui.tableView, ui::loc("strlocEvents_Loading"));
        _hud->showHUD();
        // showHudNow after showHUD shows the overlay at once rather than after its usual delay.
        _hud->showHudNow();
        return;
    }
    openFacet(facet);
}

void MyEventsListFilterViewController::openFacet(Facet facet) {
    // An empty selection has nothing to reset, so the picker opens directly.
    if (MyUtils::isStringEmptyOrNull(selectionText(facet)))
        modifyFilter(facet);
    else
        openOptions(facet);
}

void MyEventsListFilterViewController::openOptions(Facet facet) {
    // Weak, so a sheet left open does not keep the screen alive.
    auto weak =
        std::weak_ptr<MyEventsListFilterViewController>(self<MyEventsListFilterViewController>());
    presentSheet({
        {ui::loc("strlocEvent_Filter_ModifyFilter"), ui::AlertAction::Style::Default,
         [weak, facet] {
             if (auto s = weak.lock()) s->modifyFilter(facet);
         }},
        {ui::loc("strlocEvent_Filter_ResetFilter"), ui::AlertAction::Style::Default,
         [weak, facet] {
             // The reset reaches the filter even if the screen has gone; only the reload needs the
             // screen.
             resetSelection(facet);
             if (auto s = weak.lock()) s->reloadData();
         }},
    });
}

void MyEventsListFilterViewController::modifyFilter(Facet facet) {
    // The facet index may be built here, over this screen's events, when the first picker opens.
    const MyEventFilterHelper helper = helperOf(facet, facetIndex());
    auto picker = std::make_shared<MyPickerStringMultiValueKeyViewController>(
        helper.idsSelected, helper.ids, helper.values, ui::loc(keysOf(facet).row), false);
    // The picker holds this screen while it lives.
    auto screen = self<MyEventsListFilterViewController>();
    picker->setSavedPressed([screen, facet](const std::vector<std::string>& ids) {
        // The selection goes to the filter before the reload, so row 1 reads the new value.
        setSelection(facet, ids);
        screen->reloadData();
    });
    if (auto* nav = navigationController()) nav->pushViewController(picker, true);
}

const MyEventFilterIndex& MyEventsListFilterViewController::facetIndex() {
    static const MyEventList kNone;
    // Built once and kept until setEvents resets it; with no events it is built over a static
    // empty list.
    if (!_facetIndex)
        _facetIndex = std::make_unique<MyEventFilterIndex>(_allEvents ? *_allEvents : kNone);
    return *_facetIndex;
}

// The ten methods below open a given facet's sheet or picker directly. They skip openFacet's
// choice and the wait for events, so a picker opened while waiting builds its index over no events
// until setEvents.
void MyEventsListFilterViewController::openOptionsFormation() {
    openOptions(Facet::EventType);
}
void MyEventsListFilterViewController::openOptionsProfessions() {
    openOptions(Facet::Professions);
}
void MyEventsListFilterViewController::openOptionsSpecializations() {
    openOptions(Facet::Specializations);
}
void MyEventsListFilterViewController::openOptionsCities() {
    openOptions(Facet::Cities);
}
void MyEventsListFilterViewController::openOptionsMonth() {
    openOptions(Facet::Month);
}
void MyEventsListFilterViewController::modifyFilter_Formation() {
    modifyFilter(Facet::EventType);
}
void MyEventsListFilterViewController::modifyFilter_Professions() {
    modifyFilter(Facet::Professions);
}
void MyEventsListFilterViewController::modifyFilter_Specializations() {
    modifyFilter(Facet::Specializations);
}
void MyEventsListFilterViewController::modifyFilter_Cities() {
    modifyFilter(Facet::Cities);
}
void MyEventsListFilterViewController::modifyFilter_Month() {
    modifyFilter(Facet::Month);
}
