#include "ui/Transition.h"

#include "platform/Platform.h"

#include <QEvent>
#include <QLayout>
#include <QPainter>
#include <QVariantAnimation>

namespace ui {

bool Transition::enabled() {
    auto settings = platform::current().settings;
    return !settings || settings->string(kAnimationsKey).value_or("") != "DISABLED";
}

Transition* Transition::play(QWidget* host, QPixmap from, QPixmap to, Kind kind) {
    if (!host || !host->isVisible() || !enabled()) return nullptr;
    // A transition still running makes way for the new one.
    finishAll(host);
    auto* t = new Transition(host, std::move(from), std::move(to), kind);
    t->show();
    t->raise();
    t->animation_->start();
    return t;
}

Transition::Transition(QWidget* host, QPixmap from, QPixmap to, Kind kind)
    : QWidget(host), from_(std::move(from)), to_(std::move(to)), kind_(kind) {
    setObjectName("screenTransition");
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    setGeometry(host->rect());
    host->installEventFilter(this);
    animation_ = new QVariantAnimation(this);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    animation_->setDuration(kDurationMs);
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        progress_ = v.toDouble();
        update();
    });
    connect(animation_, &QVariantAnimation::finished, this, &Transition::finish);
}

void Transition::finishAll(QWidget* host) {
    if (!host) return;
    for (auto* running : host->findChildren<Transition*>(Qt::FindDirectChildrenOnly))
        if (running->isVisible()) running->finish();
}

QPixmap Transition::picture(QWidget* w) {
    if (!w) return {};
    // A screen just shown still has its layout requests queued.
    for (auto* child : w->findChildren<QWidget*>())
        if (child->layout()) child->layout()->activate();
    if (w->layout()) w->layout()->activate();
    return w->grab();
}

void Transition::finish() {
    if (animation_->state() == QAbstractAnimation::Running) animation_->stop();
    progress_ = 1;
    hide();
    deleteLater();
}

bool Transition::eventFilter(QObject* watched, QEvent* e) {
    // A resized host has screens that no longer match the pictures.
    if (watched == parent() && e->type() == QEvent::Resize) finish();
    return QWidget::eventFilter(watched, e);
}

void Transition::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const double t = progress_;
    const int w = width(), h = height();
    auto shade = [&](double amount) {
        if (amount > 0) p.fillRect(rect(), QColor(0, 0, 0, static_cast<int>(60 * amount)));
    };
    switch (kind_) {
    case Kind::Push:
        // The old screen moves a third of the way left, darkening, under the new one.
        p.drawPixmap(QPointF(-w / 3.0 * t, 0), from_);
        shade(t);
        p.drawPixmap(QPointF(w * (1 - t), 0), to_);
        break;
    case Kind::Pop:
        p.drawPixmap(QPointF(-w / 3.0 * (1 - t), 0), to_);
        shade(1 - t);
        p.drawPixmap(QPointF(w * t, 0), from_);
        break;
    case Kind::PresentUp:
        if (!from_.isNull()) p.drawPixmap(QPointF(0, 0), from_);
        p.drawPixmap(QPointF(0, h * (1 - t)), to_);
        break;
    case Kind::DismissDown:
        // The real screen below is already showing around the picture going down.
        p.drawPixmap(QPointF(0, h * t), from_);
        break;
    }
}

} // namespace ui
