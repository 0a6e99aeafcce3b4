/*
 * Keeps a vector of shared screens as a stack and shows the last one in a stacked layout under a
 * bar with a back button and a title. The view is built lazily in loadView, which attaches every
 * screen already pushed; until then push and pop only edit the vector. Each push or pop finishes
 * any running slide, sends appearance callbacks when the container is visible, calls showTop to
 * switch the layout and bar, and then hands the keyboard focus to the window, restoring it from
 * focusLeft_ for a screen returned to. Slides hide the outgoing view in a completion callback that
 * checks the stack again first.
 */
#include "ui/NavigationController.h"

#include "ui/Strings.h"
#include "ui/Transition.h"
#include "ui/Window.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace ui {

// A null root leaves the stack empty. A non-null one is parented to this container at once, before
// any view exists.
NavigationController::NavigationController(std::shared_ptr<ViewController> root) {
    if (root) {
        stack_.push_back(root);
        root->setParentViewController(this);
    }
}

NavigationController::~NavigationController() {
    // A slide still running lets go of the screen it takes away first.
    if (isViewLoaded() && stackHost_) Transition::finishAll(stackHost_);
    // Each screen's parent link is cleared, so no screen keeps pointing at this destroyed
    // container.
    for (auto& vc : stack_) {
        vc->setParentViewController(nullptr);
        // The views belong to their screens, which may outlive this container.
        if (vc->isViewLoaded() && vc->view()->parentWidget()) vc->view()->setParent(nullptr);
    }
}

// Builds the bar and the stack host, then attaches the screens pushed before loading, in stack
// order, and shows the top one.
void NavigationController::loadView() {
    auto* v = new QWidget;
    v->setObjectName("NavigationController");
    auto* column = new QVBoxLayout(v);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    bar_ = new QWidget(v);
    bar_->setObjectName("navigationBar");
    bar_->setAttribute(Qt::WA_StyledBackground, true);
    auto* row = new QHBoxLayout(bar_);
    row->setContentsMargins(8, 4, 8, 4);
    barBack_ = new QPushButton(loc("strlocBack"), bar_);
    barBack_->setObjectName("navigationBack");
    barBack_->setFlat(true);
    barTitle_ = new QLabel(bar_);
    barTitle_->setObjectName("navigationTitle");
    barTitle_->setTextFormat(Qt::PlainText);
    barTitle_->setAlignment(Qt::AlignCenter);
    row->addWidget(barBack_);
    row->addWidget(barTitle_, 1);
    // Spacing as wide as the back button balances it, so the stretched title is centred when the
    // button shows.
    row->addSpacing(barBack_->sizeHint().width());
    connect(barBack_, &QPushButton::clicked, this, [this] { popViewControllerAnimated(true); });
    column->addWidget(bar_);
    stackHost_ = new QWidget(v);
    stackLayout_ = new QStackedLayout(stackHost_);
    stackLayout_->setContentsMargins(0, 0, 0, 0);
    column->addWidget(stackHost_, 1);
    setView(v);
    // barHidden_ may have been set before the view existed, so it is applied here.
    bar_->setVisible(!barHidden_);
    for (auto& vc : stack_)
        attach(vc);
    showTop();
}

void NavigationController::attach(const std::shared_ptr<ViewController>& vc) {
    // Before this container's view exists, nothing is attached; loadView attaches the whole stack
    // then.
    if (!stackLayout_) return;
    stackLayout_->addWidget(vc->view());
}

void NavigationController::detach(const std::shared_ptr<ViewController>& vc) {
    // A screen whose view never loaded was never added to the layout, so there is nothing to
    // remove.
    if (!stackLayout_ || !vc->isViewLoaded()) return;
    QWidget* w = vc->view();
    stackLayout_->removeWidget(w);
    w->hide();
    // It stays where it is, hidden, until its screen deletes it: taken out of its parent, the
    // whole screen would be styled again, on the main thread, at the end of the way back.
}

void NavigationController::showTop() {
    // Shows the back button only when there is a screen to go back to, that is, with two or more
    // screens.
    if (!stackLayout_ || stack_.empty()) return;
    auto& top = stack_.back();
    stackLayout_->setCurrentWidget(top->view());
    top->view()->show();
    barTitle_->setText(top->title());
    barBack_->setVisible(stack_.size() > 1);
}

std::vector<ViewController*> NavigationController::appearanceChildren() const {
    // Only the top screen is reported as a child; an empty stack reports none.
    if (stack_.empty()) return {};
    return {stack_.back().get()};
}

QString NavigationController::screenName() {
    // A title set on the container wins. Otherwise the top screen's name is used, or the base
    // class's name when the stack is empty.
    if (!title().isEmpty() || stack_.empty()) return ViewController::screenName();
    return stack_.back()->screenName();
}

bool NavigationController::holdsFocus() const {
    if (!isViewLoaded()) return false;
    QWidget* focus = QApplication::focusWidget();
    QWidget* v = const_cast<NavigationController*>(this)->view();
    // True when nothing has focus, when the focus is in another top-level window, or when it is
    // inside this view. It is false only for focus elsewhere in this same window, so a new top
    // does not take focus from there.
    return !focus || focus->window() != v->window() || v->isAncestorOf(focus);
}

void NavigationController::moveFocusTo(const std::shared_ptr<ViewController>& top, bool take) {
    Window* win = window();
    if (!win || !top) return;
    QPointer<QWidget> left;
    // The remembered focus is used once and then dropped. A screen with none passes a null
    // pointer.
    if (auto it = focusLeft_.find(top.get()); it != focusLeft_.end()) {
        left = it->second;
        focusLeft_.erase(it);
    }
    win->screenCameOnTop(top->view(), left, take);
}

std::shared_ptr<ViewController> NavigationController::topViewController() const {
    return stack_.empty() ? nullptr : stack_.back();
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated) {
    (void)animated;
    barHidden_ = hidden;
    if (bar_) bar_->setVisible(!hidden);
}

void NavigationController::transition(std::shared_ptr<ViewController> from,
                                      std::shared_ptr<ViewController> to, bool animated) {
    // Only a container on screen sends appearance callbacks to its children.
    const bool live = isVisible();
    if (to) to->view();
    // The begin calls come before showTop and the end calls after it, old screen first each time,
    // so every switch is bracketed in the same order.
    if (live && from) from->beginAppearanceTransition(false, animated);
    if (live && to) to->beginAppearanceTransition(true, animated);
    showTop();
    if (live && from) from->endAppearanceTransition();
    if (live && to) to->endAppearanceTransition();
}

void NavigationController::pushViewController(std::shared_ptr<ViewController> vc, bool animated) {
    if (!vc) return;
    // Pushing a screen already on the stack is ignored, so a screen never appears twice.
    if (std::find(stack_.begin(), stack_.end(), vc) != stack_.end()) return;
    auto from = topViewController();
    Transition::finishAll(stackHost_);
    // A slide needs an animated call, a visible host and transitions enabled; otherwise the old
    // view is hidden at once below.
    const bool slide = animated && stackHost_ && stackHost_->isVisible() && Transition::enabled();
    // Sampled before the focus is cleared below. Once nothing has focus, holdsFocus would always
    // return true.
    const bool take = holdsFocus();
    if (from && from->isViewLoaded()) {
        QWidget* focus = QApplication::focusWidget();
        if (focus && from->view()->isAncestorOf(focus)) {
            // The QPointer goes null if the widget is deleted while its screen is covered.
            focusLeft_[from.get()] = focus;
            // Dropped before the screen hides, so that Qt does not hand it to the next widget
            // on the way (a screen reader would read that one first).
            focus->clearFocus();
        }
    }
    vc->setParentViewController(this);
    stack_.push_back(vc);
    // Before the container loads, the screen only joins the stack; loadView attaches it later.
    if (isViewLoaded()) attach(vc);
    transition(from, vc, animated);
    moveFocusTo(vc, take);
    // There is no old view to hide when this was the first screen or when views are not loaded.
    if (!from || !isViewLoaded() || !from->isViewLoaded()) return;
    QPointer<QWidget> old = from->view();
    auto hideOld = [this, old] {
        // Unless it came back on top meanwhile.
        if (old && !stack_.empty() && stack_.back()->view() != old) old->hide();
    };
    // With a slide, the old view is hidden only when the slide ends, so it stays visible while it
    // moves out.
    if (slide)
        Transition::slide(stackHost_, old, vc->view(), Transition::Kind::Push, hideOld);
    else
        hideOld();
}

std::shared_ptr<ViewController> NavigationController::popViewControllerAnimated(bool animated) {
    // With one screen or none, there is nothing to go back to; the root is never popped.
    if (stack_.size() < 2) return nullptr;
    auto popped = popToViewController(stack_[stack_.size() - 2].get(), animated);
    // The popped screens come bottom-up, so the front one is the screen just above the target,
    // here the only one.
    return popped.empty() ? nullptr : popped.front();
}

std::vector<std::shared_ptr<ViewController>>
NavigationController::popToViewController(ViewController* target, bool animated) {
    auto it = std::find_if(stack_.begin(), stack_.end(),
                           [target](const auto& vc) { return vc.get() == target; });
    // An unknown target, or the screen already on top, pops nothing.
    if (it == stack_.end() || it + 1 == stack_.end()) return {};
    // Example: with stack A B C D and target B, popped holds C and D, from is D and to is B.
    std::vector<std::shared_ptr<ViewController>> popped(it + 1, stack_.end());
    auto from = stack_.back();
    auto to = *it;
    Transition::finishAll(stackHost_);
    // Slides only when the leaving view is actually visible. Screens below it are detached without
    // animation.
    const bool slide = animated && stackHost_ && stackHost_->isVisible() && Transition::enabled() &&
                       from->isViewLoaded() && from->view()->isVisible();
    const bool take = holdsFocus();
    if (QWidget* focus = QApplication::focusWidget();
        focus && from->isViewLoaded() && from->view()->isAncestorOf(focus))
        focus->clearFocus();
    // Popped screens forget their saved focus, so a screen pushed again later starts fresh.
    stack_.erase(it + 1, stack_.end());
    for (auto& vc : popped)
        focusLeft_.erase(vc.get());
    const bool live = isVisible();
    if (live) from->beginAppearanceTransition(false, animated);
    if (live) to->beginAppearanceTransition(true, animated);
    showTop();
    // During a slide the leaving screen stays in the host so it can be animated; the other popped
    // screens are detached at once.
    if (isViewLoaded())
        for (auto& vc : popped)
            if (!slide || vc != from) detach(vc);
    if (live) from->endAppearanceTransition();
    if (live) to->endAppearanceTransition();
    // Parent links are cleared only after the end callbacks, so the screens still have their
    // container while those run.
    for (auto& vc : popped)
        vc->setParentViewController(nullptr);
    moveFocusTo(to, take);
    if (slide) {
        // The screen that goes slides out live: it stays with the transition until it has gone.
        QWidget* leaving = from->view();
        // Taken out of the layout but left visible, so the transition can move it while the layout
        // shows the new top.
        stackLayout_->removeWidget(leaving);
        Transition::slide(stackHost_, leaving, to->view(), Transition::Kind::Pop,
                          [this, from, weak = QPointer<NavigationController>(this)] {
                              if (!weak || !from->isViewLoaded()) return;
                              // Unless it was pushed again meanwhile.
                              if (std::find(stack_.begin(), stack_.end(), from) != stack_.end())
                                  return;
                              // Hidden where it is, as a screen popped without a slide.
                              from->view()->hide();
                          });
    }
    return popped;
}

std::vector<std::shared_ptr<ViewController>>
NavigationController::popToRootViewControllerAnimated(bool animated) {
    if (stack_.empty()) return {};
    // Popping to the front keeps only the root; with a single screen, nothing is popped.
    return popToViewController(stack_.front().get(), animated);
}

} // namespace ui
