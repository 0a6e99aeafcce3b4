#include "ui/Window.h"

#include "ui/ViewController.h"

#include <QKeySequence>
#include <QPalette>
#include <QResizeEvent>
#include <QShortcut>
#include <QStyle>

namespace ui {

namespace {
QPointer<Window> keyWindowPtr;
}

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
        if (p) p->setParent(nullptr);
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

void Window::showPresented(QWidget* view) {
    if (!view) return;
    if (!view->property("ecmDimsBelow").toBool() && !view->property("ecmPresented").toBool()) {
        // The screen below must not show through a presented one (style rule "ecmPresented").
        view->setProperty("ecmPresented", true);
        view->setAttribute(Qt::WA_StyledBackground, true);
        view->style()->unpolish(view);
        view->style()->polish(view);
    }
    view->setParent(this);
    presented_.emplace_back(view);
    layoutLayers();
    view->show();
}

void Window::hidePresented(QWidget* view) {
    std::erase_if(presented_, [view](const QPointer<QWidget>& p) { return !p || p == view; });
    if (view && view->parentWidget() == this) {
        view->hide();
        view->setParent(nullptr);
    }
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
        if (p) out.push_back(p.data());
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
}

void Window::layoutLayers() {
    if (root_ && root_->isViewLoaded()) root_->view()->setGeometry(rect());
    std::erase_if(presented_, [](const QPointer<QWidget>& p) { return !p; });
    std::erase_if(overlays_, [](const QPointer<QWidget>& p) { return !p; });
    for (auto& p : presented_) {
        p->setGeometry(rect());
        p->raise();
    }
    for (auto& o : overlays_) {
        o->setGeometry(rect());
        o->raise();
    }
}

} // namespace ui
