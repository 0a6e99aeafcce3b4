#include "ui/ProgressOverlay.h"

#include "platform/Platform.h"
#include "ui/AccessibleRoles.h"
#include "ui/SearchBar.h"
#include "ui/Window.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <algorithm>

namespace ui {

namespace {
// The overlays now shown, which keep what they cover out of reach.
std::vector<QPointer<ProgressOverlay>>& shownOverlays() {
    static std::vector<QPointer<ProgressOverlay>> overlays;
    return overlays;
}
} // namespace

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
    auto& shown = shownOverlays();
    std::erase_if(shown, [](const QPointer<ProgressOverlay>& o) { return !o; });
    if (std::find(shown.begin(), shown.end(), this) == shown.end()) shown.emplace_back(this);
    // Keys sent to what it covers are stopped on their way (see eventFilter).
    qApp->installEventFilter(this);
    // Tab and the overlay's own appearance bring the focus here; a click leaves it where it is.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    if (fade_) fade_->stop();
    if (parentWidget()) setGeometry(parentWidget()->rect());
    raise();
    QWidget::show();
    updateMask();
    takeFocus();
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
    std::erase_if(shownOverlays(),
                  [this](const QPointer<ProgressOverlay>& o) { return !o || o == this; });
    qApp->removeEventFilter(this);
    setFocusPolicy(Qt::NoFocus);
    if (wasShown) giveFocusBack();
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

void ProgressOverlay::leaveReachable(QWidget* w) {
    if (!w || std::find(reachable_.begin(), reachable_.end(), w) != reachable_.end()) return;
    reachable_.emplace_back(w);
    w->installEventFilter(this);
    updateMask();
}

ProgressOverlay* ProgressOverlay::covering(const QWidget* w) {
    if (!w) return nullptr;
    for (const auto& o : shownOverlays())
        if (o && o->shown_ && o->isVisible() && o->covers(w)) return o.data();
    return nullptr;
}

bool ProgressOverlay::covers(const QWidget* w) const {
    const QWidget* area = parentWidget();
    if (!w || !area || w == this || isAncestorOf(w)) return false;
    if (w != area && !area->isAncestorOf(w)) return false;
    return !reachable(w);
}

bool ProgressOverlay::reachable(const QWidget* w) const {
    for (const QWidget* p = w; p && p != parentWidget(); p = p->parentWidget()) {
        if (qobject_cast<const SearchBar*>(p)) return true;
        if (std::find(reachable_.begin(), reachable_.end(), p) != reachable_.end()) return true;
    }
    return false;
}

void ProgressOverlay::updateMask() {
    QWidget* area = parentWidget();
    if (!area) return;
    std::vector<QWidget*> open;
    for (const auto& w : reachable_)
        if (w) open.push_back(w.data());
    for (auto* bar : area->findChildren<SearchBar*>())
        if (std::find(open.begin(), open.end(), bar) == open.end()) {
            bar->installEventFilter(this);
            open.push_back(bar);
        }
    QRegion through;
    for (auto* w : open)
        if (w->isVisibleTo(area) && (w == area || area->isAncestorOf(w)))
            through += QRect(w->mapTo(area, QPoint(0, 0)) - pos(), w->size());
    if (through.isEmpty())
        clearMask();
    else
        setMask(QRegion(rect()) - through);
}

void ProgressOverlay::takeFocus() {
    if (!isVisible()) return;
    QWidget* focus = QApplication::focusWidget();
    if (focus == this) return;
    const bool here = focus && focus->window() == window();
    // The keys stay in a field left in reach; otherwise the overlay takes them.
    if (here && !covers(focus)) return;
    if (here) focusBefore_ = focus;
    setFocus(Qt::OtherFocusReason);
}

void ProgressOverlay::giveFocusBack() {
    QPointer<QWidget> before = std::exchange(focusBefore_, nullptr);
    if (!hasFocus()) return;
    if (before && before->isVisible() && before->isEnabled() && !covering(before)) {
        before->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (QWidget* first = Window::firstControl(parentWidget())) {
        first->setFocus(Qt::OtherFocusReason);
        return;
    }
    clearFocus();
}

void ProgressOverlay::keyPressEvent(QKeyEvent* e) {
    // Nothing under it acts on a key while it is up (Tab is handled before, in the window).
    e->accept();
}

bool ProgressOverlay::eventFilter(QObject* watched, QEvent* e) {
    const QEvent::Type type = e->type();
    if (watched == parentWidget() && type == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        updateMask();
    }
    if (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show ||
        type == QEvent::Hide) {
        // The app's events pass here too: only the widgets left in reach matter.
        const bool open =
            qobject_cast<SearchBar*>(watched) ||
            std::find(reachable_.begin(), reachable_.end(), watched) != reachable_.end();
        if (open && watched != parentWidget()) updateMask();
        return QWidget::eventFilter(watched, e);
    }
    if (shown_ && (type == QEvent::KeyPress || type == QEvent::KeyRelease ||
                   type == QEvent::ShortcutOverride)) {
        auto* w = qobject_cast<QWidget*>(watched);
        // A key of the overlay or of a field left in reach passes on to their parents, which it
        // covers: that is no key of theirs.
        QWidget* focus = QApplication::focusWidget();
        const bool fromReachable = focus && focus != w && !covers(focus);
        if (w && w != this && isVisible() && covers(w) && !fromReachable) {
            // A covered widget that had the focus gives it to the overlay; its key is dropped,
            // and no shortcut acts on it.
            if (type == QEvent::ShortcutOverride) e->accept();
            if (type == QEvent::KeyPress) takeFocus();
            return true;
        }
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

void HudController::hideHUD() {
    hideHUDWithDuration(0.3);
}

void HudController::hideHUDWithDuration(double seconds) {
    if (timer_) timer_->cancel();
    timer_.reset();
    if (hud_) hud_->hideAnimated(seconds != 0);
}

} // namespace ui
