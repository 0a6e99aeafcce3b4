#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <memory>

namespace viewers {

// Holds an object until the Qt event loop is idle again: a screen that closes from inside a
// signal of one of its own widgets must not be destroyed before that signal returns.
template <class T> void keepAliveUntilIdle(std::shared_ptr<T> object) {
    if (!object || !QCoreApplication::instance()) return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [object = std::move(object)] {}, Qt::QueuedConnection);
}

} // namespace viewers
