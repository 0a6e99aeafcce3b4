/*
 * Registers a Qt accessibility factory that gives role-only interfaces to two widget classes,
 * matched by class name. ui::AlertBackdrop is answered as a dialog when its "sheet" property is
 * true and as an alert message otherwise. ui::ProgressOverlay is answered as a progress bar that
 * always reports busy, and every other object gets nullptr, leaving it to other factories.
 */
#include "ui/AccessibleRoles.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace ui {

namespace {

class BusyIndicatorAccessible : public QAccessibleWidget {
public:
    explicit BusyIndicatorAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::ProgressBar) {}
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.busy = true;
        return s;
    }
};

QAccessibleInterface* roleFactory(const QString& className, QObject* object) {
    auto* w = qobject_cast<QWidget*>(object);
    if (!w) return nullptr;
    if (className == QLatin1String("ui::AlertBackdrop"))
        return new QAccessibleWidget(w, w->property("sheet").toBool() ? QAccessible::Dialog
                                                                      : QAccessible::AlertMessage);
    if (className == QLatin1String("ui::ProgressOverlay")) return new BusyIndicatorAccessible(w);
    return nullptr;
}

} // namespace

void installAccessibleRoles() {
    // The static's initializer runs once, so the factory is installed once however many times this
    // is called.
    static const bool installed = [] {
        QAccessible::installFactory(roleFactory);
        return true;
    }();
    (void)installed;
}

} // namespace ui
