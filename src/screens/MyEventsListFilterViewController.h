#pragma once

#include "model/MyEvent.h"
#include "screens/CatalogueScreen.h"
#include "services/MyEventFilterIndex.h"
#include "services/MyEventFilterManager.h"
#include "ui/ProgressOverlay.h"
#include "ui/TableView.h"
#include "ui_MyEventsListFilterViewController.h"

#include <memory>
#include <optional>
#include <vector>

// The five facets of the shared event filter for the list that opened it: each section shows
// the facet's selection and opens its picker (or a Modify / Reset sheet when it has one).
class MyEventsListFilterViewController
    : public UiCatalogueScreen<Ui::MyEventsListFilterViewController>,
      public ui::TableViewDataSource,
      public ui::TableViewDelegate {
    Q_OBJECT
public:
    using Facet = MyEventFilterManager::Facet;

    explicit MyEventsListFilterViewController(std::vector<MyEvent> events);
    // The list's own events, shared; null while the list still reads them: the screen then
    // waits for setEvents, and a facet asked for meanwhile shows the loading overlay and opens
    // when they come, so its counts are never made over no events.
    explicit MyEventsListFilterViewController(std::shared_ptr<const MyEventList> events);
    ~MyEventsListFilterViewController() override;

    void setEvents(std::shared_ptr<const MyEventList> events);
    bool isWaiting() const { return !_allEvents; }
    ui::ProgressOverlay* hud() const { return _hud ? _hud->hud() : nullptr; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void reloadData();

    // The events given, as copies.
    std::vector<MyEvent> allEvents() const;
    ui::TableView* tableView() const { return ui.tableView; }

    // The facet of each section, in order.
    static Facet facetOfSection(int section);
    // The facet's selection as the filter shows it (one value per line).
    static std::string selectionText(Facet facet);

    void openOptionsFormation();
    void openOptionsProfessions();
    void openOptionsSpecializations();
    void openOptionsCities();
    void openOptionsMonth();
    void modifyFilter_Formation();
    void modifyFilter_Professions();
    void modifyFilter_Specializations();
    void modifyFilter_Cities();
    void modifyFilter_Month();

    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    QString titleForHeaderInSection(ui::TableView& tableView, int section) override;
    ui::TableViewCell* cellForRowAtIndexPath(ui::TableView& tableView,
                                             const ui::IndexPath& ip) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& ip) override;

private:
    // The picker, or the Modify / Reset sheet when the facet has a selection.
    void openFacet(Facet facet);
    void openOptions(Facet facet);
    void modifyFilter(Facet facet);
    const MyEventFilterIndex& facetIndex();

    std::shared_ptr<const MyEventList> _allEvents;
    // While waiting: the overlay over the rows once a facet is asked for, and that facet.
    std::unique_ptr<ui::HudController> _hud;
    std::optional<Facet> _pendingFacet;
    // The events read once for the pickers' counts, on the first picker opened.
    std::unique_ptr<MyEventFilterIndex> _facetIndex;
};
