#pragma once

#include "ui/ViewController.h"
#include "ui_LaunchScreen.h"

// What the window shows from the moment the program starts until the launch wait is over, as a
// phone shows its launch screen: the application's colour, mark and name, and no controls.
// It reads nothing of the app's data and starts nothing.
class LaunchScreen : public ui::UiViewController<Ui::LaunchScreen> {
    Q_OBJECT
public:
    LaunchScreen();

    void viewDidLoad() override;
};
