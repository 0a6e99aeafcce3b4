#include "ui/TabButton.h"

#include "ui/Unheard.h"

#include <QAccessible>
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
}

void TabButton::setChecked(bool checked) {
    if (checked == isChecked()) return;
    {
        // Qt tells a button's check as a check box's state, which a page tab does not have: a
        // screen reader would say "not checked" for the tab just chosen.
        Unheard unheard;
        QPushButton::setChecked(checked);
    }
    QAccessibleEvent event(this,
                           checked ? QAccessible::SelectionAdd : QAccessible::SelectionRemove);
    QAccessible::updateAccessibility(&event);
}

void TabButton::nextCheckState() {
    if (isCheckable()) setChecked(!isChecked());
}

} // namespace ui
