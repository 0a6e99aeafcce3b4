#include "LayoutCheck.h"

#include "QtTestSupport.h"
#include "ui/ImageView.h"
#include "ui/ProgressOverlay.h"
#include "ui/ReadableWidth.h"
#include "ui/TableViewCell.h"
#include "ui/Window.h"
#include "ui/WrappingLineEdit.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QTextEdit>
#include <QTextLayout>
#include <QToolButton>
#include <gtest/gtest.h>

namespace ui_test {

namespace {

// One pixel of rounding is not a fault.
constexpr int kSlack = 1;

QString nameOf(const QWidget* w) {
    QString name = w->objectName();
    if (name.isEmpty()) name = QString::fromLatin1(w->metaObject()->className());
    // The screen or cell the widget belongs to tells where to look.
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        if (p->property("ecmScreenView").toBool() || p->inherits("ui::TableViewCell")) {
            QString owner = p->objectName().isEmpty()
                                ? QString::fromLatin1(p->metaObject()->className())
                                : p->objectName();
            if (p->inherits("ui::TableViewCell"))
                for (const QWidget* q = p->parentWidget(); q; q = q->parentWidget())
                    if (q->property("ecmScreenView").toBool()) {
                        owner = q->objectName() + "/" + owner;
                        break;
                    }
            return owner + "/" + name;
        }
    }
    return name;
}

QString shown(const QString& text) {
    QString t = text;
    t.replace('\n', QStringLiteral("⏎"));
    t.remove(QChar(0x200B));
    return t.size() > 40 ? t.left(39) + "…" : t;
}

bool isScrollViewport(const QWidget* w) {
    auto* area = qobject_cast<const QAbstractScrollArea*>(w->parentWidget());
    return area && area->viewport() == w;
}

// Where the widget is cut by an ancestor, up to the scroll area or screen it lives in.
void checkClipping(QWidget* w, QWidget* root, QStringList& faults) {
    QRect r = w->rect();
    QWidget* child = w;
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        r.translate(child->pos());
        if (isScrollViewport(p)) return;
        QRect inside = p->rect().adjusted(-kSlack, -kSlack, kSlack, kSlack);
        if (!inside.contains(r)) {
            faults << QStringLiteral("%1 \"%2\" is cut by %3 (%4×%5 at %6,%7 in %8×%9)")
                          .arg(nameOf(w), shown(w->property("text").toString()), nameOf(p))
                          .arg(r.width())
                          .arg(r.height())
                          .arg(r.x())
                          .arg(r.y())
                          .arg(p->width())
                          .arg(p->height());
            return;
        }
        if (p == root) return;
        child = p;
    }
}

void checkLabel(QLabel* l, QStringList& faults) {
    const QString text = l->text();
    if (text.isEmpty() || !l->pixmap().isNull()) return;
    const int m = l->margin();
    const QRect cr = l->contentsRect().adjusted(m, m, -m, -m);
    const QFontMetrics fm(l->font());
    if (!l->wordWrap()) {
        int widest = 0;
        const QStringList lines = text.split('\n');
        for (const QString& line : lines)
            widest = std::max(widest, fm.horizontalAdvance(line));
        const int tall = static_cast<int>(lines.size()) * fm.height() +
                         static_cast<int>(lines.size() - 1) * fm.leading();
        if (widest > cr.width() + kSlack)
            faults << QStringLiteral("%1 \"%2\" needs %3 px, has %4")
                          .arg(nameOf(l), shown(text))
                          .arg(widest)
                          .arg(cr.width());
        else if (tall > cr.height() + kSlack)
            faults << QStringLiteral("%1 \"%2\" needs %3 px of height, has %4")
                          .arg(nameOf(l), shown(text))
                          .arg(tall)
                          .arg(cr.height());
        return;
    }
    // Wrapped: every line must fit across, and all lines down.
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    int tall = 0;
    for (const QString& paragraph : text.split('\n')) {
        QTextLayout layout(paragraph, l->font());
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(cr.width());
            if (line.naturalTextWidth() > cr.width() + kSlack) {
                faults << QStringLiteral("%1 \"%2\": a word of %3 px does not fit in %4")
                              .arg(nameOf(l), shown(text))
                              .arg(static_cast<int>(line.naturalTextWidth()))
                              .arg(cr.width());
                layout.endLayout();
                return;
            }
            tall += fm.lineSpacing();
        }
        layout.endLayout();
    }
    tall -= fm.leading();
    if (tall > cr.height() + kSlack)
        faults << QStringLiteral("%1 \"%2\" needs %3 px of height, has %4")
                      .arg(nameOf(l), shown(text))
                      .arg(tall)
                      .arg(cr.height());
}

void checkButton(QPushButton* b, QStringList& faults) {
    QString text = b->text();
    text.remove('&');
    if (text.isEmpty()) return;
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    opt.icon = b->icon();
    opt.iconSize = b->iconSize();
    if (b->isFlat()) opt.features |= QStyleOptionButton::Flat;
    const QRect cr = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
    const QFontMetrics fm(b->font());
    int needed = 0;
    const QStringList lines = text.split('\n');
    for (const QString& line : lines)
        needed = std::max(needed, fm.horizontalAdvance(line));
    if (!b->icon().isNull()) needed += b->iconSize().width() + 4;
    const int tall = static_cast<int>(lines.size()) * fm.height();
    if (needed > cr.width() + kSlack)
        faults << QStringLiteral("%1 \"%2\" needs %3 px, has %4")
                      .arg(nameOf(b), shown(text))
                      .arg(needed)
                      .arg(cr.width());
    else if (tall > cr.height() + kSlack)
        faults << QStringLiteral("%1 \"%2\" needs %3 px of height, has %4")
                      .arg(nameOf(b), shown(text))
                      .arg(tall)
                      .arg(cr.height());
}

// A button that carries its whole title ("ecmTitle") must show all of it, on as many lines as it
// takes: a title that lost its middle or its end hides what the action does.
void checkWholeTitle(QPushButton* b, QStringList& faults) {
    const QVariant title = b->property("ecmTitle");
    if (!title.isValid()) return;
    static const QRegularExpression blanks(QStringLiteral("[\\s\\x{200B}]"));
    QString shownText = b->text();
    shownText.replace(QStringLiteral("&&"), QStringLiteral("&"));
    shownText.remove(blanks);
    QString whole = title.toString();
    whole.remove(blanks);
    if (shownText != whole)
        faults << QStringLiteral("%1 shows \"%2\" of \"%3\"")
                      .arg(nameOf(b), shown(b->text()), shown(title.toString()));
}

// A tool button elides its text itself: the text must fit across the button.
void checkToolButton(QToolButton* b, QStringList& faults) {
    QString text = b->text();
    text.remove('&');
    if (text.isEmpty() || b->toolButtonStyle() == Qt::ToolButtonIconOnly) return;
    const QFontMetrics fm(b->font());
    const int needed = fm.horizontalAdvance(text);
    const int room = b->contentsRect().width() - 4;
    if (needed > room + kSlack)
        faults << QStringLiteral("%1 \"%2\" needs %3 px, has %4")
                      .arg(nameOf(b), shown(text))
                      .arg(needed)
                      .arg(room);
}

// A field shows its whole text: a cut address hides where the mail goes. A field the user types
// in scrolls its text as it must.
void checkLineEdit(QLineEdit* e, QStringList& faults) {
    if (e->text().isEmpty() || e->echoMode() != QLineEdit::Normal || e->hasFocus()) return;
    if (auto* wrapping = qobject_cast<ui::WrappingLineEdit*>(e)) {
        // Its lines, one under the other, in the room it draws them in.
        const QRect r = wrapping->textRectAt(e->width());
        const QFontMetrics fm = e->fontMetrics();
        const QStringList lines = wrapping->linesAt(e->width());
        int widest = 0;
        for (const QString& line : lines)
            widest = std::max(widest, fm.horizontalAdvance(line));
        const int tall = static_cast<int>(lines.size()) * fm.lineSpacing() - fm.leading();
        if (widest > r.width() + kSlack || tall > r.height() + kSlack)
            faults << QStringLiteral("%1 \"%2\" needs %3×%4 px, has %5×%6")
                          .arg(nameOf(e), shown(e->text()))
                          .arg(widest)
                          .arg(tall)
                          .arg(r.width())
                          .arg(r.height());
        return;
    }
    // As QLineEdit lays its text out: the style's contents rect, the text margins, and two
    // pixels of its own on each side.
    QStyleOptionFrame opt;
    opt.initFrom(e);
    opt.rect = e->rect();
    opt.lineWidth =
        e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken;
    const QRect contents = e->style()
                               ->subElementRect(QStyle::SE_LineEditContents, &opt, e)
                               .marginsRemoved(e->textMargins());
    const int room = contents.width() - 4;
    const int needed = e->fontMetrics().horizontalAdvance(e->text());
    if (needed > room + kSlack)
        faults << QStringLiteral("%1 \"%2\" needs %3 px, has %4")
                      .arg(nameOf(e), shown(e->text()))
                      .arg(needed)
                      .arg(room);
}

// Nothing is wider than the window: a view that scrolls sideways hides part of what it holds
// (and slides under a horizontal wheel). A zoomed picture pans on purpose ("ecmPans").
void checkSideways(QAbstractScrollArea* area, QStringList& faults) {
    if (area->property("ecmPans").toBool() || area->inherits("viewers::ZoomingScrollView")) return;
    const int over = area->horizontalScrollBar()->maximum();
    if (over > kSlack)
        faults << QStringLiteral("%1 holds what is %2 px wider than its view (%3 px)")
                      .arg(nameOf(area))
                      .arg(over)
                      .arg(area->viewport()->width());
}

// What a busy overlay offers (a cancel button) lies on its panel, not half over the dimmed
// screen: its own children and whatever is stacked above it over its area.
void checkOverOverlay(ui::ProgressOverlay* overlay, QStringList& faults) {
    if (!overlay->isShown()) return;
    const QRect panel = overlay->panelRect();
    auto check = [&](QWidget* w, const QRect& where) {
        if (!panel.adjusted(-kSlack, -kSlack, kSlack, kSlack).contains(where))
            faults << QStringLiteral("%1 \"%2\" lies outside the panel of %3 (%4×%5 at %6,%7, "
                                     "panel %8×%9 at %10,%11)")
                          .arg(nameOf(w), shown(w->property("text").toString()), nameOf(overlay))
                          .arg(where.width())
                          .arg(where.height())
                          .arg(where.x())
                          .arg(where.y())
                          .arg(panel.width())
                          .arg(panel.height())
                          .arg(panel.x())
                          .arg(panel.y());
    };
    for (QObject* o : overlay->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow() && w->isVisible())
            check(w, w->geometry());
    QWidget* parent = overlay->parentWidget();
    if (!parent) return;
    // Siblings later in the list are drawn above it.
    bool above = false;
    for (QObject* o : parent->children()) {
        if (o == overlay) {
            above = true;
            continue;
        }
        auto* w = qobject_cast<QWidget*>(o);
        if (!above || !w || w->isWindow() || !w->isVisible()) continue;
        if (w->geometry().intersects(overlay->geometry()))
            check(w, w->geometry().translated(-overlay->pos()));
    }
}

bool layoutHolds(QLayout* layout, QWidget* w) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == w) return true;
        if (item->layout() && layoutHolds(item->layout(), w)) return true;
    }
    return false;
}

void checkSiblings(QWidget* parent, QStringList& faults) {
    QLayout* layout = parent->layout();
    if (!layout || qobject_cast<QStackedLayout*>(layout)) return;
    std::vector<QWidget*> kids;
    for (QObject* o : parent->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (w && !w->isWindow() && w->isVisible() && layoutHolds(layout, w)) kids.push_back(w);
    }
    for (std::size_t i = 0; i < kids.size(); ++i)
        for (std::size_t j = i + 1; j < kids.size(); ++j) {
            const QRect both = kids[i]->geometry().intersected(kids[j]->geometry());
            if (both.width() > kSlack && both.height() > kSlack)
                faults << QStringLiteral("%1 and %2 overlap (%3×%4)")
                              .arg(nameOf(kids[i]), kids[j]->objectName())
                              .arg(both.width())
                              .arg(both.height());
        }
}

void checkOpaque(QWidget* presented, QStringList& faults) {
    // Alerts and sheets dim the screen below on purpose.
    if (presented->property("ecmDimsBelow").toBool()) return;
    QImage image(presented->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Without DrawWindowBackground only what the screen itself paints shows.
    presented->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            if (qAlpha(image.pixel(x, y)) < 255) {
                faults << QStringLiteral("presented %1 shows the screen below through it at %2,%3")
                              .arg(nameOf(presented))
                              .arg(x)
                              .arg(y);
                return;
            }
}

// A progress overlay's panel hides what lies below it: nothing of the screen shows through.
void checkOverlayPanel(ui::ProgressOverlay* overlay, QStringList& faults) {
    // Fading in or out, it lets the screen through on purpose.
    if (!overlay->isShown() || overlay->opacity() < 1.0) return;
    QImage image(overlay->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    overlay->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // The rounded corners are left out.
    const QRect panel = overlay->panelRect().adjusted(14, 14, -14, -14) & image.rect();
    for (int y = panel.top(); y <= panel.bottom(); y += 3)
        for (int x = panel.left(); x <= panel.right(); x += 3)
            if (qAlpha(image.pixel(x, y)) < 255) {
                faults << QStringLiteral("%1 shows what is below it through its panel at %2,%3")
                              .arg(nameOf(overlay))
                              .arg(x)
                              .arg(y);
                return;
            }
}

// In a window wider than a phone, an alert or a sheet keeps a phone's width: an "Ok" stretched
// across a desktop screen reads as a banner, not a question.
void checkPhoneWidth(QWidget* presented, QStringList& faults) {
    for (QWidget* w : presented->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->width() <= ui::kPhoneWidth + kSlack) continue;
        faults << QStringLiteral("%1 in %2 is %3 px wide, wider than a phone (%4 px)")
                      .arg(nameOf(w), nameOf(presented))
                      .arg(w->width())
                      .arg(ui::kPhoneWidth);
        return;
    }
}

bool spansWindow(const QWidget* w) {
    for (const QWidget* p = w; p; p = p->parentWidget()) {
        if (p->objectName() == QLatin1String("topBar") ||
            p->objectName() == QLatin1String("screenBar") || p->property("ecmSpans").toBool())
            return true;
        // Alerts and sheets are held to a phone's width instead.
        if (p->property("ecmDimsBelow").toBool()) return true;
        if (p->property("ecmScreenView").toBool()) return false;
    }
    return false;
}

// What a screen shows to read or fill in keeps a readable width in a wide window: a card's text
// in the left corner of a 1,200 px row, or a line of 200 characters, is hard to follow.
void checkReadableWidth(QWidget* w, QStringList& faults) {
    const bool content = qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) ||
                         qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
                         qobject_cast<QTextEdit*>(w) || qobject_cast<ui::ImageView*>(w) ||
                         qobject_cast<ui::TableViewCell*>(w);
    if (!content || w->width() <= ui::kReadableWidth + kSlack || spansWindow(w)) return;
    faults << QStringLiteral("%1 \"%2\" is %3 px wide, wider than the readable width (%4 px)")
                  .arg(nameOf(w), shown(w->property("text").toString()))
                  .arg(w->width())
                  .arg(ui::kReadableWidth);
}

// A scrolling view that holds text to read leaves room for a few lines of it: the part of the
// window it gets is not a slot of two lines under fixed pictures and titles.
void checkReadingArea(QAbstractScrollArea* area, QWidget* root, QStringList& faults) {
    if (area->verticalScrollBar()->maximum() <= 0 || area->property("ecmPans").toBool()) return;
    const int least = root->height() / 3;
    if (area->viewport()->height() + kSlack < least)
        faults << QStringLiteral("%1 leaves %2 px to read what scrolls in it, less than a third "
                                 "of the window (%3 px)")
                      .arg(nameOf(area))
                      .arg(area->viewport()->height())
                      .arg(least);
}

void walk(QWidget* w, QWidget* root, QStringList& faults) {
    if (!w->isVisible()) return;
    if (w->property("ecmDimsBelow").toBool()) checkPhoneWidth(w, faults);
    if (root->width() > ui::kReadableWidth) checkReadableWidth(w, faults);
    if (auto* l = qobject_cast<QLabel*>(w)) {
        checkLabel(l, faults);
        checkClipping(l, root, faults);
    } else if (auto* b = qobject_cast<QPushButton*>(w)) {
        checkButton(b, faults);
        checkWholeTitle(b, faults);
        checkClipping(b, root, faults);
    } else if (auto* t = qobject_cast<QToolButton*>(w)) {
        checkToolButton(t, faults);
        checkClipping(t, root, faults);
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        checkLineEdit(e, faults);
        checkClipping(e, root, faults);
    } else if (auto* o = qobject_cast<ui::ProgressOverlay*>(w)) {
        checkOverlayPanel(o, faults);
        checkOverOverlay(o, faults);
    } else if (auto* a = qobject_cast<QAbstractScrollArea*>(w)) {
        checkSideways(a, faults);
        checkReadingArea(a, root, faults);
    }
    checkSiblings(w, faults);
    for (QObject* o : w->children())
        if (auto* c = qobject_cast<QWidget*>(o); c && !c->isWindow()) walk(c, root, faults);
}

} // namespace

QStringList layoutFaults(QWidget* root) {
    QStringList faults;
    if (!root || !root->isVisible()) return faults;
    walk(root, root, faults);
    if (auto* window = qobject_cast<ui::Window*>(root))
        for (QWidget* p : window->presentedViews())
            if (p->isVisible()) checkOpaque(p, faults);
    faults.removeDuplicates();
    return faults;
}

void checkLayout(QWidget* window, const QString& point) {
    if (!window) return;
    auto settle = [] {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
        }
    };
    settle();
    const QStringList atSize = layoutFaults(window);
    for (const QString& f : atSize)
        ADD_FAILURE() << point.toStdString() << " at " << window->width() << "×" << window->height()
                      << ": " << f.toStdString();
    if (!window->isWindow()) return;
    // The phone size and the smallest window the app is made for, whatever size the test chose.
    const QSize size = window->size();
    for (const QSize other : {QSize(390, 844), QSize(320, 568), QSize(1280, 1024)}) {
        if (other == size) continue;
        window->resize(other);
        settle();
        const std::string at = std::to_string(other.width()) + "x" + std::to_string(other.height());
        for (const QString& f : layoutFaults(window))
            ADD_FAILURE() << point.toStdString() << " at " << at << ": " << f.toStdString();
        if (other != QSize(390, 844)) qt_test::saveSnapshot(window, point.toStdString() + "-" + at);
    }
    window->resize(size);
    settle();
}

} // namespace ui_test
