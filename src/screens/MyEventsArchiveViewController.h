#pragma once

#include "model/MyEvent.h"
#include "screens/CatalogueScreen.h"
#include "ui/ProgressOverlay.h"
#include "ui/TableView.h"
#include "ui_MyEventsArchiveViewController.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// The archive: the years from 2019 to the current one, for each kind (or for one kind); a year
// opens the list of that year's past events, read from the cloud the first time.
class MyEventsListViewController;

class MyEventsArchiveViewController : public UiCatalogueScreen<Ui::MyEventsArchiveViewController>,
                                      public ui::TableViewDataSource,
                                      public ui::TableViewDelegate {
    Q_OBJECT
public:
    static constexpr int kFirstYear = 2019;

    // The empty text for all three kinds.
    explicit MyEventsArchiveViewController(std::string eventTypeId);
    ~MyEventsArchiveViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void reloadData();
    void openYear(std::int32_t year, const std::string& eventTypeId);

    const std::vector<int>& yearsToShow() const { return _yearsToShow; }
    ui::TableView* tableView() const { return ui.tableView; }
    ui::ProgressOverlay* hud() const { return _hud ? _hud->hud() : nullptr; }

    // The progress-overlay habit.
    void showHUD();
    void showHUD(const QString& text);
    void showHudNow();
    void hideHUD();
    void hideHUDWithDuration(double seconds);

    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    QString titleForHeaderInSection(ui::TableView& tableView, int section) override;
    ui::TableViewCell* cellForRowAtIndexPath(ui::TableView& tableView,
                                             const ui::IndexPath& ip) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& ip) override;

private:
    class StoringYear;
    // How a year's first read answers: its first courses are stored (its list may open), all
    // of it is stored (or found empty), or it failed.
    enum class YearRead { FirstStored, Stored, Failed };
    bool allKinds() const;
    // The year's list; `storing` when the year is being stored: the list shows its first
    // courses, and reads the whole year once it is stored.
    std::shared_ptr<MyEventsListViewController>
    yearList(int year, const std::string& eventTypeId,
             const std::shared_ptr<StoringYear>& storing) const;
    // The work of a year's first read's answers, on the main queue.
    void yearAnswered(int year, const std::string& eventTypeId,
                      const std::shared_ptr<StoringYear>& storing, YearRead read);
    void pushYear(std::shared_ptr<MyEventsListViewController> list);
    static QString yearTitle(int year);

    std::string _eventTypeId;
    std::vector<int> _yearsToShow;
    std::unique_ptr<ui::HudController> _hud;
    // The year's row chosen, shown chosen until its list opens.
    std::optional<ui::IndexPath> _opening;
    // The year read from the cloud whose list has not opened yet.
    std::shared_ptr<StoringYear> _storing;
};
