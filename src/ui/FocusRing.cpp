#include "ui/FocusRing.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <vector>

namespace ui {

namespace {

class FocusFollower : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::FocusIn) {
            auto* w = qobject_cast<QWidget*>(watched);
            if (w && w == QApplication::focusWidget())
                follow(w, static_cast<QFocusEvent*>(e)->reason() != Qt::MouseFocusReason);
        } else if (e->type() == QEvent::FocusOut && ring_ && ring_->widget() == watched) {
            // Focus that left for nowhere (a window given up) shows no ring.
            if (!QApplication::focusWidget()) ring_->setWidget(nullptr);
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
        ring_->setWidget(w);
        followScrolling(w);
    }

    // A scroll area scrolls its focused control into view after the focus came, which moves
    // the control without telling the ring: the ring is laid again on every scroll.
    void followScrolling(QWidget* w) {
        for (const auto& c : scrolls_)
            disconnect(c);
        scrolls_.clear();
        for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
            auto* area = qobject_cast<QAbstractScrollArea*>(p);
            if (!area) continue;
            for (QScrollBar* bar : {area->horizontalScrollBar(), area->verticalScrollBar()})
                scrolls_.push_back(connect(bar, &QScrollBar::valueChanged, this,
                                           [this, target = QPointer<QWidget>(w)] {
                                               if (!ring_ || !target || ring_->widget() != target)
                                                   return;
                                               ring_->setWidget(nullptr);
                                               ring_->setWidget(target);
                                           }));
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

void FocusRing::paintEvent(QPaintEvent*) {
    QWidget* target = widget();
    if (!target) return;
    // Drawn inside the control's own bounds, so whatever clips the control clips it the same way
    // and a control at the edge of the window keeps its whole ring.
    const QPoint at = target->mapTo(target->window(), QPoint()) - mapTo(window(), QPoint());
    const QRectF box(QRect(at, target->size()));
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
