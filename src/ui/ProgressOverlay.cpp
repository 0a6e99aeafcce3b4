#include "ui/ProgressOverlay.h"

#include "platform/Platform.h"
#include "ui/AccessibleRoles.h"
#include "ui/Window.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <algorithm>

namespace ui {

ProgressOverlay::ProgressOverlay(QWidget* parent) : QWidget(parent) {
    setObjectName("progressOverlay");
    // A screen reader reads the painted text as the overlay's name.
    installAccessibleRoles();
    setAttribute(Qt::WA_NoSystemBackground);
    spin_.setInterval(80);
    connect(&spin_, &QTimer::timeout, this, [this] {
        angle_ = (angle_ + 30) % 360;
        update();
    });
    guard_ = new ModalKeyGuard(this, parent);
    connect(guard_, &ModalKeyGuard::reachableChanged, this, &ProgressOverlay::updateMask);
    if (parent) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
    QWidget::hide();
}

void ProgressOverlay::setLabelText(const QString& text) {
    text_ = text;
    setAccessibleName(text);
    update();
}

void ProgressOverlay::setOpacity(qreal o) {
    opacity_ = o;
    update();
}

void ProgressOverlay::showAnimated(bool animated) {
    shown_ = true;
    // Tab and the overlay's own appearance bring the focus here; a click leaves it where it is.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    if (fade_) fade_->stop();
    if (parentWidget()) setGeometry(parentWidget()->rect());
    placeCancelButton();
    raise();
    QWidget::show();
    updateMask();
    guard_->engage();
    spin_.start();
    if (!animated) {
        setOpacity(1.0);
        return;
    }
    auto* a = new QPropertyAnimation(this, "opacity", this);
    a->setDuration(200);
    a->setStartValue(opacity_ >= 1.0 ? 0.0 : opacity_);
    a->setEndValue(1.0);
    fade_ = a;
    a->start(QAbstractAnimation::DeleteWhenStopped);
}

void ProgressOverlay::hideAnimated(bool animated) {
    const bool wasShown = shown_;
    shown_ = false;
    setFocusPolicy(Qt::NoFocus);
    guard_->release();
    // While it fades out, clicks and keys reach the screen again.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    if (fade_) fade_->stop();
    if (!animated || !isVisible()) {
        spin_.stop();
        QWidget::hide();
        setOpacity(1.0);
        // Gone under an alert: the picture the alert dims shows the screen without it.
        if (wasShown && parentWidget() && !parentWidget()->isVisible())
            if (auto* w = qobject_cast<Window*>(window())) w->retakePictureBelow();
        return;
    }
    auto* a = new QPropertyAnimation(this, "opacity", this);
    a->setDuration(300);
    a->setStartValue(opacity_);
    a->setEndValue(0.0);
    connect(a, &QPropertyAnimation::finished, this, [this] {
        if (shown_) return;
        spin_.stop();
        QWidget::hide();
        setOpacity(1.0);
    });
    fade_ = a;
    a->start(QAbstractAnimation::DeleteWhenStopped);
}

void ProgressOverlay::finishFade() {
    if (fade_) fade_->setCurrentTime(fade_->duration());
}

QPushButton* ProgressOverlay::setCancelButton(const QString& title,
                                              std::function<void()> onCancel) {
    if (!cancel_) {
        cancel_ = new QPushButton(this);
        cancel_->setFocusPolicy(Qt::TabFocus);
    }
    cancel_->disconnect(this);
    cancel_->setText(title);
    connect(cancel_, &QPushButton::clicked, this, [onCancel = std::move(onCancel)] {
        if (onCancel) onCancel();
    });
    placeCancelButton();
    cancel_->show();
    return cancel_;
}

void ProgressOverlay::placeCancelButton() {
    if (!cancel_) return;
    cancel_->adjustSize();
    // On the panel, below its text: the button ends the wait the panel tells of, and stays
    // inside it in any window.
    const QRect panel = panelRect();
    const int w = std::min(std::max(120, cancel_->width()), panel.width() - 28);
    const int h = cancel_->height();
    cancel_->setGeometry(panel.center().x() - w / 2, panel.bottom() - 10 - h, w, h);
}

void ProgressOverlay::leaveReachable(QWidget* w) {
    guard_->leaveReachable(w);
}

ProgressOverlay* ProgressOverlay::covering(const QWidget* w) {
    ModalKeyGuard* guard = ModalKeyGuard::covering(w);
    return guard ? qobject_cast<ProgressOverlay*>(guard->holder()) : nullptr;
}

void ProgressOverlay::updateMask() {
    QWidget* area = parentWidget();
    if (!area) return;
    QRegion through;
    for (auto* w : guard_->reachableWidgets())
        if (w->isVisibleTo(area) && (w == area || area->isAncestorOf(w)))
            through += QRect(w->mapTo(area, QPoint(0, 0)) - pos(), w->size());
    if (through.isEmpty())
        clearMask();
    else
        setMask(QRegion(rect()) - through);
}

void ProgressOverlay::keyPressEvent(QKeyEvent* e) {
    // Nothing under it acts on a key while it is up (Tab is handled before, in the window).
    e->accept();
    if (!shown_ || !cancel_ || !cancel_->isEnabled()) return;
    // Return on the focused button is the button's own (ButtonKeys), as on any button.
    const bool plain = !(e->modifiers() & ~Qt::KeypadModifier);
    if (plain && e->key() == Qt::Key_Escape && !e->isAutoRepeat()) cancel_->click();
}

bool ProgressOverlay::eventFilter(QObject* watched, QEvent* e) {
    if (watched == parentWidget() && e->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        updateMask();
        placeCancelButton();
    }
    return QWidget::eventFilter(watched, e);
}

QRect ProgressOverlay::panelRect() const {
    return {width() / 2 - 120, height() / 2 - 70, 240, 140};
}

void ProgressOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity_);
    // The screen stays in sight, dimmed, but nothing of it shows through the panel's text.
    p.fillRect(rect(), QColor(0, 0, 0, 40));
    const QRectF panel(panelRect());
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 30, 30));
    p.drawRoundedRect(panel, 14, 14);
    // Spinner: twelve spokes, the current one brightest.
    const QPointF c(panel.center().x(), panel.top() + 38);
    for (int i = 0; i < 12; ++i) {
        int a = (angle_ / 30 - i + 12) % 12;
        QColor spoke(255, 255, 255, 255 - a * 18);
        p.save();
        p.translate(c);
        p.rotate(i * 30.0);
        p.setPen(QPen(spoke, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(0, -8), QPointF(0, -15));
        p.restore();
    }
    p.setPen(Qt::white);
    QFont f = font();
    f.setPointSizeF(std::max(9.0, f.pointSizeF()));
    p.setFont(f);
    p.drawText(panel.adjusted(14, 62, -14, -10), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
               text_);
}

// --- HudController ---

HudController::HudController(QWidget* view, QString defaultText)
    : view_(view), defaultText_(std::move(defaultText)) {}

HudController::~HudController() {
    if (timer_) timer_->cancel();
}

void HudController::showHUD() {
    showHUD(defaultText_);
}

void HudController::showHUD(const QString& text) {
    if (!hud_ && view_) {
        hud_ = new ProgressOverlay(view_);
        hud_->hideAnimated(false);
        for (const auto& w : reachable_)
            hud_->leaveReachable(w);
    }
    if (hud_) hud_->setLabelText(text);
    // A pending show is cancelled before it is replaced, so it cannot fire after a hide.
    if (timer_) timer_->cancel();
    timer_ = platform::current().mainLoop->after(kShowDelay, [this] { showHudNow(); });
}

void HudController::leaveReachable(QWidget* w) {
    if (!w) return;
    reachable_.emplace_back(w);
    if (hud_) hud_->leaveReachable(w);
}

void HudController::showHudNow() {
    if (hud_) hud_->showAnimated(true);
}

void HudController::showHudNow(const QString& text) {
    showHUD(text);
    if (timer_) timer_->cancel();
    timer_.reset();
    if (hud_) hud_->showAnimated(false);
}

void HudController::hideHUD() {
    hideHUDWithDuration(0.3);
}

void HudController::hideHUDWithDuration(double seconds) {
    if (timer_) timer_->cancel();
    timer_.reset();
    if (hud_) hud_->hideAnimated(seconds != 0);
}

} // namespace ui
