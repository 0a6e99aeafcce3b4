/*
 * Helpers that move and size widgets by their geometry in the parent, fade and jiggle views with
 * property animations, format ages, identifiers and colours, show one-button alerts and reset
 * reused table cells. They share no state of their own beyond the dynamic property "shakeOrigin",
 * which startShaking sets and stopShaking reads to put the view back.
 */
#include "ui/ViewAdditions.h"

#include "platform/Log.h"
#include "platform/Platform.h"
#include "ui/AlertController.h"
#include "ui/ShakeRotation.h"
#include "ui/TableViewCell.h"
#include "ui/Window.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QUuid>
#include <cmath>
#include <cstdio>

namespace ui {

void setCenterX(QWidget* v, int x) {
    v->move(x - v->width() / 2, v->y());
}
void setCenterDX(QWidget* v, int dx) {
    v->move(v->x() + dx, v->y());
}
void setFrameX(QWidget* v, int x) {
    v->move(x, v->y());
}
void setFrameY(QWidget* v, int y) {
    v->move(v->x(), y);
}
void setFrameX(QWidget* v, int x, int y) {
    v->move(x, y);
}
void setFrameWidth(QWidget* v, int w) {
    v->resize(w, v->height());
}
void setFrameHeight(QWidget* v, int h) {
    v->resize(v->width(), h);
}
void setFrameSize(QWidget* v, QSize size) {
    v->resize(size);
}
void setFrameDeltaX(QWidget* v, int dx) {
    v->move(v->x() + dx, v->y());
}
void setFrameDeltaY(QWidget* v, int dy) {
    v->move(v->x(), v->y() + dy);
}
void setFrameDeltaW(QWidget* v, int dw) {
    v->resize(v->width() + dw, v->height());
}
void setFrameDeltaH(QWidget* v, int dh) {
    v->resize(v->width(), v->height() + dh);
}
int fx(const QWidget* v) {
    return v->x();
}
int fy(const QWidget* v) {
    return v->y();
}
int fw(const QWidget* v) {
    return v->width();
}
int fh(const QWidget* v) {
    return v->height();
}
int cx(const QWidget* v) {
    return v->geometry().center().x();
}
int cy(const QWidget* v) {
    return v->geometry().center().y();
}
int getBoundsWidth(const QWidget* v) {
    return v->rect().width();
}

// Places the view's top-left so that it sits centred in a rectangle of the given size at the
// origin; odd remainders round toward the top-left.
void centerViewForScreenSize(QWidget* v, QSize size) {
    v->move((size.width() - v->width()) / 2, (size.height() - v->height()) / 2);
}

void setZ(QWidget* v, double z) {
    for (auto* child : v->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        setZ(child, z);
}

void printFrame(const QWidget* v) {
    char line[128];
    std::snprintf(line, sizeof line, "x: %f, y: %f, w: %f, h: %f", double(v->x()), double(v->y()),
                  double(v->width()), double(v->height()));
    platform::log(line);
}

// With no target start value the animation runs from whatever opacity the effect has now, so a
// fade started mid-fade carries on from where the view is.
void fadeToAlpha(QWidget* v, double alpha, double seconds) {
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(v->graphicsEffect());
    // An opacity effect made here starts fully opaque, so the first fade begins from 1.
    if (!effect) {
        effect = new QGraphicsOpacityEffect(v);
        effect->setOpacity(1.0);
        v->setGraphicsEffect(effect);
    }
    if (alpha > 0) v->show();
    auto* a = new QPropertyAnimation(effect, "opacity", v);
    a->setDuration(static_cast<int>(seconds * 1000));
    a->setEndValue(alpha);
    QPointer<QWidget> view(v);
    // The view is hidden only for a target of exactly 0; QPointer guards against a view deleted
    // before the fade ends.
    QObject::connect(a, &QPropertyAnimation::finished, v, [view, alpha] {
        if (view && alpha == 0) view->hide();
    });
    // The animation is parented to the view as well, so it also goes when the view does.
    a->start(QAbstractAnimation::DeleteWhenStopped);
}

void startShaking(QWidget* v) {
    // Stopping first keeps the stored origin from being taken from a position already moved by a
    // running jiggle.
    stopShaking(v);
    auto* a = new QPropertyAnimation(v, "pos", v);
    a->setObjectName("iconShakeY");
    const QPoint at = v->pos();
    v->setProperty("shakeOrigin", at);
    a->setDuration(200);
    a->setKeyValueAt(0, at + QPoint(0, 1));
    a->setKeyValueAt(0.5, at + QPoint(0, -1));
    a->setKeyValueAt(1, at + QPoint(0, 1));
    // A loop count of -1 repeats until stopped, moving the view one pixel down, up and down again
    // every 200 ms.
    a->setLoopCount(-1);
    a->start(QAbstractAnimation::DeleteWhenStopped);
    startShakeRotation(v);
}

void stopShaking(QWidget* v) {
    stopShakeRotation(v);
    // Stops every QPropertyAnimation parented directly to the view, including one started by
    // fadeToAlpha.
    for (auto* a : v->findChildren<QPropertyAnimation*>(Qt::FindDirectChildrenOnly)) {
        a->stop();
        a->deleteLater();
    }
    QVariant origin = v->property("shakeOrigin");
    if (origin.isValid()) {
        v->move(origin.toPoint());
        v->setProperty("shakeOrigin", QVariant());
    }
}

// Divides the elapsed seconds by each factor while the count is above it; 5400 s gives 90 minutes,
// then 1.5 hours, which is not above 24, so "2 hours ago". A count equal to a factor stays in the
// smaller unit ("60 seconds ago"), and a future date gives negative seconds.
QString timeAgo(platform::TimePoint date) {
    double count = std::chrono::duration<double>(platform::current().clock->now() - date).count();
    static const struct {
        double factor;
        const char* unit;
    } steps[] = {{60, "minutes ago"}, {60, "hours ago"}, {24, "days ago"},
                 {30, "months ago"},  {12, "years ago"}, {10, "decades ago"}};
    const char* unit = "seconds ago";
    for (const auto& s : steps) {
        if (count <= s.factor) break;
        count /= s.factor;
        unit = s.unit;
    }
    return QStringLiteral("%1 %2").arg(static_cast<int>(std::lround(count))).arg(unit);
}

QString getUUID() {
    // 36 upper-case characters: hex digits and hyphens, without braces.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QColor colorWithHexString(const QString& text) {
    QString s = text.trimmed().toUpper();
    if (s.startsWith('#')) s = s.mid(1);
    // Checked after the "#" is dropped, so "#0x1a2b3c" becomes "1A2B3C".
    if (s.size() > 5 && s.startsWith("0X")) s = s.mid(2);
    if (s.size() != 6) return QColor(128, 128, 128);
    bool ok = false;
    uint rgb = s.toUInt(&ok, 16);
    if (!ok) return QColor(128, 128, 128);
    // Each pair of hex digits gives one byte: the first pair red, the next green, the last blue.
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

std::shared_ptr<AlertController> alertWithTitle(const QString& title,
                                                const std::optional<QString>& message) {
    auto alert =
        AlertController::alertControllerWithTitle(title, message, AlertController::Style::Alert);
    alert->addAction({QStringLiteral("Ok"), AlertAction::Style::Cancel, {}});
    Window* w = Window::keyWindow();
    ViewController* top = w ? w->topmostViewController() : nullptr;
    // Without a key window or a topmost screen the alert is made and returned but never shown;
    // only a log line tells.
    if (!top) {
        platform::log("alertWithTitle: no window to show the alert: " + title.toStdString());
        return alert;
    }
    top->presentViewController(alert, true);
    return alert;
}

// A domain "net" with code 5 gives "The operation could not be completed (net error 5)."
QString localizedDescription(const platform::GenericError& error) {
    return QStringLiteral("The operation could not be completed (%1 error %2).")
        .arg(QString::fromStdString(error.domain))
        .arg(error.code);
}

std::shared_ptr<AlertController> alertWithTitle(const QString& title,
                                                const platform::GenericError& error) {
    return alertWithTitle(title, localizedDescription(error));
}

void resetCell(TableViewCell* cell) {
    if (!cell) return;
    cell->textLabel()->clear();
    cell->detailTextLabel()->clear();
    cell->setAccessoryType(TableViewCell::AccessoryType::None);
    cell->imageView()->clear();
    cell->setAccessoryView(nullptr);
    cell->setUserInteractionEnabled(true);
    const QString black = QStringLiteral("color: #000000;");
    // The style sheet is set only when it differs, so a cell reused many times is not restyled
    // each time.
    if (cell->textLabel()->styleSheet() != black) cell->textLabel()->setStyleSheet(black);
    cell->setEditing(false, false);
    // Laid out last so the emptied built-in parts take no room before the row is measured; the
    // checkable flag and the selection are left as they are.
    cell->layoutSubviews();
}

} // namespace ui
