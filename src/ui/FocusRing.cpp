#include "ui/FocusRing.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <vector>

namespace ui {

namespace {

bool keyboardLeadsNow = true;

bool isModifierKey(int key) {
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
        return true;
    default:
        return false;
    }
}

// Writing in a field the user clicked into is no move of the focus: only the keys that leave
// the text (Tab, Escape, Up, Return…) bring the ring.
bool editsText(const QKeyEvent* k) {
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !focus->testAttribute(Qt::WA_InputMethodEnabled)) return false;
    // Alt+Left goes back; no edit.
    if (k->modifiers() & (Qt::AltModifier | Qt::MetaModifier)) return false;
    switch (k->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
        return true;
    default:
        break;
    }
    const QString text = k->text();
    return !text.isEmpty() && text.at(0).isPrint() && !(k->modifiers() & Qt::ControlModifier);
}

class FocusFollower : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
        case QEvent::TabletPress:
            // The focus that a pointer action gives, or gives back, shows no ring.
            if (keyboardLeadsNow) {
                keyboardLeadsNow = false;
                if (ring_) ring_->setWidget(nullptr);
            }
            break;
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress:
            if (!keyboardLeadsNow) {
                auto* k = static_cast<QKeyEvent*>(e);
                if (!isModifierKey(k->key()) && !editsText(k)) {
                    keyboardLeadsNow = true;
                    // The first key shows where the focus is, before it acts.
                    if (QWidget* focus = QApplication::focusWidget()) follow(focus, true);
                }
            }
            break;
        case QEvent::FocusIn:
            if (auto* w = qobject_cast<QWidget*>(watched); w && w == QApplication::focusWidget()) {
                // A key that moves the focus has made the keyboard lead before it acts; a Tab
                // reason alone is no key: Qt gives it to the focus a hidden control hands on.
                const Qt::FocusReason reason = static_cast<QFocusEvent*>(e)->reason();
                follow(w, reason != Qt::MouseFocusReason && keyboardLeadsNow);
            }
            break;
        case QEvent::FocusOut:
            // Focus that left for nowhere (a window given up) shows no ring.
            if (ring_ && ring_->widget() == watched && !QApplication::focusWidget())
                ring_->setWidget(nullptr);
            break;
        default:
            break;
        }
        return false;
    }

private:
    void follow(QWidget* w, bool shown) {
        if (!shown || w->isWindow() || !w->parentWidget()) {
            if (ring_) ring_->setWidget(nullptr);
            return;
        }
        // The ring lives in whatever holds the focused control and goes when that goes.
        if (!ring_) ring_ = new FocusRing(w->parentWidget());
        if (ring_->widget() == w && ring_->isVisible()) return;
        lay(w);
        followScrolling(w);
    }

    void lay(QWidget* w) {
        ring_->setWidget(nullptr);
        ring_->setWidget(w);
        // The frame keeps its mask while its size stays: scroll bars that came or went change it.
        ring_->setMask(ring_->ringArea(ring_->rect()));
        ring_->show();
    }

    // A scroll area scrolls its focused control into view after the focus came, which moves
    // the control without telling the ring: the ring is laid again on every scroll, and when
    // the control's own scroll bars come or go.
    void followScrolling(QWidget* w) {
        for (const auto& c : scrolls_)
            disconnect(c);
        scrolls_.clear();
        auto again = [this, target = QPointer<QWidget>(w)] {
            if (ring_ && target && ring_->widget() == target) lay(target);
        };
        if (auto* own = qobject_cast<QAbstractScrollArea*>(w))
            for (QScrollBar* bar : {own->horizontalScrollBar(), own->verticalScrollBar()})
                scrolls_.push_back(connect(bar, &QScrollBar::rangeChanged, this, again));
        for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
            auto* area = qobject_cast<QAbstractScrollArea*>(p);
            if (!area) continue;
            for (QScrollBar* bar : {area->horizontalScrollBar(), area->verticalScrollBar()})
                scrolls_.push_back(connect(bar, &QScrollBar::valueChanged, this, again));
        }
    }

    QPointer<FocusRing> ring_;
    std::vector<QMetaObject::Connection> scrolls_;
};

} // namespace

void FocusRing::install() {
    static const bool installed = [] {
        qApp->installEventFilter(new FocusFollower(qApp));
        return true;
    }();
    (void)installed;
}

bool FocusRing::keyboardLeads() {
    return keyboardLeadsNow;
}

QRectF FocusRing::ringBox() const {
    QWidget* target = widget();
    if (!target) return QRectF(rect());
    // Inside the control's own bounds, so whatever clips the control clips it the same way and
    // a control at the edge of the window keeps its whole ring.
    const QPoint at = target->mapTo(target->window(), QPoint()) - mapTo(window(), QPoint());
    QRect box(at, target->size());
    // A scroll handle is a few pixels wide at the edge: the ring stops short of it.
    // Its side comes from the layout direction, not from where the bar is: while the control
    // is being resized the bar still stands where the old size put it.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(target)) {
        if (QScrollBar* bar = area->verticalScrollBar(); bar->isVisibleTo(area)) {
            const int covered = bar->width() + area->frameWidth();
            if (area->isRightToLeft())
                box.setLeft(box.left() + covered);
            else
                box.setRight(box.right() - covered);
        }
        if (QScrollBar* bar = area->horizontalScrollBar(); bar->isVisibleTo(area))
            box.setBottom(box.bottom() - bar->height() - area->frameWidth());
    }
    return QRectF(box);
}

QRegion FocusRing::ringArea(const QRect& frameRect) const {
    const QRect box = widget() ? ringBox().toRect() : frameRect;
    const int w = 2 * kLine;
    return QRegion(box) - QRegion(box.adjusted(w, w, -w, -w));
}

bool FocusRing::eventFilter(QObject* watched, QEvent* e) {
    const bool restyled = watched == widget() && e->type() == QEvent::StyleChange;
    const bool taken = QFocusFrame::eventFilter(watched, e);
    // The frame hides when its control is restyled; a control restyled while it keeps the focus
    // (an alert's tint set once it shows) keeps its ring.
    if (restyled && widget() && widget()->isVisible() && widget()->hasFocus()) {
        setMask(ringArea(rect()));
        show();
    }
    return taken;
}

void FocusRing::paintEvent(QPaintEvent*) {
    if (!widget()) return;
    const QRectF box = ringBox();
    const auto ring = [](QRectF outer, qreal width, qreal radius) {
        QPainterPath path;
        path.addRoundedRect(outer, radius, radius);
        QPainterPath inner;
        const qreal r = std::max<qreal>(radius - width, 0);
        inner.addRoundedRect(outer.adjusted(width, width, -width, -width), r, r);
        return path.subtracted(inner);
    };
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    constexpr qreal kRadius = 7;
    p.fillPath(ring(box, kLine, kRadius), QColor(0, 0, 0));
    p.fillPath(ring(box.adjusted(kLine, kLine, -kLine, -kLine), kLine, kRadius - kLine),
               QColor(255, 255, 255));
}

} // namespace ui
