#include "ui/TabRow.h"

#include <QAccessibleWidget>

namespace ui {

namespace {
QAccessibleInterface* rowInterface(const QString&, QObject* object) {
    if (auto* row = qobject_cast<TabRow*>(object))
        return new QAccessibleWidget(row, QAccessible::PageTabList);
    return nullptr;
}
} // namespace

TabRow::TabRow(QWidget* parent) : QWidget(parent) {
    // Before any interface of the row is asked for.
    static const bool accessible = (QAccessible::installFactory(&rowInterface), true);
    (void)accessible;
}

} // namespace ui
