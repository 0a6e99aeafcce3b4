#pragma once
// What a user sends, sent the way the desktop sends it: mouse clicks through the window at a
// widget's position (so whatever lies on top there gets them, with Qt's focus handling and the
// application's event filters on the way), and keys to whatever holds the keyboard focus.
#include <QApplication>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace real_input {

// Makes the widget's window the active one, as the window a user works in; false when the
// desktop would not activate it.
inline bool activate(QWidget* anyWidgetInIt) {
    QWidget* window = anyWidgetInIt->window();
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window, 10000);
}

// What a click at that point of the window would reach: the widget itself or one of its
// children; otherwise the widget that covers it there.
inline QWidget* coveringWidget(QWidget* w, QPoint inWindow) {
    QWidget* window = w->window();
    QWidget* under = window->childAt(inWindow);
    if (!under) under = window;
    return under == w || w->isAncestorOf(under) ? nullptr : under;
}

// A left click at a point of the widget (its centre unless given), in the widget's coordinates,
// sent to its window at that place: whatever lies on top there gets it.
inline void click(QWidget* w, QPoint at = {}) {
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->isVisible()) << w->objectName().toStdString() << " is not on screen";
    QWidget* window = w->window();
    const QPoint inWindow = w->mapTo(window, at.isNull() ? w->rect().center() : at);
    if (QWidget* cover = coveringWidget(w, inWindow)) {
        FAIL() << "the user cannot click " << w->metaObject()->className() << " \""
               << w->objectName().toStdString() << "\": " << cover->metaObject()->className()
               << " \"" << cover->objectName().toStdString() << "\" covers it";
    }
    ASSERT_TRUE(window->windowHandle()) << "the window is not shown";
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, inWindow);
    QCoreApplication::processEvents();
}

// The widget that now receives keys.
inline QWidget* focused() {
    return QApplication::focusWidget();
}

// Types the text into the widget that holds the keyboard focus.
inline void type(const QString& text) {
    ASSERT_TRUE(focused()) << "nothing holds the keyboard focus";
    QTest::keyClicks(focused(), text);
    QCoreApplication::processEvents();
}

// Presses and releases a key on the widget that holds the keyboard focus.
inline void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    ASSERT_TRUE(focused()) << "nothing holds the keyboard focus";
    QTest::keyClick(focused(), key, modifiers);
    QCoreApplication::processEvents();
}

} // namespace real_input
