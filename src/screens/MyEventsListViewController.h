#pragma once

#include "model/MyEvent.h"
#include "platform/Dispatch.h"
#include "screens/CatalogueScreen.h"
#include "screens/TapRecognizer.h"
#include "services/MyEventFilterManager.h"
#include "ui/ProgressOverlay.h"
#include "ui/SearchBar.h"
#include "ui/TableView.h"
#include "ui_MyEventsListViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

class MyEventsListFilterViewController;

// The events of one kind (or of one archive year), narrowed by the shared event filter and the
// search text each time the list is shown, sorted by start date, one event per section. The
// events are shared, never copied, and sorted once when they come; the facets are tested again
// only when their selections changed, a search key tests the text alone.
class MyEventsListViewController : public UiCatalogueScreen<Ui::MyEventsListViewController>,
                                   public ui::TableViewDataSource,
                                   public ui::TableViewDelegate,
                                   public ui::SearchBarDelegate {
    Q_OBJECT
public:
    // A list without events: no rows, and the filter's selections stay as they are.
    MyEventsListViewController();
    // Clears the five selections of the shared filter and selects the list's own kind.
    MyEventsListViewController(std::vector<MyEvent> events, QString titlePage,
                               const std::string& typeFilter);
    MyEventsListViewController(MyEventList events, QString titlePage,
                               const std::string& typeFilter);
    // Where the events come from when the view is loaded: `few` answers at once when they are
    // few (none when there are more); otherwise `all` reads them on the background queue, and
    // until they come the list is empty and a progress overlay is asked for over its rows
    // (shown if the read takes a while); the search bar and the top bar stay free. `all` is
    // asked to stop once the list is gone.
    struct Source {
        std::function<std::optional<MyEventList>()> few;
        std::function<MyEventList(std::stop_token)> all;
        // When set, `few` and `all` read only the events of the list's own kind, and these read
        // those of every kind, as `few` and `all` do, once they are needed: for the filter
        // screen (which offers the values of all of them), or when the kind selection is no
        // longer the list's own. Until they come, those wait as they wait for `all`.
        std::function<std::optional<MyEventList>()> everyKindFew;
        std::function<MyEventList(std::stop_token)> everyKind;
        // When set, the first events `all` gives once sorted by start date (none when they
        // cannot be told), read on the background queue before `all`: the list shows them while
        // `all` runs, then takes `all` in their place, the rows in view and the marked one kept.
        std::function<std::optional<MyEventList>()> firstPage;
        // When set, the task of `all` is handed to it instead of the background queue: it
        // posts the task there once what `all` reads is all there (a year still being stored).
        std::function<void(platform::Task)> start;
    };
    MyEventsListViewController(Source source, QString titlePage, const std::string& typeFilter);
    // The most events a `few` read gives: a read that small takes well under a frame.
    static constexpr std::size_t kReadAtOnce = 200;
    // The events a first page holds: more than a tall window shows.
    static constexpr std::size_t kFirstPage = 60;
    ~MyEventsListViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // Filters, sorts and redisplays.
    void reloadData();
    // A line shown in place of the rows while the list has no course to show before any search
    // (an archive year without courses of the kind); empty: nothing is shown then. A search
    // that hides every course says so in any list.
    void setEmptyListText(const QString& text);
    // What a screen reader calls the list when the screen's title does not tell it apart
    // ("Corsi FAD" where the title says "EVENTI").
    void setListName(const QString& name);
    QLabel* emptyListLabel() const { return _emptyLabel; }
    // The events shown, as copies (for callers that keep them); shownEvents() shares them.
    std::vector<MyEvent> toShow() const;
    MyEventList shownEvents() const;
    std::size_t shownCount() const { return _shown.size(); }
    // The events handed in or read, in their order; null until read, or without events.
    std::shared_ptr<const MyEventList> allEvents() const { return _allEvents; }
    // The list waits for a read to show what it is asked to show.
    bool isLoading() const;
    ui::ProgressOverlay* hud() const { return _hud ? _hud->hud() : nullptr; }

    ui::TableView* tableView() const { return ui.tableView; }
    ui::SearchBar* searchBar() const { return ui.searchBar; }
    QLabel* titlePage() const { return ui.titlePage; }
    QPushButton* buttonFavoriteOn() const { return ui.buttonFavoriteOn; }
    QPushButton* buttonFavoriteOff() const { return ui.buttonFavoriteOff; }

    // Sorts by start date ("yyyyMMdd" compared as text), ascending.
    static void sortByStartDate(std::vector<MyEvent>& events);
    static void sortByStartDate(MyEventList& events);

    // Table
    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    ui::TableViewCell* cellForRowAtIndexPath(ui::TableView& tableView,
                                             const ui::IndexPath& ip) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& ip) override;

    // Search
    void searchBarTextDidChange(ui::SearchBar& bar, const QString& text) override;
    void searchBarSearchButtonClicked(ui::SearchBar& bar) override;

public slots:
    void onClick_Filter(QObject* sender);
    void onClick_Favorite(QObject* sender);
    void viewTapped();

private:
    // Where the list's events are.
    enum class Load {
        Reading,          // its own read runs, nothing is shown yet
        PageShown,        // its own read runs, the first page of it is shown
        OwnKind,          // a kind list holds its own kind's events; every kind's are not read
        ReadingEveryKind, // every kind's are read; what was read before stays until they come
        Complete,         // every event the list can show is there
    };
    void setEvents(std::shared_ptr<const MyEventList> all, MyEventList byStart);
    // The background read's answer: shown, and handed to a filter screen waiting for it. The
    // own kind's answer is dropped once every kind's has come.
    void eventsArrived(std::shared_ptr<const MyEventList> all, MyEventList byStart, bool everyKind);
    // Shows the progress overlay over the rows, once.
    void showWait();
    void startLoading();
    // Reads on the background queue and hands the answer to eventsArrived.
    void readAside(std::function<MyEventList(std::stop_token)> load, bool everyKind,
                   std::function<std::optional<MyEventList>()> firstPage = nullptr,
                   std::function<void(platform::Task)> start = nullptr);
    // The first page of a read under way, shown until the read answers.
    void pageArrived(MyEventList page);
    // Starts the read of every kind's events, once; the list waits for it.
    void readEveryKind();
    // The list holds only its own kind's events, but the kind selection asks for others.
    bool needsEveryKind() const;
    bool holdsOwnKindOnly() const { return _kindList && _load != Load::Complete; }
    void showEmptyLine(const QString& text);
    const MyEvent& shownAt(std::size_t i) const { return *_byStart[_shown[i]]; }

    std::shared_ptr<const MyEventList> _allEvents;
    MyEventList _byStart; // _allEvents sorted by start date
    // Where a catalogue read off the main thread is also freed: freeing tens of thousands of
    // events would stall the way back.
    std::weak_ptr<platform::Queue> _freeOn;
    Source _source;
    // The read of every kind's events, until it is started; the list's own kind; whether the
    // list is a kind list (its own read gives that kind's events alone).
    std::function<std::optional<MyEventList>()> _everyKindFew;
    std::function<MyEventList(std::stop_token)> _everyKind;
    std::string _ownKind;
    bool _kindList = false;
    Load _load = Load::Complete;
    // Asked when the list goes: its read stops early.
    std::stop_source _stop;
    // The filter screen opened before the events came: it gets them when they do.
    std::weak_ptr<MyEventsListFilterViewController> _filter;
    QString _titleStr;
    QString _listName;
    // Positions in _byStart: those passing the facets as last selected, and those shown.
    std::optional<MyEventFilterManager::Selections> _facetsTested;
    std::vector<std::size_t> _facetPassed;
    std::vector<std::size_t> _shown;
    TapRecognizer* _tapRecognizer = nullptr;
    std::unique_ptr<ui::HudController> _hud;
    QString _emptyText;
    QLabel* _emptyLabel = nullptr;
};

// The table habits the three event lists share.
namespace event_list_table {
// The events, shared, in the same order.
MyEventList shared(std::vector<MyEvent>&& events);
void registerCells(ui::TableView* table);
ui::TableViewCell* cellForEvent(ui::TableView& table, const MyEvent& event);
// A card that already shows this shared event is kept as it is.
ui::TableViewCell* cellForEvent(ui::TableView& table, const std::shared_ptr<const MyEvent>& event);
void openDetails(ui::ViewController& from, const MyEvent& event);
// For an event in its list form: the details of the whole event as stored (the listed one when
// the store no longer holds it).
void openListedDetails(ui::ViewController& from, const MyEvent& event);
// Shows `text` as one line in place of the table's rows (made on first use, named
// "emptyListLabel"); an empty text hides it.
void showEmptyLine(ui::TableView& table, QLabel*& label, const QString& text);
} // namespace event_list_table
