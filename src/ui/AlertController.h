#pragma once

#include "ui/ViewController.h"

#include <QColor>
#include <QFrame>
#include <QPushButton>
#include <functional>
#include <optional>
#include <vector>

namespace ui {

struct AlertAction {
    enum class Style { Default, Cancel, Destructive };
    QString title;
    Style style = Style::Default;
    std::function<void()> handler;
};

// An alert (centred dialog) or an action sheet (from the bottom), presented over the window and
// non-blocking: present returns at once; tapping an action dismisses the controller and then runs
// the action's handler. actions() keeps the order they were added in; they are shown as the
// phone toolkit shows them: the cancel-style action at the bottom of a sheet, in a card of its
// own, and on the left of a two-button alert; the others in the order added; destructive ones in
// red. Two actions whose titles do not fit side by side are stacked, the cancel action last.
// Titles, messages and action titles wrap, long names and paths included: nothing is cut.
// From the keyboard: the alert takes the focus (its preferred or only action, else its cancel
// action; a sheet's first action); Tab and the arrows move between the actions, Return and
// Space press the focused one, Escape presses the cancel action (or the only one).
// A screen reader gets an alert (a sheet: a dialog) named by its title and message, announced
// when it appears; one with neither is named by the control that opened it (the row marked in a
// list), else by the screen it covers. Its actions are read in the order shown.
class AlertController : public ViewController {
    Q_OBJECT
public:
    enum class Style { Alert, ActionSheet };

    static std::shared_ptr<AlertController> alertControllerWithTitle(std::optional<QString> title,
                                                                     std::optional<QString> message,
                                                                     Style style);

    AlertController(std::optional<QString> title, std::optional<QString> message, Style style);

    void addAction(AlertAction action);
    const std::vector<AlertAction>& actions() const { return actions_; }
    Style preferredStyle() const { return style_; }
    std::optional<QString> alertTitle() const { return title_; }
    std::optional<QString> message() const { return message_; }

    // The colour of the action titles (the window's tint until set).
    void setTintColor(const QColor& c);
    QColor tintColor() const { return tint_; }

    // The action buttons in the order shown (top to bottom, left to right).
    std::vector<QPushButton*> actionButtons() const;
    // The button of the action at that index of actions().
    QPushButton* buttonForAction(std::size_t index) const;
    // Indexes into actions() in the order shown.
    std::vector<std::size_t> displayOrder() const;
    // Acts as a tap on the action at the index.
    void tapActionAtIndex(std::size_t index);

    // The action Return presses while no other has the focus.
    void setPreferredAction(std::size_t index) { preferred_ = index; }
    std::optional<std::size_t> preferredAction() const { return preferred_; }

    bool escapePressed() override;
    QWidget* preferredFocusWidget() override;

protected:
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QString openerName();
    void styleButtons();
    void placeActions();
    bool isPair() const;
    void arrangePair();
    void keepPhoneWidth();

    std::optional<QString> title_;
    std::optional<QString> message_;
    Style style_;
    std::vector<AlertAction> actions_;
    std::vector<QPushButton*> buttons_; // by action index
    QFrame* card_ = nullptr;
    QFrame* cancelCard_ = nullptr;
    QWidget* pairRow_ = nullptr;
    QColor tint_;
    std::optional<std::size_t> preferred_;
    bool stacked_ = false;
    bool done_ = false;
};

// The view of an alert or sheet: the dimming over the screen below, holding the cards.
class AlertBackdrop : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
};

} // namespace ui
