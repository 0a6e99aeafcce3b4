/*
 * Presents a sectioned table view to Qt accessibility as a one-column list whose children are all
 * rows by their flat place, followed by the section headers in view and the empty-list line.
 * TableViewAccessibility reads the table's private state (row starts, current path, reload count)
 * on behalf of the interface classes. A row in view answers through AccessibleCell on its cell
 * widget. A row out of view gets an AccessibleRowAt that AccessibleList makes on demand, caches by
 * place and deletes once the table's reload count moves on. The tableInterface factory picks the
 * class for each object, and installTableViewAccessibility registers it.
 */
#include "ui/TableViewAccessible.h"

#include "ui/TableView.h"
#include "ui/ViewController.h"

#include <QAccessibleWidget>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <algorithm>
#include <optional>
#include <unordered_map>

namespace ui {

// What the interfaces read of a table's rows.
struct TableViewAccessibility {
    // Cells and labels sit in the table's viewport, so the table is two parents up. Checking that
    // the middle widget really is the viewport rejects widgets nested elsewhere inside the table.
    static TableView* tableOf(const QWidget* inViewport) {
        QWidget* port = inViewport ? inViewport->parentWidget() : nullptr;
        auto* table = port ? qobject_cast<TableView*>(port->parentWidget()) : nullptr;
        return table && table->viewport() == port ? table : nullptr;
    }

    // What follows the rows among the list's children: the section headers in view, top to
    // bottom, then the empty-list line while it shows.
    static QList<QWidget*> afterRows(const TableView& t) {
        QList<QWidget*> out;
        for (const auto& [item, header] : t.visibleHeaders_)
            if (!header->isHidden()) out << header;
        if (t.emptyLabel_ && !t.emptyLabel_->isHidden()) out << t.emptyLabel_;
        return out;
    }

    // rowStart_ is read here as one start per section plus a final total. For sections of 3, 0 and
    // 2 rows it holds {0, 3, 3, 5}, and the last entry is the row count.
    static int rowCount(const TableView& t) { return t.rowStart_.empty() ? 0 : t.rowStart_.back(); }
    static int reloads(const TableView& t) { return t.reloads_; }

    static std::optional<IndexPath> pathOf(const TableView& t, const TableViewCell* cell) {
        return t.indexPathForCell(cell);
    }

    // The row's place among all the rows of the list, from 0.
    static int position(const TableView& t, const IndexPath& ip) {
        // The section must have both its own start and the next entry, so the sentinel total never
        // counts as a section. The row itself is not bounds-checked here.
        if (ip.section < 0 || ip.section + 1 >= static_cast<int>(t.rowStart_.size())) return -1;
        return t.rowStart_[ip.section] + ip.row;
    }

    static std::optional<IndexPath> pathAt(const TableView& t, int position) {
        if (position < 0 || position >= rowCount(t)) return std::nullopt;
        // The last section starting at or before the place (empty sections start there too).
        auto after = std::upper_bound(t.rowStart_.begin(), t.rowStart_.end(), position);
        // With {0, 3, 3, 5} and place 3, upper_bound stops at 5 (index 3), giving section 2 and
        // row 0. The empty section 1, which also starts at 3, is stepped over.
        const int section = static_cast<int>(after - t.rowStart_.begin()) - 1;
        return IndexPath{section, position - t.rowStart_[section]};
    }

    static TableViewCell* cellAtPosition(const TableView& t, int position) {
        auto ip = pathAt(t, position);
        return ip ? t.cellForRowAtIndexPath(*ip) : nullptr;
    }

    // A place outside the rows yields a default-constructed reading rather than asking the table.
    static TableView::RowReading readingAt(TableView& t, int position) {
        auto ip = pathAt(t, position);
        return ip ? t.readRow(*ip) : TableView::RowReading{};
    }

    // Where the row is, on the screen, as if the list were scrolled through to it.
    static QRect screenRect(const TableView& t, int position) {
        auto ip = pathAt(t, position);
        auto place = ip ? t.rectForRow(*ip) : std::nullopt;
        if (!place) return {};
        // rectForRow gives a top and a height in content coordinates. A row at 1200 with the
        // scroll bar at 400 lands 800 pixels down the viewport before being mapped to screen
        // coordinates, and it spans the viewport's full width.
        const QPoint topLeft =
            t.viewport()->mapToGlobal(QPoint(0, place->first - t.verticalScrollBar()->value()));
        return QRect(topLeft, QSize(t.viewport()->width(), place->second));
    }

    static bool isCurrentAt(const TableView& t, int position) {
        // The current path is turned into a place, so this works for rows that have no cell.
        return t.current_ && TableViewAccessibility::position(t, *t.current_) == position;
    }

    static QString sectionTitle(const TableView& t, int section) {
        if (!t.dataSource_) return {};
        // The data source takes a mutable table, so constness is cast away for the lookup.
        return t.dataSource_->titleForHeaderInSection(const_cast<TableView&>(t), section);
    }

    static bool isCurrent(const TableView& t, const TableViewCell* cell) {
        // True only while the current row has a cell, because a row out of view has none to
        // compare.
        return t.current_ && t.cellForRowAtIndexPath(*t.current_) == cell;
    }
};

namespace {

QAccessibleInterface* interfaceOf(QObject* o) {
    // A null object gets a null interface instead of a query.
    return o ? QAccessible::queryAccessibleInterface(o) : nullptr;
}

// A row out of view, which has no cell: made when a screen reader asks for it, valid until the
// list reads its rows again.
class AccessibleRowAt : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    // The reload count is captured here, so the interface knows which reading of the rows it
    // belongs to.
    AccessibleRowAt(TableView* table, int position)
        : table_(table), position_(position), reloads_(TableViewAccessibility::reloads(*table)) {}

    int position() const { return position_; }
    const TableView* tableView() const { return table_; }

    // Invalid once the table is destroyed (the QPointer goes null), once the rows are read again,
    // or once the place falls past the last row.
    bool isValid() const override {
        return table_ && reloads_ == TableViewAccessibility::reloads(*table_) &&
               position_ < TableViewAccessibility::rowCount(*table_);
    }
    // No QObject backs this interface, so the list recognises it in indexOfChild by its type
    // instead.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        QAccessibleInterface* list = table();
        return list ? list->window() : nullptr;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return table(); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        if (!isValid()) return {};
        if (t == QAccessible::Name) return reading().name;
        if (t == QAccessible::Description) {
            // The description is the title of the section that contains the row. It is empty when
            // the table has no data source.
            auto ip = TableViewAccessibility::pathAt(*table_, position_);
            return ip ? TableViewAccessibility::sectionTitle(*table_, ip->section) : QString();
        }
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        return isValid() ? TableViewAccessibility::screenRect(*table_, position_) : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        // Always offscreen, since a row is made this way only when it has no cell in view.
        s.offscreen = true;
        s.selectable = true;
        // A row that can be ticked is said checked or not checked wherever it is.
        if (reading().checkable) {
            s.checkable = true;
            s.checked = reading().checked;
        }
        // Focusable follows the table, since the table takes focus on behalf of its rows.
        s.focusable = table_->focusPolicy() != Qt::NoFocus;
        s.selected = isSelected();
        return s;
    }
    // Only the table-cell interface is offered. Everything else is refused, because there is no
    // widget to fall back on.
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface*>(this);
        return nullptr;
    }

    bool isSelected() const override {
        return isValid() && TableViewAccessibility::isCurrentAt(*table_, position_);
    }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return 0; }
    // The row index is the flat place, matching what the list's cellAt and child take.
    int rowIndex() const override { return position_; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return interfaceOf(table_.data()); }

private:
    // Read once: a row out of view changes only with a reload, which ends this interface.
    const TableView::RowReading& reading() const {
        // The reading is fetched on first use and then reused by text and state, even across
        // several calls in one state query.
        if (!reading_) reading_ = TableViewAccessibility::readingAt(*table_, position_);
        return *reading_;
    }

    QPointer<TableView> table_;
    int position_;
    int reloads_;
    mutable std::optional<TableView::RowReading> reading_;
};

// The list: every row is a child at its place among all the rows, as an item view's are; the
// section headers in view and the empty-list line follow them.
class AccessibleList : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit AccessibleList(TableView* table) : QAccessibleWidget(table, QAccessible::List) {}
    // Row interfaces this list registered are deleted along with it, so none outlive the table.
    ~AccessibleList() override { forgetRows(); }

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QString text(QAccessible::Text t) const override {
        // An unnamed table is named after its screen's spoken title.
        if (t == QAccessible::Name && table()->accessibleName().isEmpty())
            return ViewController::spokenTitleOf(table());
        return QAccessibleWidget::text(t);
    }

    int childCount() const override {
        // Stale row interfaces are dropped before anything is counted or handed out.
        forgetOldRows();
        return rowCount() + static_cast<int>(TableViewAccessibility::afterRows(*table()).size());
    }
    QAccessibleInterface* child(int index) const override {
        forgetOldRows();
        const int rows = rowCount();
        if (index < 0) return nullptr;
        if (index < rows) return row(index);
        const auto after = TableViewAccessibility::afterRows(*table());
        // Indices past the rows go to the headers and empty line, in the order afterRows gives.
        // For 5 rows and one header, index 5 is that header and index 6 is out of range.
        return index - rows < after.size() ? interfaceOf(after[index - rows]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child) return -1;
        // A row made for another table, or one left over from an earlier reload, is not a child
        // here.
        if (auto* at = dynamic_cast<const AccessibleRowAt*>(child))
            return at->tableView() == table() && at->isValid() ? at->position() : -1;
        QObject* o = child->object();
        if (auto* cell = qobject_cast<TableViewCell*>(o)) {
            auto ip = TableViewAccessibility::pathOf(*table(), cell);
            return ip ? TableViewAccessibility::position(*table(), *ip) : -1;
        }
        // Anything else is looked up among the headers and empty line, then shifted past the rows.
        const int after = static_cast<int>(TableViewAccessibility::afterRows(*table()).indexOf(o));
        return after < 0 ? -1 : rowCount() + after;
    }
    QAccessibleInterface* focusChild() const override {
        // Only a current row that has a cell can be the focus child. An out-of-view current row
        // gives null.
        if (!table()->hasFocus()) return nullptr;
        auto ip = table()->currentIndexPath();
        return ip ? interfaceOf(table()->cellForRowAtIndexPath(*ip)) : nullptr;
    }

    // One column of rows.
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override {
        // There is a single column, so any column but 0 is refused.
        if (column != 0 || row < 0 || row >= rowCount()) return nullptr;
        return this->row(row);
    }
    int selectedCellCount() const override { return static_cast<int>(selectedCells().size()); }
    QList<QAccessibleInterface*> selectedCells() const override {
        QList<QAccessibleInterface*> out;
        for (int row : selectedRows())
            if (auto* cell = this->row(row)) out << cell;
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
        // The current row is the only selection, so there is at most one selected row.
        auto ip = table()->currentIndexPath();
        if (!ip) return {};
        return {TableViewAccessibility::position(*table(), *ip)};
    }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override { return selectedRows().contains(row); }
    // Selection cannot be changed through accessibility; every request reports failure.
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent*) override {}

private:
    TableView* table() const { return static_cast<TableView*>(widget()); }

    // The row at the place: its cell's interface while in view, else one made for the place
    // and kept until the rows are read again.
    QAccessibleInterface* row(int position) const {
        // Clearing first stops an id cached before a reload from being handed out again.
        forgetOldRows();
        if (TableViewCell* cell = TableViewAccessibility::cellAtPosition(*table(), position))
            return interfaceOf(cell);
        // A place not seen before gets a zero id from the map, which is never looked up.
        auto& id = rows_[position];
        // The registry may already have deleted the interface, in which case a new one is made for
        // the place.
        if (QAccessibleInterface* made = id ? QAccessible::accessibleInterface(id) : nullptr)
            return made;
        auto* made = new AccessibleRowAt(table(), position);
        // After registration the interface belongs to the accessibility registry, and only its id
        // is kept.
        id = QAccessible::registerAccessibleInterface(made);
        return made;
    }
    // What was made for rows read before the last reload goes.
    void forgetOldRows() const {
        // Nothing is dropped while the reload count is the one the cache was filled under.
        if (madeFor_ == TableViewAccessibility::reloads(*table())) return;
        forgetRows();
        madeFor_ = TableViewAccessibility::reloads(*table());
    }
    void forgetRows() const {
        for (const auto& [position, id] : rows_)
            if (QAccessible::accessibleInterface(id)) QAccessible::deleteAccessibleInterface(id);
        rows_.clear();
    }

    // Maps a flat place to the id of the interface made for it. It holds only rows that were out
    // of view when asked for.
    mutable std::unordered_map<int, QAccessible::Id> rows_;
    // Starts at -1, so the first call always clears the cache and records the current reload
    // count.
    mutable int madeFor_ = -1;
};

// A row: a list item named by its texts, checked or not when it can be ticked, without the
// accessory glyph; its description is its section.
class AccessibleCell : public QAccessibleWidget, public QAccessibleTableCellInterface {
public:
    explicit AccessibleCell(TableViewCell* cell) : QAccessibleWidget(cell, QAccessible::ListItem) {}

    void* interface_cast(QAccessible::InterfaceType t) override {
        // A cell outside a table is not offered as a table cell.
        if (t == QAccessible::TableCellInterface && tableView())
            return static_cast<QAccessibleTableCellInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QAccessibleInterface* parent() const override {
        // The table becomes the parent, skipping the viewport, so a cell and the list's child
        // lookup agree.
        if (TableView* t = tableView()) return interfaceOf(t);
        return QAccessibleWidget::parent();
    }
    // The children are the cell's spoken parts, so the accessory glyph and the row mark never
    // appear.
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
        // An explicit accessible description wins. Otherwise the section title is used, and it is
        // empty when the cell is not at any path.
        if (t == QAccessible::Description && cell()->accessibleDescription().isEmpty()) {
            TableView* tv = tableView();
            auto ip = tv ? TableViewAccessibility::pathOf(*tv, cell()) : std::nullopt;
            return ip ? TableViewAccessibility::sectionTitle(*tv, ip->section) : QString();
        }
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        // The widget's own state is kept, and check, selection and focus are layered on top.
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
                // Focused only while the table itself has focus, since the current row is the
                // focus child only then.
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
        // The flat place is found through the cell's path, and it is -1 when the cell is not at
        // any path.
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

// A section header inside the list, or the line it shows when empty: read as its text, a child
// of the list. The line is a notification, which screen readers say as it appears.
class AccessibleHeader : public QAccessibleWidget {
public:
    AccessibleHeader(QLabel* label, QAccessible::Role role) : QAccessibleWidget(label, role) {}
    QString text(QAccessible::Text t) const override {
        // An unnamed label is read as its own text.
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<QLabel*>(widget())->text();
        return QAccessibleWidget::text(t);
    }
    QAccessibleInterface* parent() const override {
        // Inside a table the label reports the list as its parent, so it counts among the list's
        // children.
        if (TableView* t = TableViewAccessibility::tableOf(widget())) return interfaceOf(t);
        return QAccessibleWidget::parent();
    }
};

QAccessibleInterface* tableInterface(const QString& className, QObject* object) {
    // Cells and tables are matched first by type, whatever class name the factory was given.
    if (auto* cell = qobject_cast<TableViewCell*>(object)) return new AccessibleCell(cell);
    if (auto* table = qobject_cast<TableView*>(object)) return new AccessibleList(table);
    // Section headers are matched by their exact class and object name, with no check that they
    // sit in a table.
    if (className == QLatin1String("QLabel") &&
        object->objectName() == QLatin1String("tableSectionHeader"))
        return new AccessibleHeader(static_cast<QLabel*>(object), QAccessible::StaticText);
    // The empty line is a notification only inside a table. Elsewhere it is left to the default
    // interfaces.
    if (className == QLatin1String("QLabel") &&
        object->objectName() == QLatin1String("emptyListLabel") &&
        TableViewAccessibility::tableOf(static_cast<QLabel*>(object)))
        return new AccessibleHeader(static_cast<QLabel*>(object), QAccessible::Notification);
    // Null lets Qt fall back to its other factories and its built-in interfaces.
    return nullptr;
}

} // namespace

void installTableViewAccessibility() {
    // A function-local static is initialised exactly once, so the factory is installed on the
    // first call only.
    static const bool installed = (QAccessible::installFactory(&tableInterface), true);
    (void)installed;
}

} // namespace ui
