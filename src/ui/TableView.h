#pragma once

#include "platform/Clock.h"
#include "platform/Dispatch.h"
#include "ui/ScrollGlide.h"
#include "ui/TableViewCell.h"

#include <QAbstractScrollArea>
#include <QLabel>
#include <QString>
#include <compare>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace ui {

struct IndexPath {
    int section = 0;
    int row = 0;
    auto operator<=>(const IndexPath&) const = default;
};

class TableView;

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSectionsInTableView(TableView& tableView) {
        (void)tableView;
        return 1;
    }
    virtual int numberOfRowsInSection(TableView& tableView, int section) = 0;
    // Returns a cell from tableView.dequeueReusableCell(...), filled for the row.
    virtual TableViewCell* cellForRowAtIndexPath(TableView& tableView, const IndexPath& ip) = 0;
    virtual QString titleForHeaderInSection(TableView& tableView, int section) {
        (void)tableView, (void)section;
        return {};
    }
    virtual QString titleForFooterInSection(TableView& tableView, int section) {
        (void)tableView, (void)section;
        return {};
    }
};

class TableViewDelegate {
public:
    virtual ~TableViewDelegate() = default;
    virtual void didSelectRowAtIndexPath(TableView& tableView, const IndexPath& ip) {
        (void)tableView, (void)ip;
    }
    // A row's height; nullopt uses the table's rowHeight (which may be automatic).
    virtual std::optional<double> heightForRowAtIndexPath(TableView& tableView,
                                                          const IndexPath& ip) {
        (void)tableView, (void)ip;
        return std::nullopt;
    }
};

// A virtualised list of sections and rows: only the rows in view have cell widgets; cells that
// leave the view go to a pool per reuse identifier and are handed out again by dequeue. With an
// automatic row height, rows count at the estimate until they are first shown and measured.
// From the keyboard, Up, Down, Home, End, Page Up and Page Down move a current row (marked and
// scrolled into view, announced to screen readers) and Enter, Return or Space taps it. The pointer
// taps a row where it is, and a press that moves drags the list (a flick glides on); a touch
// screen's swipe comes as the same drag. Screen readers meet the table as a list named by its
// screen, whose rows know their place in it and their section.
class TableView : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr double AutomaticDimension = -1;
    using CellFactory = std::function<TableViewCell*()>;

    explicit TableView(QWidget* parent = nullptr);
    ~TableView() override;

    void setDataSource(TableViewDataSource* ds) { dataSource_ = ds; }
    void setDelegate(TableViewDelegate* d) { delegate_ = d; }

    // Registers how cells of an identifier are made (a class, or a class with its interface file).
    void registerCell(const QString& reuseIdentifier, CellFactory factory);
    template <class Cell> void registerClass(const QString& reuseIdentifier) {
        registerCell(reuseIdentifier, [reuseIdentifier] { return new Cell(reuseIdentifier); });
    }
    // A pooled cell of the identifier, or a new one from its registration (a plain cell when the
    // identifier was never registered, logged).
    TableViewCell* dequeueReusableCell(const QString& reuseIdentifier);
    TableViewCell* dequeueReusableCell(const QString& reuseIdentifier, const IndexPath& ip) {
        (void)ip;
        return dequeueReusableCell(reuseIdentifier);
    }

    // Makes one cell of the identifier ahead of need, into the pool, while fewer are pooled than
    // rows at the estimated height fill the view; false when there are enough. For idle time
    // before rows come, so that the first fill does not build its cells.
    bool prepareCell(const QString& reuseIdentifier);
    // The same, one cell per pass of the event loop, starting once the view has been drawn, until
    // enough cells are pooled or the table has rows.
    void prepareCells(const QString& reuseIdentifier);

    void setRowHeight(double h);
    double rowHeight() const { return rowHeight_; }
    void setEstimatedRowHeight(double h);
    double estimatedRowHeight() const { return estimatedRowHeight_; }

    void reloadData();

    // After a reload that moved the rows (a search typed or cleared), shows the list from its
    // top, or with the given row at the top of the view and marked as the current one.
    void showFromTopOrRow(std::optional<IndexPath> ip);

    // Rows are laid out at most this wide, centred in a wider view (0: the view's width).
    void setReadableWidth(int width);

    int numberOfSections() const { return static_cast<int>(rowCounts_.size()); }
    int numberOfRowsInSection(int section) const;
    TableViewCell* cellForRowAtIndexPath(const IndexPath& ip) const;
    std::optional<IndexPath> indexPathForCell(const TableViewCell* cell) const;
    std::vector<IndexPath> indexPathsForVisibleRows() const;
    std::vector<TableViewCell*> visibleCells() const;
    QLabel* headerViewForSection(int section) const;
    void scrollToRowAtIndexPath(const IndexPath& ip);
    // The row's top and height in content coordinates.
    std::optional<std::pair<int, int>> rectForRow(const IndexPath& ip) const;
    int contentHeight() const;

    // Acts as a tap on the row where it is: tells the delegate, unless the cell does not take
    // interaction.
    void tapRowAtIndexPath(const IndexPath& ip);
    void deselectRowAtIndexPath(const IndexPath& ip, bool animated);

    // Every cell widget the table holds, in view or pooled.
    int cellWidgetCount() const;

    // The row that the keys act on: the last one moved to or tapped.
    std::optional<IndexPath> currentIndexPath() const { return current_; }
    // Takes the keyboard focus onto the current row (the first row when there is none), marked
    // and heard as a key that moves to it is; false, and the focus left where it is, when the
    // list has no row.
    bool focusCurrentRow();

    // A line shown in the list's place while it has nothing to show ("no course matches"); the
    // empty text hides it. Screen readers meet it as the list's content, told as it appears and
    // each time it is given again, after the screen's name and only while its screen is on top.
    // Returns the line, null until a text was first given.
    QLabel* showEmptyText(const QString& text);
    QLabel* emptyTextLabel() const { return emptyLabel_; }

    // What a screen reader reads of a row.
    struct RowReading {
        QString name;
        bool checkable = false;
        bool checked = false;
    };

    // Whether a flick's glide is still moving the list.
    bool isGliding() const { return glide_.isGliding(); }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    bool viewportEvent(QEvent* e) override;

private:
    friend struct TableViewAccessibility;
    enum class Kind { Header, Row, Footer };
    struct Item {
        Kind kind;
        int section;
        int row;
        int height;
        bool measured;
        // The height came from measuring the row, now or before the last reload.
        bool known;
    };
    // The item that stays at the same place in view across a reload, and how far the view's
    // top lies below the item's top.
    struct Anchor {
        int item;
        long long below;
    };

    void rebuildItems();
    // Screen readers read the viewport's children in their order: cells and headers follow
    // the rows top to bottom.
    void keepChildrenInRowOrder(const std::vector<int>& shown);
    void recomputeOffsets();
    void layoutVisible();
    int itemAt(int contentY) const;
    int itemIndexFor(const IndexPath& ip) const;
    int rowHeightFor(const IndexPath& ip) const;
    int measure(TableViewCell* cell) const;
    int rowWidth() const;
    int rowLeft() const;
    // Pools the cell; a cell not hidden now stays in place until the layout that follows.
    void enqueue(TableViewCell* cell, bool hideNow = true);
    void hidePooledCells();
    TableViewCell* makeCell(const QString& reuseIdentifier);
    QLabel* takeHeaderLabel();
    // The row item after (step 1) or before (step -1) the item, or -1.
    int nextRowItem(int item, int step) const;
    void moveCurrentTo(int item);
    // The row at the edge a screenful below the item's top (step 1) or above its bottom (step
    // -1): the last or first row past the ends, the next row when the edge is in the item.
    int pageRowItem(int item, int step) const;
    // What a screen reader reads of a row: its cell's when in view; otherwise the row is filled
    // into a spare cell, read and given back. That fill is only read (see
    // TableViewCell::isFilledToBeRead).
    RowReading readRow(const IndexPath& ip);
    bool fillingToRead_ = false;
    // Tells screen readers the new names of the cells that now show other rows or texts.
    void tellChangedNames(const std::vector<TableViewCell*>& placed);
    void tellCurrentFocused();
    void startGlide(double velocity);
    void stopGlide();
    // Marks the current row's cell while the keyboard leads and the table has the focus.
    void showCurrentMark();

    TableViewDataSource* dataSource_ = nullptr;
    TableViewDelegate* delegate_ = nullptr;
    std::map<QString, CellFactory> factories_;
    std::map<QString, std::vector<TableViewCell*>> pool_;
    std::map<int, TableViewCell*> visibleCells_; // by item index
    std::map<int, QLabel*> visibleHeaders_;      // by item index
    std::vector<QLabel*> headerPool_;
    std::vector<int> rowCounts_;
    std::vector<int> sectionStart_; // item index of each section's first item
    std::vector<int> rowStart_;     // place among all rows of each section's first row, then all
    int reloads_ = 0;               // rows read so far: what was known of a row may be stale
    QLabel* emptyLabel_ = nullptr;
    // The line hides with the list and shows again with it.
    bool emptyWithList_ = false;
    bool emptyTellPosted_ = false;
    // Tells screen readers the line, as a notification said as it appears: once the screen that
    // shows it is on top and has been named.
    void tellEmptyLine();
    std::vector<Item> items_;
    std::vector<Item> previousItems_; // the items before a reload, read while rebuilding
    QString preparing_;               // the identifier prepareCells works for, if any
    bool drawn_ = false;              // the viewport has been painted
    void prepareNextCell();
    std::vector<long long> offsets_; // items_.size() + 1 entries
    bool offsetsDirty_ = true;
    std::optional<Anchor> anchor_;
    bool laying_ = false;
    double rowHeight_ = AutomaticDimension;
    double estimatedRowHeight_ = 44;
    int pressedItem_ = -1;
    QPoint pressPos_;
    // The pointer's drag: where it was pressed, the scroll value then and its recent positions
    // (y, milliseconds on the platform clock) for the speed of a flick.
    struct Drag {
        bool pressed = false;
        bool moving = false;
        bool stoppedGlide = false; // the press only stopped a glide: no tap
        QPoint start;
        int startValue = 0;
        std::vector<std::pair<int, std::int64_t>> samples;
    } drag_;
    ScrollGlide glide_;
    int lastWidth_ = -1;
    int readableWidth_ = 0;
    std::optional<IndexPath> current_;
    bool keyboardLeads_ = false;
};

} // namespace ui
