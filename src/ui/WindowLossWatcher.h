#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace ui {

// Tells when another program has destroyed a window's native window (an X client's
// XDestroyWindow, a session tool closing it by force): Qt goes on as if the window were still
// shown, and the app would run on with nothing on screen. Windows that Qt itself destroys or
// recreates are not reported. Only the X11 platform can lose a window this way.
class WindowLossWatcher : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit WindowLossWatcher(QWidget* window, QObject* parent = nullptr);
    ~WindowLossWatcher() override;

    bool isLost() const { return lost_; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    // Once, on the main thread, after the native window has gone.
    void lost();

private:
    QPointer<QWidget> window_;
    bool lost_ = false;
};

} // namespace ui
