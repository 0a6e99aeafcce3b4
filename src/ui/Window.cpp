#include "ui/Window.h"

#include "ui/Transition.h"
#include "ui/ViewController.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPainter>
#include <QPalette>
#include <QResizeEvent>
#include <QShortcut>
#include <QStyle>

namespace ui {

namespace {
QPointer<Window> keyWindowPtr;

bool dimsBelow(const QWidget* view) {
    return view && view->property("ecmDimsBelow").toBool();
}

bool within(const QWidget* w, const QWidget* layer) {
    return w && layer && (w == layer || layer->isAncestorOf(w));
}

// Whether Tab may bring the focus to the widget of that layer.
bool takesTab(QWidget* w, QWidget* layer) {
    return within(w, layer) && !w->focusProxy() && w->isEnabled() &&
           w->isVisibleTo(layer->window()) && (w->focusPolicy() & Qt::TabFocus);
}
} // namespace

Window::Window(QWidget* parent) : QWidget(parent) {
    setObjectName("window");
    setAttribute(Qt::WA_StyledBackground, true);
    resize(kPhoneWidth, kPhoneHeight);
    setMinimumSize(320, 320);
    setTintColor(QColor("#e30a0a"));
    setBackgroundColor(Qt::white);
    auto* rotateShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), this);
    connect(rotateShortcut, &QShortcut::activated, this, &Window::rotate);
}

Window::~Window() {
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
}

void Window::makeKeyAndVisible() {
    keyWindowPtr = this;
    if (root_) root_->beginAppearanceTransition(true, false);
    show();
    layoutLayers();
    if (root_) root_->endAppearanceTransition();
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
    Layer layer;
    layer.view = view;
    layer.focusBefore = focusWidget();
    if (dimsBelow(view) && isVisible()) {
        // The screens under an alert stay in sight, dimmed, as a picture: the widgets themselves
        // are hidden so that nothing of them takes a key or is read out.
        Transition::finishAll(this);
        layer.below = grab();
    }
    view->setParent(this);
    presented_.push_back(std::move(layer));
    layoutLayers();
    view->show();
    focusInto(focus && within(focus, view) ? focus : view);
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
        QWidget* top = keyLayer();
        if (back && within(back, top) && back->isEnabled() && back->isVisibleTo(this))
            back->setFocus(Qt::OtherFocusReason);
        else if (top)
            focusInto(top);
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
    // As grab() saw it: the window's own background, then the screen.
    const qreal ratio = devicePixelRatioF();
    QPixmap picture(size() * ratio);
    picture.setDevicePixelRatio(ratio);
    top.below = QPixmap();
    render(&picture, QPoint(), QRegion(rect()), QWidget::DrawWindowBackground);
    under->render(&picture, under->pos(), QRegion(), QWidget::DrawChildren);
    top.below = picture;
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
