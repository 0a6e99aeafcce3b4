/*
 * Base editor screen: the subclass hands over its widgets through setOutlets, then the appearance
 * callbacks fill them with the texts given at creation and hide the navigation bar while shown.
 * shouldChange applies allowsTextChange to the guard's accepted text, and saving passes that
 * accepted text to the callback before popping the screen.
 */
#include "viewers/StringEditorViewController.h"

#include "ui/NavigationController.h"
#include "ui/Strings.h"

#include <QMouseEvent>

namespace viewers {

StringEditorViewController::StringEditorViewController(std::optional<QString> text,
                                                       std::optional<QString> title,
                                                       std::optional<QString> pageTitle,
                                                       qsizetype limit)
    : textToVisualize_(std::move(text)), titleToVisualize_(std::move(title)),
      pageTitleToVisualize_(pageTitle.value_or(QString())), limit_(limit) {}

void StringEditorViewController::setOutlets(QLabel* pageTitle, QLabel* labelTitle,
                                            QPushButton* saveButton, QPushButton* rightBarButton,
                                            QWidget* input, TextChangeGuard* guard) {
    pageTitle_ = pageTitle;
    labelTitle_ = labelTitle;
    saveButton_ = saveButton;
    rightBarButton_ = rightBarButton;
    input_ = input;
    guard_ = guard;
}

void StringEditorViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    // The tap that ends editing; the touch still reaches what is under it.
    view()->installEventFilter(this);
    // Filters go only on widgets that exist now and lie outside the input, so a press on the input
    // itself never ends editing.
    for (auto* child : view()->findChildren<QWidget*>())
        if (child != input_ && !input_->isAncestorOf(child)) child->installEventFilter(this);
    showTexts(true);
    if (input_) input_->setFocus();
    if (rightBarButton_) rightBarButton_->setText(ui::loc("strlocSave"));
    if (saveButton_) saveButton_->setText(ui::loc("strlocSave"));
}

void StringEditorViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // The editor's own bar holds back, title and save; the navigation bar comes back after it.
    if (auto* nav = navigationController()) {
        // The state is read before hiding so viewWillDisappear restores what the navigation
        // controller had rather than always showing the bar.
        barWasHidden_ = nav->isNavigationBarHidden();
        nav->setNavigationBarHidden(true);
    }
    showTexts(true);
}

void StringEditorViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(barWasHidden_);
}

void StringEditorViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    // Sets the text once more after appearing, through the guard, so it is not tested and becomes
    // the accepted text.
    if (textToVisualize_ && guard_) guard_->setText(*textToVisualize_);
}

void StringEditorViewController::showTexts(bool withText) {
    if (withText && textToVisualize_ && guard_) guard_->setText(*textToVisualize_);
    if (titleToVisualize_ && labelTitle_) labelTitle_->setText(*titleToVisualize_);
    if (pageTitle_) pageTitle_->setText(pageTitleToVisualize_);
}

bool StringEditorViewController::shouldChange(qsizetype start, qsizetype length,
                                              const QString& replacement) const {
    // Without a guard the current length counts as 0, so only a change at start 0 with length 0
    // passes the range check.
    const qsizetype current = guard_ ? guard_->acceptedText().size() : 0;
    return allowsTextChange(current, start, length, replacement.size(), limit_);
}

void StringEditorViewController::savePressed() {
    QString text = guard_ ? guard_->acceptedText() : QString();
    // The callback runs before the pop, while the screen is still on the stack; it may be empty.
    if (savedPressed_) savedPressed_(text);
    if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

void StringEditorViewController::onClick_Save() {
    savePressed();
}

void StringEditorViewController::onClick_back() {
    if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

void StringEditorViewController::viewTapped() {
    if (input_) input_->clearFocus();
}

bool StringEditorViewController::eventFilter(QObject* watched, QEvent* e) {
    // Any mouse press on a watched widget ends editing; every event still goes on to the base
    // filter.
    if (e->type() == QEvent::MouseButtonPress && watched->isWidgetType()) viewTapped();
    return ui::ViewController::eventFilter(watched, e);
}

} // namespace viewers
