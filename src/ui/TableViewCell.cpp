/*
 * Builds the row widget a table shows: an image, a title and detail label pair, a free content
 * area and an accessory glyph or view, laid out in one horizontal line. layoutSubviews hides each
 * part that has nothing to show, and the setters call it after every change. spokenParts and
 * spokenText supply what the accessibility interfaces read, excluding the accessory glyph and the
 * row mark. A RowMark child draws a ring outline over the marked row and follows the row's size
 * through an event filter.
 */
#include "ui/TableViewCell.h"

#include "ui/FocusRing.h"
#include "ui/TableViewAccessible.h"

#include <QFocusFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

namespace ui {

namespace {

// The marked row's outline. As a focus frame, screen readers pass it by.
class RowMark : public QFocusFrame {
public:
    static constexpr int kLine = 2;
    // Clear of the list's own focus ring, drawn over the edges of its rows.
    static constexpr int kInset = 2 * FocusRing::kLine;
    static inline const QColor kColor{0xe3, 0x0a, 0x0a};

    // Starts hidden and watches the row so it can follow the row's size.
    explicit RowMark(QWidget* row) : QFocusFrame(row) {
        setObjectName("rowMark");
        hide();
        row->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        // Returning false lets the row handle its resize as usual.
        if (watched == parent() && e->type() == QEvent::Resize) place();
        return false;
    }
    void showEvent(QShowEvent*) override { place(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kColor, kLine));
        // The pen is centred on the path, so a 2-pixel stroke is pulled in by 1 pixel. That keeps
        // it inside the outline, exactly over the 2-pixel ring the mask leaves.
        const qreal half = kLine / 2.0;
        p.drawRoundedRect(QRectF(outline()).adjusted(half, half, -half, -half), 5, 5);
    }

private:
    QRect outline() const { return rect().adjusted(kInset, kInset, -kInset, -kInset); }
    void place() {
        setGeometry(parentWidget()->rect());
        const QRect o = outline();
        // The mask leaves only a ring kLine wide, so the rest of the row shows through and takes
        // mouse input. raise keeps the ring above siblings added later.
        setMask(QRegion(o) - QRegion(o.adjusted(kLine, kLine, -kLine, -kLine)));
        raise();
    }
};

} // namespace

TableViewCell::TableViewCell(QString reuseIdentifier, QWidget* parent)
    : QWidget(parent), reuseIdentifier_(std::move(reuseIdentifier)) {
    // Before any interface of a cell is asked for.
    installTableViewAccessibility();
    setObjectName("tableViewCell");
    // Needed for style-sheet backgrounds to paint on a plain QWidget subclass.
    setAttribute(Qt::WA_StyledBackground, true);
    auto* row = new QHBoxLayout(this);
    // The 16-pixel left margin matches where paintEvent starts the separator.
    row->setContentsMargins(16, 0, 12, 0);
    row->setSpacing(12);

    imageView_ = new ImageView(this);
    imageView_->setFixedSize(40, 40);
    imageView_->hide();
    row->addWidget(imageView_, 0, Qt::AlignVCenter);

    textBox_ = new QWidget(this);
    auto* texts = new QVBoxLayout(textBox_);
    texts->setContentsMargins(0, 11, 0, 11);
    texts->setSpacing(2);
    textLabel_ = new QLabel(textBox_);
    textLabel_->setObjectName("cellTextLabel");
    textLabel_->setWordWrap(true);
    detailTextLabel_ = new QLabel(textBox_);
    detailTextLabel_->setObjectName("cellDetailTextLabel");
    detailTextLabel_->setWordWrap(true);
    texts->addWidget(textLabel_);
    texts->addWidget(detailTextLabel_);
    row->addWidget(textBox_, 1);

    contentView_ = new QWidget(this);
    contentView_->setObjectName("contentView");
    row->addWidget(contentView_, 1);

    accessoryMark_ = new QLabel(this);
    accessoryMark_->setObjectName("cellAccessory");
    accessoryMark_->setTextFormat(Qt::PlainText);
    accessoryMark_->hide();
    row->addWidget(accessoryMark_, 0, Qt::AlignVCenter);

    enforcePlainText(this);
    // The mark is created last and raised on each placement, so it stays on top of the content.
    mark_ = new RowMark(this);
    // Hides the image, texts, content and accessory that have nothing to show yet.
    layoutSubviews();
}

// Takes direct widget children in creation order, skipping windows, the accessory glyph and the
// row mark. Hidden parts are included.
QList<QWidget*> TableViewCell::spokenParts() const {
    QList<QWidget*> parts;
    for (QObject* child : children())
        if (auto* w = qobject_cast<QWidget*>(child);
            w && !w->isWindow() && w != accessoryMark_ && w != mark_)
            parts << w;
    return parts;
}

QString TableViewCell::spokenName() const {
    const QString name = accessibleName();
    return name.isEmpty() ? spokenText() : name;
}

QString TableViewCell::spokenText() const {
    QStringList texts;
    for (QWidget* part : spokenParts()) {
        QList<QLabel*> labels = part->findChildren<QLabel*>();
        // A part that is itself a label is read before any labels inside it.
        if (auto* label = qobject_cast<QLabel*>(part)) labels.prepend(label);
        for (QLabel* label : labels)
            if (label->isVisibleTo(this) && !label->text().isEmpty()) texts << label->text();
    }
    return texts.join(QStringLiteral(", "));
}

void TableViewCell::setAccessoryType(AccessoryType t) {
    accessoryType_ = t;
    switch (t) {
    case AccessoryType::None:
        accessoryMark_->clear();
        break;
    case AccessoryType::DisclosureIndicator:
        accessoryMark_->setText(QStringLiteral("›"));
        break;
    case AccessoryType::Checkmark:
        accessoryMark_->setText(QStringLiteral("✓"));
        break;
    }
    // Both None and DisclosureIndicator count as disclosure, so switching between them skips
    // repolishing.
    const QString kind =
        t == AccessoryType::Checkmark ? QStringLiteral("check") : QStringLiteral("disclosure");
    // The style rules follow the property only once the mark is polished again (the checkmark
    // takes the tint colour); polishing costs, so a mark of the same kind is left as it is.
    if (accessoryMark_->property("kind").toString() != kind) {
        accessoryMark_->setProperty("kind", kind);
        accessoryMark_->style()->unpolish(accessoryMark_);
        accessoryMark_->style()->polish(accessoryMark_);
    }
    layoutSubviews();
}

void TableViewCell::setAccessoryView(QWidget* v) {
    // Setting the same view again must not schedule it for deletion.
    if (accessoryView_ == v) return;
    // The old view is deleted later, so it survives any event currently being handled.
    if (accessoryView_) accessoryView_->deleteLater();
    accessoryView_ = v;
    if (v) {
        v->setParent(this);
        // The view is appended after the glyph, and layoutSubviews then hides the glyph.
        static_cast<QHBoxLayout*>(layout())->addWidget(v, 0, Qt::AlignVCenter);
        v->show();
    }
    layoutSubviews();
}

void TableViewCell::setEditing(bool editing, bool animated) {
    (void)animated;
    editing_ = editing;
}

void TableViewCell::setSelected(bool selected, bool animated) {
    (void)animated;
    selected_ = selected;
    update();
}

void TableViewCell::setHighlighted(bool on) {
    highlighted_ = on;
    update();
}

void TableViewCell::setMarked(bool on) {
    // Raising before showing keeps the mark above an accessory view added after it.
    if (on) mark_->raise();
    mark_->setVisible(on);
}

bool TableViewCell::isMarked() const {
    // isHidden, unlike isVisible, still answers correctly while the cell itself is hidden.
    return !mark_->isHidden();
}

void TableViewCell::setShowsSeparator(bool on) {
    separator_ = on;
    update();
}

void TableViewCell::prepareForReuse() {
    // A reused cell starts unticked, unselected, unhighlighted and unmarked.
    keepsHeight_ = false;
    checkable_ = false;
    setSelected(false, false);
    setHighlighted(false);
    setMarked(false);
}

void TableViewCell::layoutSubviews() {
    textLabel_->setVisible(!textLabel_->text().isEmpty());
    detailTextLabel_->setVisible(!detailTextLabel_->text().isEmpty());
    // The text box is shown if either label is. isHidden is used so this works before the cell is
    // shown.
    textBox_->setVisible(!textLabel_->isHidden() || !detailTextLabel_->isHidden());
    imageView_->setVisible(imageView_->hasImage());
    contentView_->setVisible(contentView_->layout() != nullptr);
    // An accessory view replaces the glyph.
    accessoryMark_->setVisible(!accessoryView_ && accessoryType_ != AccessoryType::None);
    if (auto* l = layout()) l->invalidate();
}

void TableViewCell::paintEvent(QPaintEvent* e) {
    QWidget::paintEvent(e);
    QPainter p(this);
    // Selected and highlighted rows get the same light translucent shade over everything.
    if (selected_ || highlighted_) p.fillRect(rect(), QColor(0, 0, 0, 18));
    if (separator_) {
        p.setPen(QColor("#e0e0e0"));
        // The separator sits on the bottom pixel row, from the text inset to the right edge.
        p.drawLine(16, height() - 1, width(), height() - 1);
    }
}

} // namespace ui
