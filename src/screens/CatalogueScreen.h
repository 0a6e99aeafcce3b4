#pragma once

#include "ui/AlertController.h"
#include "ui/MailComposer.h"
#include "ui/Style.h"
#include "ui/ViewController.h"

#include <QColor>
#include <QString>
#include <memory>
#include <string>
#include <vector>

// A catalogue screen that carries the screen bar. The bar's buttons and the top area's back
// control are bound by action name to these slots; screens whose bar behaves differently
// override the slot. Also the habits the screens share: action sheets, the mail composer with
// its hooks, and opening a document named by a constant.
class CatalogueScreen : public ui::ViewController, public ui::MailComposeDelegate {
    Q_OBJECT
public:
    // The tint given to sheets and dialogs once they are presented: the action colour, as
    // alerts and buttons have it.
    static QColor sheetTint() { return ui::actionColor(); }

    // Presents a composer for one recipient; a screen without mail shows an alert instead.
    // Returns the composer presented, if any.
    std::shared_ptr<ui::MailComposer>
    presentMailComposer(const QString& recipient, const QString& subject, const QString& body);
    void mailComposeControllerDidFinish(ui::MailComposer& composer,
                                        ui::MailComposeResult result) override;

    // Opens "tel://<number>" with the number as it stands; a text that is not a phone number
    // opens nothing, and the user is told when it is not one or when nothing can call it (then
    // perhaps after this returns).
    static bool callPhoneNumber(const QString& number);

public slots:
    // Pops the screen, animated.
    virtual void onClick_Back(QObject* sender);
    virtual void onClick_Facebook(QObject* sender);
    virtual void onClick_Linkedin(QObject* sender);
    virtual void onClick_Instagram(QObject* sender);
    // Opens the favourites list unless one is open already.
    virtual void onClick_Settings(QObject* sender);
    // Pushes a new information menu.
    virtual void onClick_Info(QObject* sender);

protected:
    // An action sheet with no title and no message: the cancel action first, then `actions`,
    // presented animated from the navigation controller and tinted with sheetTint().
    std::shared_ptr<ui::AlertController> presentSheet(std::vector<ui::AlertAction> actions);
    // A centred dialog with a title, the cancel action first, presented the same way.
    std::shared_ptr<ui::AlertController> presentDialog(const QString& title,
                                                       std::vector<ui::AlertAction> actions);
    // Reads the constant's address (else its built-in default) and opens the PDF document on
    // this screen, the constant's name as the document's id.
    void openDocument(const std::string& constantId);

    void popAnimated();
    void pushFavoritesDirectly();
    void pushInfo();

    template <class T> std::shared_ptr<T> self() {
        return std::static_pointer_cast<T>(shared_from_this());
    }

private:
    std::shared_ptr<ui::AlertController>
    presentAlertController(std::shared_ptr<ui::AlertController> alert,
                           std::vector<ui::AlertAction> actions);
};

// A catalogue screen whose view comes from the interface file named after it (Form is its uic
// class); widget object names are its outlets (ui.<name>).
template <class Form> class UiCatalogueScreen : public CatalogueScreen {
protected:
    Form ui;
    void loadView() override {
        auto* w = new QWidget;
        ui.setupUi(w);
        setView(w);
    }
};
