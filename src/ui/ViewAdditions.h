#pragma once

#include "platform/Clock.h"
#include "platform/GenericError.h"

#include <QColor>
#include <QSize>
#include <QString>
#include <QWidget>
#include <optional>

namespace ui {

class TableViewCell;
class AlertController;

// View helpers: frame and centre, fades, shaking, alerts, and the reset of a reused cell.

// Frame and centre (in the parent's coordinates).
void setCenterX(QWidget* v, int x);
void setCenterDX(QWidget* v, int dx);
void setFrameX(QWidget* v, int x);
void setFrameY(QWidget* v, int y);
void setFrameX(QWidget* v, int x, int y);
void setFrameWidth(QWidget* v, int w);
void setFrameHeight(QWidget* v, int h);
void setFrameSize(QWidget* v, QSize size);
void setFrameDeltaX(QWidget* v, int dx);
void setFrameDeltaY(QWidget* v, int dy);
void setFrameDeltaW(QWidget* v, int dw);
void setFrameDeltaH(QWidget* v, int dh);
int fx(const QWidget* v);
int fy(const QWidget* v);
int fw(const QWidget* v);
int fh(const QWidget* v);
int cx(const QWidget* v);
int cy(const QWidget* v);
int getBoundsWidth(const QWidget* v);
void centerViewForScreenSize(QWidget* v, QSize size);
// Sends setZ to every child, recursively; nothing else happens at any level.
void setZ(QWidget* v, double z);
void printFrame(const QWidget* v);

// Shows the view when the target is above 0, fades to the target over the time, and hides the
// view when the target is 0.
void fadeToAlpha(QWidget* v, double alpha, double seconds);
// A small endless jiggle; stopShaking ends it and puts the view back.
void startShaking(QWidget* v);
void stopShaking(QWidget* v);

// "%i %@": the rounded count and its unit ("seconds ago" … "decades ago").
QString timeAgo(platform::TimePoint date);
QString getUUID();
// Trims, upper-cases, drops a leading "#" (and "0X" when more than five characters remain);
// exactly six hex digits give the colour, anything else grey.
QColor colorWithHexString(const QString& text);

// An alert with the title, the message (may be absent) and one cancel button "Ok", presented on
// the key window's topmost screen. Returns at once; the alert closes itself on the button.
std::shared_ptr<AlertController> alertWithTitle(const QString& title,
                                                const std::optional<QString>& message);
std::shared_ptr<AlertController> alertWithTitle(const QString& title,
                                                const platform::GenericError& error);
// The text an error shows to the user.
QString localizedDescription(const platform::GenericError& error);

// Clears a reused cell: empty title and detail, no accessory mark or view, no image, interaction
// on, black title text, not editing.
void resetCell(TableViewCell* cell);

} // namespace ui
