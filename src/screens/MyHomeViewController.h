#pragma once

#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "ui/ProgressOverlay.h"
#include "ui/ViewController.h"
#include "ui_MyHomeViewController.h"

#include <QPushButton>
#include <memory>
#include <optional>

// The root screen: starts the services on its first load, waits with an overlay on the very
// first start until the first synchronisation is calm, and opens the catalogue.
class MyHomeViewController : public ui::UiViewController<Ui::MyHomeViewController> {
    Q_OBJECT
public:
    MyHomeViewController();
    ~MyHomeViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // The first-synchronisation poll tick.
    void checkUpdateEnded();
    // Shows the last-minute button only while there is at least one offer.
    void refresh();
    void addObservers();
    void removeObservers();

    // The progress-overlay habit.
    void showHUD();
    void showHUD(const QString& text);
    void showHudNow();
    void hideHUD();
    void hideHUDWithDuration(double seconds);

    QPushButton* btnEventiLastMinute() const { return ui.btnEventiLastMinute; }
    ui::ProgressOverlay* hud() const { return hud_ ? hud_->hud() : nullptr; }
    bool isWaitingForFirstUpdate() const { return _timerCC != nullptr; }

public slots:
    void onClick_OpenArchive(QObject* sender);
    void onClick_OpenNews(QObject* sender);
    void onClick_OpenEvents(QObject* sender);
    void onClick_OpenEventsFSC(QObject* sender);
    void onClick_OpenEventsFAD(QObject* sender);
    void onClick_OpenEventsRES(QObject* sender);
    void onClick_OpenEventsLastMinute(QObject* sender);
    void onClick_Facebook(QObject* sender);
    void onClick_Linkedin(QObject* sender);
    void onClick_Instagram(QObject* sender);
    void onClick_Settings(QObject* sender);
    void onClick_Info(QObject* sender);

private:
    std::optional<platform::NotificationCenter::Token> _constantsAddedChanges;
    std::optional<platform::NotificationCenter::Token> _constantsUpdatedChanges;
    std::unique_ptr<ui::HudController> hud_;
    platform::TimerHandle _timerCC;
};
