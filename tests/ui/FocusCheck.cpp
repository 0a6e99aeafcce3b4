#include "FocusCheck.h"

#include "ui/TableView.h"
#include "ui/TableViewCell.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <cmath>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace ui_test {

namespace {

// Far more stops than any screen has: a walk that never comes round is cut here.
constexpr int kMostStops = 120;
constexpr double kLeastContrast = 3.0;

double luminance(QRgb c) {
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

QString focusedControl(QWidget* w) {
    QString name = w->objectName();
    if (name.isEmpty()) name = QString::fromLatin1(w->metaObject()->className());
    QString text = w->property("text").toString();
    text.replace('\n', ' ');
    if (!text.isEmpty()) name += " \"" + text.left(30) + "\"";
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (p->property("ecmScreenView").toBool() && !p->objectName().isEmpty())
            return p->objectName() + "/" + name;
    return name;
}

QString nameHeard(QWidget* w) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    return a ? a->text(QAccessible::Name).trimmed() : QString();
}

// The part of the widget a user can see, in the window's coordinates.
QRect shownArea(QWidget* w, QWidget* window) {
    const QRect r = w->visibleRegion().boundingRect();
    return r.translated(w->mapTo(window, QPoint())) & window->rect();
}

// Drawn as it is now: a focus change restyles and moves the ring at once.
QImage shotOf(QWidget* window, QRect area) {
    return window->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
}

// Tab would be typed into a text field that keeps it.
bool typesTab(QWidget* w) {
    if (auto* p = qobject_cast<QPlainTextEdit*>(w))
        return !p->isReadOnly() && !p->tabChangesFocus();
    if (auto* t = qobject_cast<QTextEdit*>(w)) return !t->isReadOnly() && !t->tabChangesFocus();
    return false;
}

// How the focused widget looks against how it looked without the focus: the pixels that changed,
// those that changed by at least 3:1, and the most; the focus is given back for `giveBack`.
struct Change {
    int changed = 0;
    int strong = 0;
    double best = 1.0;
};
Change focusChange(QWidget* w, QRect area, QWidget* window, Qt::FocusReason giveBack) {
    const QImage focused = shotOf(window, area);
    w->clearFocus();
    const QImage plain = shotOf(window, area);
    w->setFocus(giveBack);
    Change c;
    for (int y = 0; y < focused.height() && y < plain.height(); ++y)
        for (int x = 0; x < focused.width() && x < plain.width(); ++x) {
            const QRgb a = focused.pixel(x, y);
            const QRgb b = plain.pixel(x, y);
            if (a == b) continue;
            ++c.changed;
            const double ratio = contrastRatio(a, b);
            c.best = std::max(c.best, ratio);
            if (ratio >= kLeastContrast) ++c.strong;
        }
    return c;
}

// A ring: the pixels that changed by at least 3:1 add up to a line of one pixel all round.
int ringPixels(QRect area) {
    return 2 * (area.width() + area.height());
}

void checkRing(QWidget* w, QWidget* window, QStringList& faults) {
    const QRect area = shownArea(w, window);
    if (area.isEmpty()) {
        faults << focusedControl(w) + " takes Tab but cannot be seen";
        return;
    }
    const Change c = focusChange(w, area, window, Qt::TabFocusReason);
    const int needed = ringPixels(area);
    if (c.changed == 0)
        faults << focusedControl(w) + " looks the same with and without the focus";
    else if (c.strong < needed)
        faults << QStringLiteral("%1 shows the focus by %2 changed pixels (%3 of them by 3:1, "
                                 "%4 needed; best %5:1)")
                      .arg(focusedControl(w))
                      .arg(c.changed)
                      .arg(c.strong)
                      .arg(needed)
                      .arg(c.best, 0, 'f', 2);
}

// The row the keys act on in a focused list is marked, and the mark stands out by 3:1 against
// how the row looks unmarked (its neighbours): a line of one pixel all round the row.
void checkMarkedRow(QWidget* w, QStringList& faults) {
    auto* table = qobject_cast<ui::TableView*>(w);
    if (!table || !table->currentIndexPath()) return;
    ui::TableViewCell* cell = table->cellForRowAtIndexPath(*table->currentIndexPath());
    if (!cell || !cell->isVisible()) return;
    if (!cell->isMarked()) {
        faults << focusedControl(w) + " does not mark the row Return opens";
        return;
    }
    // The row alone: the list's ring round it is no part of the mark.
    auto shot = [cell] { return cell->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    const QImage marked = shot();
    cell->setMarked(false);
    const QImage plain = shot();
    cell->setMarked(true);
    int strong = 0;
    for (int y = 0; y < marked.height() && y < plain.height(); ++y)
        for (int x = 0; x < marked.width() && x < plain.width(); ++x)
            if (contrastRatio(marked.pixel(x, y), plain.pixel(x, y)) >= kLeastContrast) ++strong;
    const int needed = 2 * (cell->width() + cell->height());
    if (strong < needed)
        faults << QStringLiteral("%1 marks its row by %2 pixels of 3:1, %3 needed")
                      .arg(focusedControl(w))
                      .arg(strong)
                      .arg(needed);
}

} // namespace

double contrastRatio(QRgb a, QRgb b) {
    double la = luminance(a);
    double lb = luminance(b);
    if (la < lb) std::swap(la, lb);
    return (la + 0.05) / (lb + 0.05);
}

QStringList ringFaults(QWidget* focused) {
    QStringList faults;
    if (!focused || !focused->hasFocus())
        return {focused ? focusedControl(focused) + " has no focus" : "no widget"};
    checkRing(focused, focused->window(), faults);
    checkMarkedRow(focused, faults);
    return faults;
}

bool showsRing(QWidget* focused) {
    if (!focused || !focused->hasFocus()) return false;
    QWidget* window = focused->window();
    const QRect area = shownArea(focused, window);
    if (area.isEmpty()) return false;
    return focusChange(focused, area, window, Qt::OtherFocusReason).strong >= ringPixels(area);
}

QStringList focusFaults(QWidget* window) {
    QStringList faults;
    if (!window || !window->isVisible()) return faults;
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window, 10000)) {
        faults << "the window cannot be made active";
        return faults;
    }
    const QPointer<QWidget> start = QApplication::focusWidget();
    std::vector<std::pair<QPointer<QScrollBar>, int>> scrolled;
    for (QScrollBar* bar : window->findChildren<QScrollBar*>())
        scrolled.emplace_back(bar, bar->value());

    std::vector<QWidget*> reached;
    for (int stop = 0; stop < kMostStops; ++stop) {
        QWidget* before = QApplication::focusWidget();
        if (before && typesTab(before)) break;
        QTest::keyClick(before ? before : window, Qt::Key_Tab);
        QCoreApplication::processEvents();
        QWidget* now = QApplication::focusWidget();
        if (!now || now == before ||
            std::find(reached.begin(), reached.end(), now) != reached.end())
            break;
        reached.push_back(now);
        if (nameHeard(now).isEmpty()) faults << focusedControl(now) + " takes Tab but has no name";
        checkRing(now, window, faults);
        checkMarkedRow(now, faults);
    }

    if (start)
        start->setFocus(Qt::OtherFocusReason);
    else if (QWidget* f = QApplication::focusWidget())
        f->clearFocus();
    for (const auto& [bar, value] : scrolled)
        if (bar) bar->setValue(value);
    QCoreApplication::processEvents();
    faults.removeDuplicates();
    return faults;
}

void checkFocus(QWidget* window, const QString& point) {
    if (!window || !window->isWindow() || !window->isVisible()) return;
    for (const QString& f : focusFaults(window))
        ADD_FAILURE() << point.toStdString() << " at " << window->width() << "×" << window->height()
                      << ": " << f.toStdString();
    const QSize size = window->size();
    if (size == QSize(320, 568)) return;
    window->resize(320, 568);
    QCoreApplication::processEvents();
    for (const QString& f : focusFaults(window))
        ADD_FAILURE() << point.toStdString() << " at 320×568: " << f.toStdString();
    window->resize(size);
    QCoreApplication::processEvents();
}

} // namespace ui_test
