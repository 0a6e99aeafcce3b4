#pragma once

#include "ui/ImageView.h"
#include "ui/PlainText.h"

#include <QLabel>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace ui {

// A table row. The built-in title, detail and image serve plain cells; cells with an interface
// file put it into contentView() (see UiTableViewCell). Built-in parts with nothing in them take
// no room.
class TableViewCell : public QWidget {
    Q_OBJECT
public:
    enum class AccessoryType { None, DisclosureIndicator, Checkmark };

    explicit TableViewCell(QString reuseIdentifier = {}, QWidget* parent = nullptr);

    const QString& reuseIdentifier() const { return reuseIdentifier_; }
    void setReuseIdentifier(const QString& id) { reuseIdentifier_ = id; }

    QLabel* textLabel() const { return textLabel_; }
    QLabel* detailTextLabel() const { return detailTextLabel_; }
    ImageView* imageView() const { return imageView_; }
    // Where the cell's own interface goes.
    QWidget* contentView() const { return contentView_; }

    void setAccessoryType(AccessoryType t);
    AccessoryType accessoryType() const { return accessoryType_; }
    // A widget shown at the trailing edge instead of the accessory mark; the cell takes it.
    void setAccessoryView(QWidget* v);
    QWidget* accessoryView() const { return accessoryView_; }

    // A row that can be ticked: screen readers hear it as checked while it shows the checkmark,
    // as not checked otherwise. A row with the checkmark is checked whether or not it is set.
    void setCheckable(bool on) { checkable_ = on; }
    bool isCheckable() const { return checkable_ || accessoryType_ == AccessoryType::Checkmark; }
    bool isChecked() const { return accessoryType_ == AccessoryType::Checkmark; }
    // What a screen reader says for the row: its shown texts in reading order; the accessory
    // mark is not read (a checkmark is the checked state instead).
    QString spokenText() const;
    // The parts a screen reader meets inside the row, in reading order.
    QList<QWidget*> spokenParts() const;
    // The row's name for a screen reader: its accessible name when set, else its spoken text.
    QString spokenName() const;

    void setUserInteractionEnabled(bool on) { interaction_ = on; }
    bool isUserInteractionEnabled() const { return interaction_; }
    void setEditing(bool editing, bool animated = false);
    bool isEditing() const { return editing_; }
    virtual void setSelected(bool selected, bool animated);
    bool isSelected() const { return selected_; }
    // Pressed by the pointer: a light tint.
    void setHighlighted(bool on);
    // Pressed, or marked as the row the keys act on.
    bool isHighlighted() const { return highlighted_ || isMarked(); }
    // The row the keys act on, as the list marks it while it has the focus: an outline that
    // stands out at least 3:1 against the rows beside it, inside the list's focus ring, and
    // leaves the row's texts as they are.
    void setMarked(bool on);
    bool isMarked() const;
    void setShowsSeparator(bool on);

    // Called once after the cell is made from its registration.
    virtual void awakeFromNib() {}
    // Called before a reused cell is handed out again.
    virtual void prepareForReuse();
    // Brings the built-in parts in line with their content before the row is measured.
    virtual void layoutSubviews();
    // Whether the table handed the cell out to be filled for a row out of view that a screen
    // reader reads: the fill is read and the cell pooled again, never shown, so whatever only
    // shows (a picture) need not be fetched.
    bool isFilledToBeRead() const { return filledToBeRead_; }
    // Said by a fill that left the cell showing what it showed when the table last measured it:
    // the table takes that height again instead of measuring at the same width.
    void keepMeasuredHeight() { keepsHeight_ = true; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QString reuseIdentifier_;
    QLabel* textLabel_;
    QLabel* detailTextLabel_;
    ImageView* imageView_;
    QWidget* textBox_;
    QWidget* contentView_;
    QLabel* accessoryMark_;
    QPointer<QWidget> accessoryView_;
    // Drawn over the row's content, which may fill the row to its edges.
    QWidget* mark_ = nullptr;
    AccessoryType accessoryType_ = AccessoryType::None;
    bool checkable_ = false;
    bool interaction_ = true;
    bool editing_ = false;
    bool selected_ = false;
    bool highlighted_ = false;
    bool separator_ = true;
    // Kept by the table: whether the last fill kept the content, and the last measure.
    friend class TableView;
    bool keepsHeight_ = false;
    bool filledToBeRead_ = false;
    int measuredWidth_ = -1;
    int measuredHeight_ = -1;
    // The name screen readers were last told for this cell.
    QString toldName_;
};

// A cell whose interface comes from the .ui file named after it (Form is its uic class); the
// widget object names are its outlets (ui.<name>).
template <class Form> class UiTableViewCell : public TableViewCell {
public:
    explicit UiTableViewCell(QString reuseIdentifier = {}) : TableViewCell(reuseIdentifier) {
        ui.setupUi(contentView());
        enforcePlainText(contentView());
    }

protected:
    Form ui;
};

} // namespace ui
