#include "ui/Transition.h"

#include "platform/Platform.h"

#include <QCoreApplication>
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
    t->start();
    return t;
}

Transition* Transition::slide(QWidget* host, QWidget* from, QWidget* to, Kind kind,
                              std::function<void()> done) {
    if (!host || !host->isVisible() || !enabled() || !from || !to) {
        if (done) done();
        return nullptr;
    }
    finishAll(host);
    auto* t = new Transition(host, {}, {}, kind);
    t->live_ = true;
    t->done_ = std::move(done);
    // The shade lies between the screen underneath and the one that moves over it.
    const bool comes = kind == Kind::Push || kind == Kind::PresentUp;
    t->under_ = comes ? from : to;
    t->over_ = comes ? to : from;
    // Clicks pass through the shade to the screen that comes; the one that goes takes none.
    t->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    from->setProperty("ecmSlidingOut", true);
    from->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    for (QWidget* w : {from, to}) {
        w->setGeometry(host->rect());
        w->show();
    }
    // The host's layout would put the moving screens back in place mid-slide: not only on its
    // own request, also when a widget shown inside them (a row filled in) activates the layouts
    // above it, which would draw the new screen once where it ends before it moves.
    if (QLayout* layout = host->layout(); layout && layout->isEnabled()) {
        layout->setEnabled(false);
        t->layoutHeld_ = true;
    }
    t->under_->raise();
    t->show();
    t->raise();
    t->over_->raise();
    t->start();
    return t;
}

void Transition::start() {
    animation_->start();
    // The first frame after the click already moves: the slide starts one frame in.
    animation_->setCurrentTime(16);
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
        if (live_) place();
        update();
    });
    connect(animation_, &QVariantAnimation::finished, this, &Transition::finish);
}

void Transition::finishAll(QWidget* host) {
    if (!host) return;
    // Also one over a host hidden meanwhile (under an alert), which still moves its screens.
    for (auto* running : host->findChildren<Transition*>(Qt::FindDirectChildrenOnly))
        if (!running->ended_) running->finish();
}

QPixmap Transition::picture(QWidget* w) {
    if (!w) return {};
    // A screen just shown still has its layout requests queued.
    for (auto* child : w->findChildren<QWidget*>())
        if (child->layout()) child->layout()->activate();
    if (w->layout()) w->layout()->activate();
    return w->grab();
}

void Transition::place() {
    auto* host = parentWidget();
    if (!host) return;
    const double t = progress_;
    const int w = host->width();
    const QRect r = host->rect();
    if (kind_ == Kind::PresentUp || kind_ == Kind::DismissDown) {
        // The screen below stays where it is; the presented one moves up over it, or down off it.
        const double in = kind_ == Kind::PresentUp ? 1 - t : t;
        if (over_) over_->setGeometry(r.translated(0, static_cast<int>(host->height() * in)));
        if (under_) under_->setGeometry(r);
        return;
    }
    const bool push = kind_ == Kind::Push;
    if (over_) over_->setGeometry(r.translated(static_cast<int>(w * (push ? 1 - t : t)), 0));
    if (under_)
        under_->setGeometry(r.translated(-static_cast<int>(w / 3.0 * (push ? t : 1 - t)), 0));
}

void Transition::finish() {
    if (animation_->state() == QAbstractAnimation::Running) animation_->stop();
    if (ended_) return;
    ended_ = true;
    progress_ = 1;
    hide();
    if (live_) {
        live_ = false;
        auto* host = parentWidget();
        for (QWidget* w : {under_.data(), over_.data()}) {
            if (!w) continue;
            if (host && w->parentWidget() == host) w->setGeometry(host->rect());
            if (w->property("ecmSlidingOut").toBool()) {
                w->setProperty("ecmSlidingOut", QVariant());
                w->setAttribute(Qt::WA_TransparentForMouseEvents, false);
            }
        }
        // The layout held back during the slide lays the screens out now.
        if (host && layoutHeld_ && host->layout()) {
            host->layout()->setEnabled(true);
            QCoreApplication::postEvent(host, new QEvent(QEvent::LayoutRequest));
        }
        if (auto done = std::move(done_)) done();
    }
    deleteLater();
}

bool Transition::eventFilter(QObject* watched, QEvent* e) {
    if (watched == parent()) {
        // A resized host has screens that no longer match the pictures or the slide.
        if (e->type() == QEvent::Resize) finish();
    }
    return QWidget::eventFilter(watched, e);
}

void Transition::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const double t = progress_;
    const int w = width(), h = height();
    auto shade = [&](double amount) {
        if (amount > 0) p.fillRect(rect(), QColor(0, 0, 0, static_cast<int>(60 * amount)));
    };
    if (live_) {
        // The screen underneath darkens as the other covers it, and lightens as it goes; a
        // presentation has no shade.
        if (kind_ == Kind::Push || kind_ == Kind::Pop) shade(kind_ == Kind::Push ? t : 1 - t);
        return;
    }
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
