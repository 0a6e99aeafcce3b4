#pragma once

#include <QGraphicsEffect>
#include <QWidget>

namespace ui {

// Draws its widget turned about its centre by `angle` radians: the rotation half of a shaking
// view (a widget itself cannot turn).
class RotationEffect final : public QGraphicsEffect {
    Q_OBJECT
    Q_PROPERTY(qreal angle READ angle WRITE setAngle)
public:
    explicit RotationEffect(QObject* parent = nullptr) : QGraphicsEffect(parent) {}
    qreal angle() const { return angle_; }
    void setAngle(qreal radians);
    QRectF boundingRectFor(const QRectF& rect) const override;

protected:
    void draw(QPainter* painter) override;

private:
    qreal angle_ = 0;
};

// The endless turn from +π/128 to −π/128 radians and back, 0.1 s each way, under the name
// "iconShakeR". A view that already has another graphics effect (a fade) keeps it and does not
// turn. stopShakeRotation ends the turn and draws the view straight again.
void startShakeRotation(QWidget* v);
void stopShakeRotation(QWidget* v);

} // namespace ui
