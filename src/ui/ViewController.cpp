/*
 * Gives each screen a lazily built view and lets screens present other screens. Presentations are
 * kept on the outermost parent screen: at most one presented screen at a time there, with later
 * requests queued and presented one per dismissal. Appearance callbacks come in will/did pairs
 * from a small state machine that passes each step on to child screens. The free functions prepare
 * a freshly loaded view, filling in localized texts, narrowing button focus and connecting buttons
 * to methods named in their "action" property.
 */
#include "ui/ViewController.h"

#include "platform/Log.h"
#include "ui/NavigationController.h"
#include "ui/PlainText.h"
#include "ui/ReadableWidth.h"
#include "ui/Strings.h"
#include "ui/Transition.h"
#include "ui/Window.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLayout>
#include <QMetaMethod>

namespace ui {

ViewController::ViewController() = default;

// What this screen presented loses its link back here, and queued presentations are dropped with a
// log line for each.
ViewController::~ViewController() {
    if (presented_) presented_->presenting_ = nullptr;
    for (const auto& p : pending_)
        platform::log(std::string("ViewController: ") + metaObject()->className() +
                      " went before presenting " + p.vc->metaObject()->className());
    if (view_) delete view_.data();
}

// Loads the view on first use; viewDidLoad comes last, so a subclass finds its texts localized and
// its buttons already connected. Only the top-level items of the view's own layout are checked for
// a "topBar".
QWidget* ViewController::view() {
    if (!view_) {
        loadView();
        if (!view_) setView(new QWidget);
        // A screen laid out as a top bar over its content keeps that content readable in a
        // wide window.
        if (QLayout* column = view_->layout())
            for (int i = 0; i < column->count(); ++i)
                if (QWidget* w = column->itemAt(i)->widget();
                    w && w->objectName() == QLatin1String("topBar")) {
                    keepReadableWidth(view_);
                    break;
                }
        enforcePlainText(view_);
        localizeTexts(view_);
        bindActions(view_, this);
        keyboardFocusOnlyForButtons(view_);
        viewDidLoad();
    }
    return view_;
}

void ViewController::loadView() {
    setView(new QWidget);
}

// These properties let spokenTitleOf find the screen from any widget inside its view.
void ViewController::setView(QWidget* v) {
    view_ = v;
    if (v && v->objectName().isEmpty()) v->setObjectName(metaObject()->className());
    if (v) {
        v->setAttribute(Qt::WA_StyledBackground, true);
        v->setProperty("ecmScreenView", true);
        // The view goes with its screen, never after it.
        v->setProperty("ecmViewController", QVariant::fromValue(static_cast<QObject*>(this)));
    }
}

// An explicit title wins over any label shown in the view.
QString ViewController::screenName() {
    if (!title_.isEmpty()) return title_;
    return titleShownIn(view_);
}

// Walks up from the widget to the nearest screen view; when that view has no screen object behind
// it, the title is read from its labels.
QString ViewController::spokenTitleOf(const QWidget* widget) {
    const QWidget* view = widget;
    while (view && !view->property("ecmScreenView").toBool())
        view = view->parentWidget();
    if (!view) return {};
    if (auto* screen =
            qobject_cast<ViewController*>(view->property("ecmViewController").value<QObject*>()))
        return screen->screenName();
    return titleShownIn(view);
}

// Looks inside the top bar when one exists, trying the three names in order and taking the first
// label that is visible, not blank and not inside a nested screen view or scroll area below this
// view.
QString ViewController::titleShownIn(const QWidget* view) {
    if (!view) return {};
    QWidget* bar = view->findChild<QWidget*>(QStringLiteral("topBar"));
    const QWidget* where = bar ? bar : view;
    for (const char* name : {"pageTitle", "titlePage", "titleLabel"}) {
        for (auto* label : where->findChildren<QLabel*>(QLatin1String(name))) {
            // A label of a child screen or of a row is not this screen's title.
            bool own = true;
            for (QWidget* p = label->parentWidget(); p && p != view; p = p->parentWidget())
                if (p->property("ecmScreenView").toBool() || p->inherits("QAbstractScrollArea"))
                    own = false;
            if (own && !label->isHidden() && !label->text().trimmed().isEmpty())
                return label->text().trimmed();
        }
    }
    return {};
}

// The nearest navigation controller among the parents; the screen itself is not checked.
NavigationController* ViewController::navigationController() const {
    for (auto* p = parent_; p; p = p->parent_)
        if (auto* nav = qobject_cast<NavigationController*>(p)) return nav;
    return nullptr;
}

Window* ViewController::window() const {
    if (!view_) return nullptr;
    return qobject_cast<Window*>(view_->window());
}

// The outermost parent; presented screens and the queue of waiting ones are kept on it, whichever
// child asks.
ViewController* ViewController::presentationHost() {
    ViewController* host = this;
    while (host->parent_)
        host = host->parent_;
    return host;
}

void ViewController::presentViewController(std::shared_ptr<ViewController> vc, bool animated,
                                           std::function<void()> completion) {
    if (!vc) return;
    ViewController* host = presentationHost();
    // Screens already waiting go first, even when this one is asked for by the completion of
    // the dismissal that lets them come.
    if (host->presented_ || !host->pending_.empty()) {
        // A screen already presented or already waiting is not added again, and the completion
        // passed with it never runs.
        if (host->presented_ == vc) return;
        for (const auto& p : host->pending_)
            if (p.vc == vc) return;
        // Presented as soon as the screen now presented has gone.
        host->pending_.push_back({std::move(vc), animated, std::move(completion)});
        return;
    }
    host->presentNow(std::move(vc), animated, std::move(completion));
}

// The new screen goes through its whole appearance before the slide starts, so its callbacks do
// not wait for the animation. The screen below is read before showPresented puts the new one in
// place.
void ViewController::presentNow(std::shared_ptr<ViewController> vc, bool animated,
                                std::function<void()> completion) {
    ViewController* host = this;
    Window* win = host->window();
    host->presented_ = vc;
    vc->presenting_ = host;
    QWidget* v = vc->view();
    // Presented screens slide up, live: what they draw as they come is seen as they move, and
    // no picture is taken. Alerts and sheets, which dim the screen below, appear at once.
    const bool slide = animated && win && win->isVisible() && Transition::enabled() &&
                       !v->property("ecmDimsBelow").toBool();
    QPointer<QWidget> below = slide ? win->keyLayer() : nullptr;
    vc->beginAppearanceTransition(true, animated);
    // A screen reader hears the screen's name before the control the focus lands on.
    if (win) win->updateScreenName();
    const QString named = vc->screenName();
    if (win) win->showPresented(v, vc->preferredFocusWidget());
    vc->endAppearanceTransition();
    // The slide needs both screens to be direct children of the window; otherwise any running
    // transition is ended so nothing stays half moved.
    if (slide && below && below != v && below->parentWidget() == win && v->parentWidget() == win) {
        QPointer<Window> host = win;
        // The screen below stays in sight under the one that comes, and hides once covered.
        Transition::slide(win, below, v, Transition::Kind::PresentUp, [host, below] {
            // If the screen below has become the key layer again by the time the slide ends, it is
            // left shown.
            if (host && below && below != host->keyLayer()) below->hide();
        });
    } else {
        Transition::finishAll(win);
    }
    if (win) win->updateOrientation();
    // Heard again only when appearing renamed it.
    if (win && vc->screenName() != named) win->updateScreenName();
    if (completion) completion();
}

std::shared_ptr<ViewController> ViewController::presentedViewController() const {
    if (presented_) return presented_;
    // A child answers with what its outermost container presents.
    for (auto* p = parent_; p; p = p->parent_)
        if (p->presented_) return p->presented_;
    return nullptr;
}

// Dismisses what the outermost screen presents; if it presents nothing but was itself presented,
// its presenter dismisses it; with neither, the completion runs at once.
void ViewController::dismissViewControllerAnimated(bool animated,
                                                   std::function<void()> completion) {
    ViewController* host = presentationHost();
    if (host->presented_) {
        host->dismissPresented(animated, std::move(completion));
        return;
    }
    if (host->presenting_) {
        host->presenting_->dismissPresented(animated, std::move(completion));
        return;
    }
    if (completion) completion();
}

void ViewController::dismissPresented(bool animated, std::function<void()> completion) {
    auto vc = presented_;
    if (!vc) {
        if (completion) completion();
        return;
    }
    // Whatever the presented screen presents, or was to present, goes with it.
    for (const auto& p : vc->pending_)
        platform::log(std::string("ViewController: ") + vc->metaObject()->className() +
                      " went before presenting " + p.vc->metaObject()->className());
    vc->pending_.clear();
    // Screens presented on top go first, without animation, so they do not outlive the one beneath
    // them.
    if (vc->presented_) vc->dismissPresented(false, {});
    Window* win = window();
    if (!win && vc->view_) win = qobject_cast<Window*>(vc->view_->window());
    const bool slide = animated && win && win->isVisible() && vc->view_ && vc->view_->isVisible() &&
                       Transition::enabled() && !vc->view_->property("ecmDimsBelow").toBool();
    // The picture is taken before hidePresented takes the view away, since the dismissal draws it
    // sliding down over the screen below.
    QPixmap leaving = slide ? Transition::picture(vc->view_) : QPixmap();
    vc->beginAppearanceTransition(false, animated);
    if (win && vc->view_) win->hidePresented(vc->view_);
    presented_.reset();
    vc->presenting_ = nullptr;
    vc->endAppearanceTransition();
    if (win) win->updateOrientation();
    if (win) win->updateScreenName();
    if (slide)
        Transition::play(win, leaving, QPixmap(), Transition::Kind::DismissDown);
    else
        Transition::finishAll(win);
    // Keep this screen while its completion and what waited for it run.
    auto keep = weak_from_this().lock();
    if (completion) completion();
    // Only the first waiting screen is presented here; the rest wait for the next dismissal. A
    // screen queued by the completion comes after those already waiting.
    if (!presented_ && !pending_.empty()) {
        auto next = std::move(pending_.front());
        pending_.erase(pending_.begin());
        presentNow(std::move(next.vc), next.animated, std::move(next.completion));
    }
}

// A repeated request in the same direction is ignored, so the will-callbacks run once per change;
// view() makes sure the view is loaded before viewWillAppear.
void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
    if (appearing && (state_ == State::Appeared || state_ == State::Appearing)) return;
    if (!appearing && (state_ == State::Disappeared || state_ == State::Disappearing)) return;
    view();
    appearingTarget_ = appearing;
    transitionAnimated_ = animated;
    state_ = appearing ? State::Appearing : State::Disappearing;
    if (appearing)
        viewWillAppear(animated);
    else
        viewWillDisappear(animated);
    // Child screens hear each step after their parent.
    for (auto* child : appearanceChildren())
        child->beginAppearanceTransition(appearing, animated);
}

// Does nothing unless a begin is pending, so an unmatched end is harmless.
void ViewController::endAppearanceTransition() {
    if (state_ != State::Appearing && state_ != State::Disappearing) return;
    bool appearing = appearingTarget_;
    state_ = appearing ? State::Appeared : State::Disappeared;
    if (appearing)
        viewDidAppear(transitionAnimated_);
    else
        viewDidDisappear(transitionAnimated_);
    for (auto* child : appearanceChildren())
        child->endAppearanceTransition();
}

// Uses the keys in the "locAccessibleName" and "locText" properties of the view and every widget
// in it; only buttons and labels take the text.
void localizeTexts(QWidget* view) {
    if (!view) return;
    auto apply = [](QWidget* w) {
        // What a screen reader says for a control that shows only a glyph.
        const QByteArray nameKey = w->property("locAccessibleName").toByteArray();
        if (!nameKey.isEmpty()) w->setAccessibleName(loc(nameKey.constData()));
        QByteArray key = w->property("locText").toByteArray();
        if (key.isEmpty()) return;
        QString text = loc(key.constData());
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            b->setText(text);
        else if (auto* l = qobject_cast<QLabel*>(w))
            l->setText(text);
    };
    apply(view);
    for (auto* w : view->findChildren<QWidget*>())
        apply(w);
}

// Clicks no longer take the focus from the buttons, but Tab still reaches them; buttons with any
// other focus policy keep it.
void keyboardFocusOnlyForButtons(QWidget* view) {
    if (!view) return;
    for (auto* button : view->findChildren<QAbstractButton*>())
        if (button->focusPolicy() == Qt::StrongFocus) button->setFocusPolicy(Qt::TabFocus);
}

// An action "close" looks for close(QObject*) first, which gets the clicked button, then close();
// only methods known to the meta-object system are found.
void bindActions(QWidget* view, QObject* receiver) {
    if (!view || !receiver) return;
    const QMetaObject* mo = receiver->metaObject();
    for (auto* button : view->findChildren<QAbstractButton*>()) {
        // Buttons inside a child screen's view belong to that screen.
        bool foreign = false;
        for (QWidget* p = button->parentWidget(); p && p != view; p = p->parentWidget())
            if (p->property("ecmScreenView").toBool()) foreign = true;
        if (foreign) continue;
        QByteArray action = button->property("action").toByteArray();
        if (action.isEmpty()) continue;
        int withArg = mo->indexOfMethod(QMetaObject::normalizedSignature(action + "(QObject*)"));
        int noArg = mo->indexOfMethod(action + "()");
        if (withArg < 0 && noArg < 0) {
            platform::log(std::string("bindActions: ") + mo->className() + " has no action " +
                          action.toStdString());
            continue;
        }
        // The connection is made in the receiver's context and the pointer is checked again before
        // the call, so a click after the receiver is gone does nothing.
        QPointer<QObject> target(receiver);
        QObject::connect(button, &QAbstractButton::clicked, receiver,
                         [target, button, mo, withArg, noArg] {
                             if (!target) return;
                             if (withArg >= 0)
                                 mo->method(withArg).invoke(target.data(), Qt::DirectConnection,
                                                            Q_ARG(QObject*, button));
                             else
                                 mo->method(noArg).invoke(target.data(), Qt::DirectConnection);
                         });
    }
}

} // namespace ui
