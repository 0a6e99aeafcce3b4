/*
 * Runs posted tasks and timers on the thread that owns a private QObject context, reaching that
 * thread from others by queued invocations on the context. Each timer's state sits in a shared
 * TimerState held by the handle and by the timer's lambdas. The QTimer is made, stopped and
 * deleted only on the context's thread, while the atomic active flag may be cleared from any
 * thread. A timer started from another thread is made later by a queued call, so a cancel before
 * then leaves the flag false and no QTimer is ever made.
 */
#include "ui/QtMainLoop.h"

#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <atomic>

namespace ui {

namespace {

struct TimerState {
    std::atomic<bool> active{true};
    bool repeating = false;
    platform::Task task;
    QPointer<QTimer> timer; // touched on the loop's thread only
};

// Clearing the pointer makes a second call do nothing, so a cancel and a timeout may both reach
// here.
void stopOnLoopThread(TimerState& s) {
    if (s.timer) {
        s.timer->stop();
        s.timer->deleteLater();
        s.timer = nullptr;
    }
}

class QtTimerHandle final : public platform::Timer {
public:
    QtTimerHandle(std::shared_ptr<TimerState> s, QObject* context)
        : state_(std::move(s)), context_(context) {}
    void cancel() override {
        state_->active = false;
        auto s = state_;
        // On the loop's thread the timer stops at once; elsewhere the stop is queued, and the
        // copied pointer keeps the state alive until it runs even if the handle is gone. With the
        // context gone the QPointer is null and nothing is queued.
        if (context_ && QThread::currentThread() == context_->thread()) {
            stopOnLoopThread(*s);
        } else if (context_) {
            QMetaObject::invokeMethod(
                context_.data(), [s] { stopOnLoopThread(*s); }, Qt::QueuedConnection);
        }
    }
    bool isActive() const override { return state_->active; }

private:
    std::shared_ptr<TimerState> state_;
    QPointer<QObject> context_;
};

} // namespace

QtMainLoop::QtMainLoop() : context_(std::make_unique<QObject>()) {}

QtMainLoop::~QtMainLoop() = default;

void QtMainLoop::post(platform::Task task) {
    // A task posted to a loop already gone is dropped with its context.
    QMetaObject::invokeMethod(
        context_.get(), [t = std::move(task)] { t(); }, Qt::QueuedConnection);
}

bool QtMainLoop::isCurrent() const {
    return QThread::currentThread() == context_->thread();
}

platform::TimerHandle QtMainLoop::after(platform::Milliseconds delay, platform::Task task) {
    return start(delay, false, std::move(task));
}

platform::TimerHandle QtMainLoop::every(platform::Milliseconds interval, platform::Task task) {
    return start(interval, true, std::move(task));
}

platform::TimerHandle QtMainLoop::start(platform::Milliseconds interval, bool repeating,
                                        platform::Task task) {
    auto state = std::make_shared<TimerState>();
    state->repeating = repeating;
    state->task = std::move(task);
    QObject* context = context_.get();
    auto create = [state, context, interval] {
        if (!state->active) return;
        auto* timer = new QTimer(context);
        timer->setTimerType(Qt::PreciseTimer);
        timer->setSingleShot(!state->repeating);
        // A negative delay becomes 0 before the cast to int.
        timer->setInterval(static_cast<int>(std::max<long long>(interval.count(), 0)));
        // With the timer as the connection's context, this lambda goes when the timer is deleted.
        QObject::connect(timer, &QTimer::timeout, timer, [state] {
            if (!state->active) {
                stopOnLoopThread(*state);
                return;
            }
            if (!state->repeating) {
                // A one-shot is marked inactive before its task runs, so isActive() is already
                // false inside the task.
                state->active = false;
                stopOnLoopThread(*state);
            }
            // Copy: the task may cancel its own timer or drop the last handle.
            auto task = state->task;
            task();
        });
        state->timer = timer;
        timer->start();
    };
    // Off the loop's thread the handle is returned before its QTimer exists.
    if (isCurrent())
        create();
    else
        QMetaObject::invokeMethod(context, create, Qt::QueuedConnection);
    return std::make_shared<QtTimerHandle>(state, context);
}

} // namespace ui
