/*
 * An application-wide event filter makes Return and keypad Enter click the push or tool button
 * that holds the focus. The key is claimed only for an enabled, visible, focused button, so every
 * other widget still gets it.
 */
#include "ui/ButtonKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>

namespace ui {

namespace {

class ReturnPresses : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::KeyPress) return false;
        auto* k = static_cast<QKeyEvent*>(e);
        if ((k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter) ||
            (k->modifiers() & ~Qt::KeypadModifier))
            return false;
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (!button || (!qobject_cast<QPushButton*>(button) && !qobject_cast<QToolButton*>(button)))
            return false;
        if (button != QApplication::focusWidget() || !button->isEnabled() || !button->isVisible())
            return false;
        // A held key presses once.
        if (!k->isAutoRepeat()) button->click();
        return true;
    }
};

} // namespace

void ButtonKeys::install() {
    static const bool installed = [] {
        // Parented to the application, so it lives as long as the app; the static initialiser runs
        // only once.
        qApp->installEventFilter(new ReturnPresses(qApp));
        return true;
    }();
    (void)installed;
}

} // namespace ui
