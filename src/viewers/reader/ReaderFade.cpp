/*
 * Runs opacity fades on widgets through a QGraphicsOpacityEffect whose opacity a
 * QPropertyAnimation drives. The running animation is stored in a dynamic property of the widget,
 * so a later fade or finish() can find it. When a fade ends, the effect is removed and the
 * property cleared.
 */
#include "viewers/reader/ReaderFade.h"

#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QPropertyAnimation>
#include <QVariant>

namespace ReaderFade {

namespace {

constexpr const char* kProperty = "readerFade";

QPropertyAnimation* running(QWidget* widget) {
    return qobject_cast<QPropertyAnimation*>(widget->property(kProperty).value<QObject*>());
}

void fade(QWidget* widget, bool in) {
    if (!widget) return;
    // With no fade running, a fade in starts from 0 and a fade out from 1. A running fade is
    // stopped part way and continues from the opacity it reached.
    double from = in ? 0.0 : 1.0;
    if (auto* animation = running(widget)) {
        if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect()))
            from = effect->opacity();
        animation->stop();
        animation->deleteLater();
    }
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(from);
    if (in) widget->show();
    // Parented to the widget, so an animation that never finishes goes with the widget.
    auto* animation = new QPropertyAnimation(effect, "opacity", widget);
    animation->setDuration(kDurationMs);
    animation->setEasingCurve(QEasingCurve::Linear);
    animation->setStartValue(from);
    animation->setEndValue(in ? 1.0 : 0.0);
    widget->setProperty(kProperty, QVariant::fromValue<QObject*>(animation));
    QPointer<QWidget> guard(widget);
    // The widget is the connection's context, so the handler is dropped along with the widget.
    QObject::connect(animation, &QPropertyAnimation::finished, widget, [guard, animation, in] {
        if (!guard) return;
        if (!in) guard->hide();
        // Without the effect the widget draws directly again.
        guard->setGraphicsEffect(nullptr);
        // Cleared so that running() finds nothing, and finish() then does nothing.
        guard->setProperty(kProperty, QVariant());
        animation->deleteLater();
    });
    animation->start();
}

} // namespace

void fadeOut(QWidget* widget) {
    fade(widget, false);
}

void fadeIn(QWidget* widget) {
    fade(widget, true);
}

void finish(QWidget* widget) {
    if (!widget) return;
    // Jumping to the full duration sets the end opacity and stops the animation at its end.
    if (auto* animation = running(widget)) animation->setCurrentTime(animation->duration());
}

} // namespace ReaderFade
