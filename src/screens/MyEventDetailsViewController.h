#pragma once

#include "model/MyEvent.h"
#include "model/MyEventLeader.h"
#include "screens/CatalogueScreen.h"
#include "services/MyCalendarManager.h"
#include "ui/TableView.h"
#include "ui_MyEventDetailsViewController.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

// One event: header with title, credits and picture; the details tab (a row per field that is
// present) and the rationale tab; the menu; the favourite toggle; and, while the last-minute
// subscription is open, the subscription button.
class MyEventDetailsViewController : public UiCatalogueScreen<Ui::MyEventDetailsViewController>,
                                     public ui::TableViewDataSource,
                                     public ui::TableViewDelegate {
    Q_OBJECT
public:
    // Where the description comes from: the event given, or the store, read off the main thread
    // once the screen is made (the event given is then read without it).
    enum class Description { Given, ReadLater };
    explicit MyEventDetailsViewController(MyEvent event,
                                          Description description = Description::Given);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    void reloadData();
    void elaborateSections();

    void openOptionsLocation();
    void openOptionsContatti();
    void openOptionsLink();
    void openOptions();
    void openOptionsData();
    void sendEmail(const QString& address);

    // The title and value of each row, in order (for the table and for tests).
    struct Row {
        QString title;
        QString value;
    };
    std::vector<Row> rows() const;
    std::int32_t rowTotal() const { return rowTotal_; }

    const MyEvent& event() const { return _event; }
    // What the last calendar action reported.
    const std::optional<MyCalendarManager::Result>& lastCalendarResult() const {
        return lastCalendarResult_;
    }

    ui::TableView* tableView() const { return ui.tableView; }
    QWidget* tabDetails() const { return ui.tabDetails; }
    QWidget* tabRational() const { return ui.tabRational; }
    ui::DescriptionView* rational() const { return ui.rational; }
    ui::ImageView* eventImage() const { return ui.eventImage; }
    QLabel* eventTitle() const { return ui.eventTitle; }
    QLabel* eventCredits() const { return ui.eventCredits; }
    QPushButton* favoriteON() const { return ui.favoriteON; }
    QPushButton* favoriteOFF() const { return ui.favoriteOFF; }
    QPushButton* subscriptionBtn() const { return ui.subscriptionBtn; }
    QLabel* infoLabel() const { return ui.infoLabel; }

    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    ui::TableViewCell* cellForRowAtIndexPath(ui::TableView& tableView,
                                             const ui::IndexPath& ip) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& ip) override;

public slots:
    void onClick_Tab_Details(QObject* sender);
    void onClick_Tab_Rational(QObject* sender);
    void onClick_Tab_Menu(QObject* sender);
    void onClick_Favorite(QObject* sender);
    void onClick_Subscribe(QObject* sender);
    // Goes back to the favourites list when one is open below, else opens one.
    void onClick_Settings(QObject* sender) override;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // The open tab's content the picture leaves in sight: its first fields.
    static constexpr int kTabInSight = 150;
    void fitPicture();
    // The height the screen needs besides its picture, with the title wrapped to `column`.
    int heightBesidesPicture(int column);
    void openDescriptionLink(const QString& address);
    bool isDistanceLearning() const;
    std::optional<MyEventLeader> leader() const;
    QString locationText() const;
    void showFavoriteState(bool favorite);
    void addToCalendar();
    void showCalendarSaved(const MyCalendarManager::Result& result);
    ui::AlertAction calendarAction();

    void showDescription();
    void readDescription();
    void showReadDescription();

    MyEvent _event;
    int pictureSideMargins_ = 0;
    Description description_ = Description::Given;
    bool descriptionShown_ = false;
    // The description read, until the screen has come in.
    std::shared_ptr<const QString> descriptionRead_;
    bool slidIn_ = false;
    std::int32_t row_data = -1;
    std::int32_t row_location = -1;
    std::int32_t row_externalurl = -1;
    std::int32_t row_projectLeader = -1;
    std::int32_t row_ecmCredits = -1;
    std::int32_t row_ecmId = -1;
    std::int32_t row_professions = -1;
    std::int32_t row_specializations = -1;
    std::int32_t row_ecmobj = -1;
    std::int32_t rowTotal_ = 0;
    std::optional<MyCalendarManager::Result> lastCalendarResult_;
};
