#include "screens/TapRecognizer.h"

#include <QApplication>
#include <QEvent>

TapRecognizer::TapRecognizer(QWidget* view, std::function<void()> action)
    : QObject(view), view_(view), action_(std::move(action)) {
    // Presses go to the widget under the pointer, not to the view: watch them application-wide
    // and keep those inside the view.
    if (auto* app = QCoreApplication::instance()) app->installEventFilter(this);
}

TapRecognizer::~TapRecognizer() {
    if (auto* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

void TapRecognizer::tap() {
    if (action_) action_();
}

bool TapRecognizer::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && view_ && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        if (w == view_ || view_->isAncestorOf(w)) tap();
    }
    return false;
}
