#pragma once

#include "model/MyEvent.h"
#include "screens/CatalogueScreen.h"
#include "screens/TapRecognizer.h"
#include "ui_MyEventSubscriptionViewController.h"

#include <QLineEdit>

// The subscription form: the user's name, surname and e-mail become a mail to the course's
// leader. What the user typed is kept for the next form.
class MyEventSubscriptionViewController
    : public UiCatalogueScreen<Ui::MyEventSubscriptionViewController> {
    Q_OBJECT
public:
    explicit MyEventSubscriptionViewController(MyEvent event);

    void viewDidLoad() override;

    // The return key walks name → surname → e-mail → keyboard closed; never a default action.
    bool textFieldShouldReturn(QLineEdit* field);
    void sendEmail(const QString& recipient, const QString& subject, const QString& body);

    const MyEvent& event() const { return event_; }
    QLineEdit* inputName() const { return ui.inputName; }
    QLineEdit* inputSurname() const { return ui.inputSurname; }
    QLineEdit* inputEmail() const { return ui.inputEmail; }

public slots:
    void onClick_Confirm(QObject* sender);
    void viewTapped();

private:
    MyEvent event_;
    TapRecognizer* tapRecognizer_ = nullptr;
};
