#include "ui/TableViewAccessible.h"

#include "ui/TableView.h"

#include <QAccessibleWidget>
#include <QLabel>

namespace ui {

// What the interfaces read of a table's rows.
struct TableViewAccessibility {
    static TableView* tableOf(const QWidget* inViewport) {
        QWidget* port = inViewport ? inViewport->parentWidget() : nullptr;
        auto* table = port ? qobject_cast<TableView*>(port->parentWidget()) : nullptr;
        return table && table->viewport() == port ? table : nullptr;
    }

    // The rows and headers in view, top to bottom.
    static QList<QWidget*> shown(const TableView& t) {
        QList<QWidget*> out;
        auto cell = t.visibleCells_.begin();
        auto header = t.visibleHeaders_.begin();
        while (cell != t.visibleCells_.end() || header != t.visibleHeaders_.end()) {
            const bool cellFirst = header == t.visibleHeaders_.end() ||
                                   (cell != t.visibleCells_.end() && cell->first < header->first);
            if (cellFirst)
                out << (cell++)->second;
            else
                out << (header++)->second;
        }
        return out;
    }

    static int rowCount(const TableView& t) {
        int n = 0;
        for (int rows : t.rowCounts_)
            n += rows;
        return n;
    }

    static std::optional<IndexPath> pathOf(const TableView& t, const TableViewCell* cell) {
        return t.indexPathForCell(cell);
    }

    // The row's place among all the rows of the list, from 0.
    static int position(const TableView& t, const IndexPath& ip) {
        int n = ip.row;
        for (int s = 0; s < ip.section && s < static_cast<int>(t.rowCounts_.size()); ++s)
            n += t.rowCounts_[s];
        return n;
    }

    static TableViewCell* cellAtPosition(const TableView& t, int position) {
        for (int s = 0; s < static_cast<int>(t.rowCounts_.size()); ++s) {
            if (position < t.rowCounts_[s]) return t.cellForRowAtIndexPath({s, position});
            position -= t.rowCounts_[s];
        }
        return nullptr;
    }

    static QString sectionTitle(const TableView& t, int section) {
        if (!t.dataSource_) return {};
        return t.dataSource_->titleForHeaderInSection(const_cast<TableView&>(t), section);
    }

    static bool isCurrent(const TableView& t, const TableViewCell* cell) {
        return t.current_ && t.cellForRowAtIndexPath(*t.current_) == cell;
    }

    // The title of the screen the table is on, shown in its top area.
    static QString screenTitle(const TableView& t) {
        QWidget* screen = t.parentWidget();
        while (screen && !screen->property("ecmScreenView").toBool())
            screen = screen->parentWidget();
        if (!screen) return {};
        for (const char* name : {"pageTitle", "titlePage", "titleLabel"})
            for (QLabel* label : screen->findChildren<QLabel*>(name))
                if (!t.isAncestorOf(label) && !label->text().isEmpty()) return label->text();
        return {};
    }
};

namespace {

QAccessibleInterface* interfaceOf(QObject* o) {
    return o ? QAccessible::queryAccessibleInterface(o) : nullptr;
}

class AccessibleList : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit AccessibleList(TableView* table) : QAccessibleWidget(table, QAccessible::List) {}

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && table()->accessibleName().isEmpty())
            return TableViewAccessibility::screenTitle(*table());
        return QAccessibleWidget::text(t);
    }

    int childCount() const override {
        return static_cast<int>(TableViewAccessibility::shown(*table()).size());
    }
    QAccessibleInterface* child(int index) const override {
        const auto shown = TableViewAccessibility::shown(*table());
        return index >= 0 && index < shown.size() ? interfaceOf(shown[index]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child) return -1;
        return static_cast<int>(TableViewAccessibility::shown(*table()).indexOf(
            qobject_cast<QWidget*>(child->object())));
    }
    QAccessibleInterface* focusChild() const override {
        if (!table()->hasFocus()) return nullptr;
        auto ip = table()->currentIndexPath();
        return ip ? interfaceOf(table()->cellForRowAtIndexPath(*ip)) : nullptr;
    }

    // One column of rows; only the rows in view have cells.
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override {
        if (column != 0) return nullptr;
        return interfaceOf(TableViewAccessibility::cellAtPosition(*table(), row));
    }
    int selectedCellCount() const override { return static_cast<int>(selectedCells().size()); }
    QList<QAccessibleInterface*> selectedCells() const override {
        QList<QAccessibleInterface*> out;
        if (auto ip = table()->currentIndexPath())
            if (auto* cell = interfaceOf(table()->cellForRowAtIndexPath(*ip))) out << cell;
        return out;
    }
    QString columnDescription(int) const override { return {}; }
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return static_cast<int>(selectedRows().size()); }
    int columnCount() const override { return 1; }
    int rowCount() const override { return TableViewAccessibility::rowCount(*table()); }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override {
        auto ip = table()->currentIndexPath();
        if (!ip) return {};
        return {TableViewAccessibility::position(*table(), *ip)};
    }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override { return selectedRows().contains(row); }
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent*) override {}

private:
    TableView* table() const { return static_cast<TableView*>(widget()); }
};

// A row: a list item named by its texts, checked or not when it can be ticked, without the
// accessory glyph; its description is its section.
class AccessibleCell : public QAccessibleWidget, public QAccessibleTableCellInterface {
public:
    explicit AccessibleCell(TableViewCell* cell) : QAccessibleWidget(cell, QAccessible::ListItem) {}

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TableCellInterface && tableView())
            return static_cast<QAccessibleTableCellInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QAccessibleInterface* parent() const override {
        if (TableView* t = tableView()) return interfaceOf(t);
        return QAccessibleWidget::parent();
    }
    int childCount() const override { return static_cast<int>(cell()->spokenParts().size()); }
    QAccessibleInterface* child(int index) const override {
        const auto parts = cell()->spokenParts();
        if (index < 0 || index >= parts.size()) return nullptr;
        return interfaceOf(parts[index]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child) return -1;
        return static_cast<int>(
            cell()->spokenParts().indexOf(qobject_cast<QWidget*>(child->object())));
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return cell()->spokenName();
        if (t == QAccessible::Description && cell()->accessibleDescription().isEmpty()) {
            TableView* tv = tableView();
            auto ip = tv ? TableViewAccessibility::pathOf(*tv, cell()) : std::nullopt;
            return ip ? TableViewAccessibility::sectionTitle(*tv, ip->section) : QString();
        }
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (cell()->isCheckable()) {
            s.checkable = true;
            s.checked = cell()->isChecked();
        }
        if (TableView* t = tableView()) {
            s.selectable = true;
            s.focusable = t->focusPolicy() != Qt::NoFocus;
            if (TableViewAccessibility::isCurrent(*t, cell())) {
                s.selected = true;
                s.focused = t->hasFocus();
            }
        }
        return s;
    }

    bool isSelected() const override {
        TableView* t = tableView();
        return t && TableViewAccessibility::isCurrent(*t, cell());
    }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return 0; }
    int rowIndex() const override {
        TableView* t = tableView();
        auto ip = t ? TableViewAccessibility::pathOf(*t, cell()) : std::nullopt;
        return ip ? TableViewAccessibility::position(*t, *ip) : -1;
    }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return interfaceOf(tableView()); }

private:
    TableViewCell* cell() const { return static_cast<TableViewCell*>(widget()); }
    TableView* tableView() const { return TableViewAccessibility::tableOf(cell()); }
};

// A section header inside the list: read as its text, a child of the list.
class AccessibleHeader : public QAccessibleWidget {
public:
    explicit AccessibleHeader(QLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<QLabel*>(widget())->text();
        return QAccessibleWidget::text(t);
    }
    QAccessibleInterface* parent() const override {
        if (TableView* t = TableViewAccessibility::tableOf(widget())) return interfaceOf(t);
        return QAccessibleWidget::parent();
    }
};

QAccessibleInterface* tableInterface(const QString& className, QObject* object) {
    if (auto* cell = qobject_cast<TableViewCell*>(object)) return new AccessibleCell(cell);
    if (auto* table = qobject_cast<TableView*>(object)) return new AccessibleList(table);
    if (className == QLatin1String("QLabel") &&
        object->objectName() == QLatin1String("tableSectionHeader"))
        return new AccessibleHeader(static_cast<QLabel*>(object));
    return nullptr;
}

} // namespace

void installTableViewAccessibility() {
    static const bool installed = (QAccessible::installFactory(&tableInterface), true);
    (void)installed;
}

} // namespace ui
