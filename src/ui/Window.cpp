#include "ui/Window.h"

#include "ui/ModalKeyGuard.h"
#include "ui/NavigationController.h"
#include "ui/ProgressOverlay.h"
#include "ui/ReadableWidth.h"
#include "ui/Strings.h"
#include "ui/Transition.h"
#include "ui/Unheard.h"
#include "ui/ViewController.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QResizeEvent>
#include <QShortcut>
#include <QStyle>
#include <optional>

namespace ui {

namespace {
QPointer<Window> keyWindowPtr;

bool dimsBelow(const QWidget* view) {
    return view && view->property("ecmDimsBelow").toBool();
}

bool within(const QWidget* w, const QWidget* layer) {
    return w && layer && (w == layer || layer->isAncestorOf(w));
}

// A screen's Indietro: the screens' own back buttons and the navigation bar's.
bool isBackButton(const QWidget* w) {
    return w->objectName() == QLatin1String("backButton") ||
           w->objectName() == QLatin1String("navigationBack");
}

bool isNamed(QWidget* w) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    return a && !a->text(QAccessible::Name).trimmed().isEmpty();
}

// In a screen that slides away, still drawn while the next one comes in.
bool leaving(const QWidget* w, const QWidget* layer) {
    for (const QWidget* p = w; p && p != layer; p = p->parentWidget())
        if (p->property("ecmSlidingOut").toBool()) return true;
    return false;
}
void swallow(QAccessibleEvent*) {}

// Qt tells screen readers of a focus on the control that loses it: heard just before the alert,
// it would name a control that no longer has the focus. Only that event is kept from them.
void clearFocusUnheard(QWidget* focused) {
    const QAccessible::UpdateHandler before = QAccessible::installUpdateHandler(swallow);
    focused->clearFocus();
    QAccessible::installUpdateHandler(before);
}
} // namespace

bool Window::takesTab(QWidget* w, QWidget* layer) {
    return within(w, layer) && !w->focusProxy() && w->isEnabled() &&
           w->isVisibleTo(layer->window()) && (w->focusPolicy() & Qt::TabFocus) &&
           !ModalKeyGuard::covering(w) && !leaving(w, layer);
}

QWidget* Window::firstControl(QWidget* screen) {
    if (!screen) return nullptr;
    QWidget* proxy = screen;
    while (proxy->focusProxy())
        proxy = proxy->focusProxy();
    if (proxy != screen && takesTab(proxy, screen)) return proxy;
    QWidget* anyControl = nullptr;
    QWidget* back = nullptr;
    QWidget* w = screen;
    for (int guard = 0; guard < 100000; ++guard) {
        w = w->nextInFocusChain();
        if (!w || w == screen) break;
        if (!takesTab(w, screen)) continue;
        if (isBackButton(w)) {
            if (!back) back = w;
            continue;
        }
        if (isNamed(w)) return w;
        if (!anyControl) anyControl = w;
    }
    return anyControl ? anyControl : back;
}

Window::Window(QWidget* parent) : QWidget(parent) {
    setObjectName("window");
    setAttribute(Qt::WA_StyledBackground, true);
    resize(ui::kPhoneWidth, kPhoneHeight);
    setMinimumSize(320, 320);
    setTintColor(QColor("#e30a0a"));
    setBackgroundColor(Qt::white);
    auto* rotateShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), this);
    connect(rotateShortcut, &QShortcut::activated, this, &Window::rotate);
    for (const QKeySequence& keys : QKeySequence::keyBindings(QKeySequence::Back)) {
        // A plain Backspace edits text; only the platform's real Back keys go back.
        if (keys == QKeySequence(Qt::Key_Backspace)) continue;
        auto* back = new QShortcut(keys, this);
        connect(back, &QShortcut::activated, this, [this] { goBack(); });
    }
    // The mouse's back button, wherever the pointer is in the window.
    qApp->installEventFilter(this);
}

Window::~Window() {
    qApp->removeEventFilter(this);
    if (root_ && root_->isViewLoaded()) root_->view()->setParent(nullptr);
    for (auto& p : presented_)
        if (p.view) p.view->setParent(nullptr);
}

void Window::setRootViewController(std::shared_ptr<ViewController> root) {
    if (root_ && root_->isViewLoaded()) {
        root_->view()->hide();
        root_->view()->setParent(nullptr);
    }
    root_ = std::move(root);
    if (!root_) return;
    QWidget* v = root_->view();
    v->setParent(this);
    v->setGeometry(rect());
    v->show();
    v->lower();
    updateLayerVisibility();
    updateScreenName();
}

void Window::makeKeyAndVisible() {
    keyWindowPtr = this;
    if (root_) root_->beginAppearanceTransition(true, false);
    show();
    layoutLayers();
    if (root_) root_->endAppearanceTransition();
    updateScreenName();
}

Window* Window::keyWindow() {
    return keyWindowPtr.data();
}

void Window::setTintColor(const QColor& c) {
    tint_ = c;
    QPalette p = palette();
    p.setColor(QPalette::Highlight, c);
    p.setColor(QPalette::Link, c);
    setPalette(p);
}

void Window::setBackgroundColor(const QColor& c) {
    QPalette p = palette();
    p.setColor(QPalette::Window, c);
    p.setColor(QPalette::Base, c);
    setPalette(p);
    setAutoFillBackground(true);
}

void Window::setSupportedOrientationsProvider(std::function<unsigned()> provider) {
    orientations_ = std::move(provider);
    updateOrientation();
}

unsigned Window::supportedOrientations() const {
    return orientations_ ? orientations_() : OrientationPortrait;
}

void Window::rotate() {
    if (!landscape_ &&
        !(supportedOrientations() & (OrientationLandscapeLeft | OrientationLandscapeRight)))
        return;
    landscape_ = !landscape_;
    resize(height(), width());
}

void Window::updateOrientation() {
    if (landscape_ &&
        !(supportedOrientations() & (OrientationLandscapeLeft | OrientationLandscapeRight))) {
        landscape_ = false;
        resize(height(), width());
    }
}

void Window::showPresented(QWidget* view, QWidget* focus) {
    if (!view) return;
    if (!dimsBelow(view) && !view->property("ecmPresented").toBool()) {
        // The screen below must not show through a presented one (style rule "ecmPresented").
        view->setProperty("ecmPresented", true);
        view->setAttribute(Qt::WA_StyledBackground, true);
        view->style()->unpolish(view);
        view->style()->polish(view);
    }
    ++presentations_;
    Layer layer;
    layer.view = view;
    layer.focusBefore = focusWidget();
    if (dimsBelow(view) && isVisible()) {
        // The screens under an alert stay in sight, dimmed, as a picture: the widgets themselves
        // are hidden so that nothing of them takes a key or is read out.
        Transition::finishAll(this);
        // A progress overlay fading out is gone from the screen the user comes back to.
        for (auto* overlay : findChildren<ProgressOverlay*>())
            if (!overlay->isShown()) overlay->finishFade();
        // The focus goes into the view: the screen below shows no focused control under it,
        // also when the picture is drawn again (a resize).
        if (QWidget* focused = focusWidget()) clearFocusUnheard(focused);
        layer.below = grab();
    }
    view->setParent(this);
    presented_.push_back(std::move(layer));
    layoutLayers();
    view->show();
    focusInto(focus && within(focus, view) ? focus : firstControl(view));
    updateLayerVisibility();
    update();
}

void Window::hidePresented(QWidget* view) {
    const bool wasTop = !presented_.empty() && presented_.back().view == view;
    QPointer<QWidget> back;
    for (const auto& l : presented_)
        if (l.view == view) back = l.focusBefore;
    std::erase_if(presented_, [view](const Layer& l) { return !l.view || l.view == view; });
    updateLayerVisibility();
    if (wasTop) {
        // The focus goes back where it was before the view came, or to the screen now on top.
        // A sheet's action may present something next (an alert, the composer): the focus goes
        // back unheard, and is told once that action has run only if nothing came meanwhile, so
        // a screen reader hears no control just before what comes.
        QWidget* top = keyLayer();
        std::optional<Unheard> unheard(std::in_place);
        if (back && top && within(back, top) && back->isEnabled() && back->isVisibleTo(this) &&
            back->focusPolicy() != Qt::NoFocus && !ModalKeyGuard::covering(back))
            back->setFocus(Qt::OtherFocusReason);
        else if (ModalKeyGuard* busy = top ? ModalKeyGuard::covering(back) : nullptr)
            busy->takeFocus(back);
        else if (top)
            focusInto(firstControl(top));
        unheard.reset();
        QMetaObject::invokeMethod(
            this,
            [this, presented = presentations_, given = QPointer<QWidget>(focusWidget())] {
                if (!given || presentations_ != presented || focusWidget() != given ||
                    !given->hasFocus())
                    return;
                QAccessibleEvent focus(given, QAccessible::Focus);
                QAccessible::updateAccessibility(&focus);
            },
            Qt::QueuedConnection);
    }
    if (view && view->parentWidget() == this) {
        view->hide();
        view->setParent(nullptr);
    }
    update();
}

QWidget* Window::keyLayer() const {
    for (auto it = presented_.rbegin(); it != presented_.rend(); ++it)
        if (it->view) return it->view;
    return root_ && root_->isViewLoaded() ? root_->view() : nullptr;
}

void Window::updateLayerVisibility() {
    QWidget* top = keyLayer();
    if (root_ && root_->isViewLoaded()) root_->view()->setVisible(root_->view() == top);
    for (auto& l : presented_)
        if (l.view) l.view->setVisible(l.view == top);
}

void Window::focusInto(QWidget* target) {
    if (target && target->isEnabled()) target->setFocus(Qt::OtherFocusReason);
}

void Window::updateScreenName() {
    ViewController* vc = topmostViewController();
    QString name = vc ? vc->screenName() : QString();
    // An alert or sheet is read by its own name; the window keeps the screen's.
    for (ViewController* below = vc; name.isEmpty() && below;) {
        below = below->presentingViewController();
        if (below) name = below->screenName();
    }
    if (name.isEmpty()) return;
    if (vc && vc->isViewLoaded()) {
        ViewController* shown = vc;
        while (auto* nav = qobject_cast<NavigationController*>(shown)) {
            auto top = nav->topViewController();
            if (!top) break;
            shown = top.get();
        }
        if (shown->isViewLoaded() && !shown->screenName().isEmpty())
            shown->view()->setAccessibleName(shown->screenName());
    }
    // Sends the name change a screen reader announces.
    setAccessibleName(name);
    // The title bar and the task switcher name the screen, then the app (the home is the app).
    const QString app = loc("strlocAppName");
    setWindowTitle(name == app ? app : name + QStringLiteral(" \u2014 ") + app);
}

void Window::screenCameOnTop(QWidget* to, QWidget* focus, bool take) {
    updateScreenName();
    if (!to || !take) return;
    QWidget* layer = keyLayer();
    // A screen pushed under a presented one gets the focus when that one goes.
    if (!within(to, layer)) return;
    if (focus && within(focus, to) && takesTab(focus, layer))
        focus->setFocus(Qt::OtherFocusReason);
    else if (QWidget* first = firstControl(to))
        first->setFocus(Qt::OtherFocusReason);
}

bool Window::goBack() {
    if (!presentedViews().empty()) {
        ViewController* top = topmostViewController();
        return top && top->backPressed();
    }
    QWidget* layer = keyLayer();
    if (!layer) return false;
    const auto buttons = layer->findChildren<QAbstractButton*>();
    for (auto* b : buttons) {
        if (!isBackButton(b) || !b->isVisible() || !b->isEnabled() || ModalKeyGuard::covering(b) ||
            leaving(b, layer))
            continue;
        b->click();
        return true;
    }
    return false;
}

bool Window::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(e);
        auto* w = qobject_cast<QWidget*>(watched);
        if (me->button() == Qt::BackButton && w && w->window() == this) {
            if (e->type() == QEvent::MouseButtonPress) goBack();
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

bool Window::focusNextPrevChild(bool next) {
    QWidget* layer = keyLayer();
    if (!layer) return QWidget::focusNextPrevChild(next);
    // Tab and the arrows of buttons walk the top layer's widgets only, round and round.
    QWidget* start = focusWidget();
    if (!within(start, layer)) start = layer;
    QWidget* w = start;
    for (int guard = 0; guard < 100000; ++guard) {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == start) break;
        if (takesTab(w, layer)) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return takesTab(start, layer);
}

void Window::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape && !(e->modifiers() & ~Qt::KeypadModifier)) {
        if (ViewController* top = topmostViewController(); top && top->escapePressed()) {
            e->accept();
            return;
        }
    }
    QWidget::keyPressEvent(e);
}

void Window::paintEvent(QPaintEvent* e) {
    QWidget::paintEvent(e);
    if (presented_.empty()) return;
    const Layer& top = presented_.back();
    if (!top.view || !dimsBelow(top.view) || top.below.isNull()) return;
    QPainter p(this);
    p.drawPixmap(rect(), top.below);
}

void Window::addOverlay(QWidget* overlay) {
    if (!overlay) return;
    overlay->setParent(this);
    overlays_.emplace_back(overlay);
    layoutLayers();
    overlay->show();
}

std::vector<QWidget*> Window::presentedViews() const {
    std::vector<QWidget*> out;
    for (const auto& p : presented_)
        if (p.view) out.push_back(p.view.data());
    return out;
}

ViewController* Window::topmostViewController() const {
    ViewController* vc = root_.get();
    while (vc) {
        auto next = vc->presentedViewController();
        if (!next) break;
        vc = next.get();
    }
    return vc;
}

void Window::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    layoutLayers();
    retakePictureBelow();
}

void Window::retakePictureBelow() {
    if (presented_.empty()) return;
    Layer& top = presented_.back();
    if (!top.view || !dimsBelow(top.view) || top.below.isNull()) return;
    // The picture of the old size would be stretched: draw the hidden screen below again at
    // the new one. A dimming layer under it has only a picture of its own, which is kept.
    QWidget* under = presented_.size() > 1 ? presented_[presented_.size() - 2].view.data()
                     : root_ && root_->isViewLoaded() ? root_->view()
                                                      : nullptr;
    if (!under || dimsBelow(under)) return;
    // A hidden screen keeps the layout of its old size until asked: lay it out at this one.
    under->setGeometry(rect());
    for (auto* child : under->findChildren<QWidget*>())
        if (child->layout()) child->layout()->activate();
    if (under->layout()) under->layout()->activate();
    // As grab() saw it: the window's own background, then the screen.
    const qreal ratio = devicePixelRatioF();
    QPixmap picture(size() * ratio);
    picture.setDevicePixelRatio(ratio);
    top.below = QPixmap();
    render(&picture, QPoint(), QRegion(rect()), QWidget::DrawWindowBackground);
    under->render(&picture, under->pos(), QRegion(), QWidget::DrawChildren);
    top.below = picture;
    update();
}

void Window::layoutLayers() {
    if (root_ && root_->isViewLoaded()) root_->view()->setGeometry(rect());
    std::erase_if(presented_, [](const Layer& l) { return !l.view; });
    std::erase_if(overlays_, [](const QPointer<QWidget>& p) { return !p; });
    for (auto& p : presented_) {
        p.view->setGeometry(rect());
        p.view->raise();
    }
    for (auto& o : overlays_) {
        o->setGeometry(rect());
        o->raise();
    }
}

} // namespace ui
