#pragma once

#include "model/MyEvent.h"
#include "ui/TableView.h"
#include "ui_MyEventTableViewCell.h"

#include <memory>

// One event as a card: picture, kind, title, dates, place, credits and the last-minute mark.
class MyEventTableViewCell : public ui::UiTableViewCell<Ui::MyEventTableViewCell> {
    Q_OBJECT
public:
    explicit MyEventTableViewCell(QString reuseIdentifier = {});

    void setEvent(const MyEvent& event);
    // The same for a shared event: a card that already shows this very event keeps its texts,
    // picture and height, and checks only what the store may have changed (kind, last minute).
    void setEvent(std::shared_ptr<const MyEvent> event);

    // While one lives, the cards filled on this thread read the kinds and the last-minute list
    // once instead of once per card: for a run of fills, such as a table's reload.
    class FillRun {
    public:
        FillRun();
        ~FillRun();
        FillRun(const FillRun&) = delete;
        FillRun& operator=(const FillRun&) = delete;

    private:
        bool outer_ = false;
    };

    QFrame* backView() const { return ui.backView; }
    ui::ImageView* eventImage() const { return ui.eventImage; }
    QLabel* creditsLabel() const { return ui.creditsLabel; }
    QLabel* dataLabel() const { return ui.dataLabel; }
    QLabel* eventTypeLabel() const { return ui.eventTypeLabel; }
    QLabel* titleLabel() const { return ui.titleLabel; }
    QLabel* locationLabel() const { return ui.locationLabel; }
    QWidget* lastMinuteContainer() const { return ui.lastMinuteContainer; }

    // The place line of an event: the platform text for a distance-learning course, else the
    // location, with the city in front when there is one.
    static QString placeText(const MyEvent& event);
    // One date "dd MMMM yyyy" when the event lasts one day or has no end, else both dates.
    static QString dateText(const MyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // The event whose picture the cell waits for: a late picture of another event is dropped.
    std::string shownEventId_;
    // The shared event the card shows, when it was given one.
    std::shared_ptr<const MyEvent> shownEvent_;
};
