#pragma once

#include "screens/CatalogueScreen.h"
#include "screens/TapRecognizer.h"
#include "ui_MyInfoCreditsEcmRequestViewController.h"

#include <QLineEdit>

// The ECM credit request: the user's name, surname and fiscal code become a mail to the
// provider's credits address. What the user typed is kept for the next form.
class MyInfoCreditsEcmRequestViewController
    : public UiCatalogueScreen<Ui::MyInfoCreditsEcmRequestViewController> {
    Q_OBJECT
public:
    MyInfoCreditsEcmRequestViewController();

    void viewDidLoad() override;

    // The return key walks name → surname → fiscal code → keyboard closed.
    bool textFieldShouldReturn(QLineEdit* field);
    void sendEmail(const QString& recipient, const QString& subject, const QString& body);

    // "ECM_CREDITS_EMAIL", or the built-in address when it is missing, empty or "null".
    static std::string recipient();

    QPlainTextEdit* introText() const { return ui.introText; }
    QLineEdit* inputName() const { return ui.inputName; }
    QLineEdit* inputSurname() const { return ui.inputSurname; }
    QLineEdit* inputCF() const { return ui.inputCF; }

public slots:
    void onClick_Confirm(QObject* sender);
    void viewTapped();
    // Back to the information menu this form was opened from.
    void onClick_Info(QObject* sender) override;

private:
    TapRecognizer* tapRecognizer_ = nullptr;
};
