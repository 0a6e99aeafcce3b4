/*
 * Turns a widget through a RotationEffect whose angle property a looping property animation
 * drives. The effect widens its bounding rect to the turned rectangle and paints the source pixmap
 * rotated about its centre. Starting reuses a RotationEffect already set; stopping stops the named
 * animations, which delete themselves, and removes the effect.
 */
#include "ui/ShakeRotation.h"

#include <QPainter>
#include <QPropertyAnimation>
#include <QTransform>
#include <numbers>

namespace ui {

namespace {
constexpr qreal kShakeAngle = std::numbers::pi / 128;
constexpr int kOneWayMs = 100;
} // namespace

void RotationEffect::setAngle(qreal radians) {
    if (angle_ == radians) return;
    angle_ = radians;
    // The turned rectangle's size changes with the angle, so the bounding rect must be recomputed.
    updateBoundingRect();
    update();
}

QRectF RotationEffect::boundingRectFor(const QRectF& rect) const {
    // At zero the source is drawn as is, with no pixmap made.
    if (angle_ == 0) return rect;
    QTransform t;
    t.translate(rect.center().x(), rect.center().y());
    t.rotateRadians(angle_);
    t.translate(-rect.center().x(), -rect.center().y());
    return t.mapRect(rect);
}

void RotationEffect::draw(QPainter* painter) {
    if (angle_ == 0) {
        drawSource(painter);
        return;
    }
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset);
    const QRectF area(offset, pixmap.deviceIndependentSize());
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->translate(area.center());
    // QPainter::rotate takes degrees.
    painter->rotate(angle_ * 180 / std::numbers::pi);
    painter->translate(-area.center());
    painter->drawPixmap(offset, pixmap);
    painter->restore();
}

void startShakeRotation(QWidget* v) {
    if (!v) return;
    auto* effect = qobject_cast<RotationEffect*>(v->graphicsEffect());
    if (!effect) {
        if (v->graphicsEffect()) return;
        effect = new RotationEffect(v);
        v->setGraphicsEffect(effect);
    }
    // A child of the view, so stopping every animation of the view stops this one too.
    auto* a = new QPropertyAnimation(effect, "angle", v);
    a->setObjectName("iconShakeR");
    a->setDuration(2 * kOneWayMs);
    a->setKeyValueAt(0, kShakeAngle);
    a->setKeyValueAt(0.5, -kShakeAngle);
    a->setKeyValueAt(1, kShakeAngle);
    // A loop count of −1 repeats until stopped.
    a->setLoopCount(-1);
    a->start(QAbstractAnimation::DeleteWhenStopped);
}

void stopShakeRotation(QWidget* v) {
    if (!v) return;
    // Direct children only, so animations owned by child widgets are left alone.
    for (auto* a : v->findChildren<QPropertyAnimation*>("iconShakeR", Qt::FindDirectChildrenOnly))
        a->stop();
    if (qobject_cast<RotationEffect*>(v->graphicsEffect())) v->setGraphicsEffect(nullptr);
}

} // namespace ui
