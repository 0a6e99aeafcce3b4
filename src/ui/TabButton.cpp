#include "ui/TabButton.h"

#include <QAccessibleWidget>

namespace ui {

namespace {

class AccessibleTab : public QAccessibleWidget {
public:
    explicit AccessibleTab(TabButton* tab) : QAccessibleWidget(tab, QAccessible::PageTab) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            QString name = button()->text();
            name.remove(QLatin1Char('&'));
            return name;
        }
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = button()->isChecked();
        return s;
    }
    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == pressAction())
            button()->click();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    TabButton* button() const { return static_cast<TabButton*>(widget()); }
};

QAccessibleInterface* tabInterface(const QString&, QObject* object) {
    if (auto* tab = qobject_cast<TabButton*>(object)) return new AccessibleTab(tab);
    return nullptr;
}

} // namespace

TabButton::TabButton(QWidget* parent) : QPushButton(parent) {
    // Before any interface of a tab is asked for.
    static const bool accessible = (QAccessible::installFactory(&tabInterface), true);
    (void)accessible;
    setCheckable(true);
    connect(this, &QAbstractButton::toggled, this, [this] {
        QAccessible::State changed;
        changed.selected = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    });
}

} // namespace ui
