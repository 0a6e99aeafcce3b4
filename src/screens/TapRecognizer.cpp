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

bool TapRecognizer::landsInTextInput(QWidget* w) const {
    // Editable text widgets take input methods; a read-only one does not, so a tap on it ends
    // editing like a tap on a label. The press may land on a part of the field (its viewport,
    // its clear button).
    for (; w && w != view_; w = w->parentWidget())
        if (w->testAttribute(Qt::WA_InputMethodEnabled) && w->isEnabled()) return true;
    return false;
}

bool TapRecognizer::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && view_ && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        // Qt has already given the pressed field the focus: a tap there starts editing instead
        // of ending it.
        if ((w == view_ || view_->isAncestorOf(w)) && !landsInTextInput(w)) tap();
    }
    return false;
}
