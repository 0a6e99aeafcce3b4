/*
 * Keeps a screen view's content within kReadableWidth through an event filter that, on each resize
 * or layout request, works out the side inset and applies it to every widget of the view's
 * top-level layout. How depends on the widget: a TableView is given the readable width, a scroll
 * area's content gets a maximum width and is centred, a widget with a layout gets the inset added
 * to its margins, and any other is given a fixed width and centred. The first margins and widths
 * are saved in dynamic properties, so the inset is always added to them and not to an earlier
 * inset.
 */
#include "ui/ReadableWidth.h"

#include "ui/TableView.h"

#include <QEvent>
#include <QLayout>
#include <QScrollArea>

namespace ui {

void insetLayout(QWidget* w, int inset) {
    QLayout* layout = w->layout();
    if (!layout) return;
    // The margins the interface file gave, kept to add the inset to.
    QVariant base = w->property("ecmBaseMargins");
    if (!base.isValid()) {
        const QMargins m = layout->contentsMargins();
        // The margins are stored as a QRect: x is left, y top, width right, height bottom. With
        // base margins 12, 8, 12, 8 and an inset of 80, the layout gets 92, 8, 92, 8.
        base = QVariant::fromValue(QRect(m.left(), m.top(), m.right(), m.bottom()));
        w->setProperty("ecmBaseMargins", base);
    }
    const QRect m = base.toRect();
    const QMargins wanted(m.x() + inset, m.y(), m.width() + inset, m.height());
    if (layout->contentsMargins() != wanted) layout->setContentsMargins(wanted);
}

namespace {

bool spans(const QWidget* w) {
    return w->objectName() == QLatin1String("topBar") ||
           w->objectName() == QLatin1String("screenBar") || w->property("ecmSpans").toBool();
}

// A widget of its own (a text editor) keeps the readable width by a fixed width, centred.
void centre(QWidget* w, QLayout* in, int width, int inset) {
    // Saved only on the first call, before any fixed width replaces them.
    if (!w->property("ecmBaseMaxWidth").isValid()) {
        w->setProperty("ecmBaseMinWidth", w->minimumWidth());
        w->setProperty("ecmBaseMaxWidth", w->maximumWidth());
    }
    if (inset > 0) {
        // For a view 1000 wide the inset is (1000 − 640) / 2 = 180, so the widget is 1000 − 360 =
        // 640 wide.
        const int wanted = width - 2 * inset;
        if (w->minimumWidth() != wanted || w->maximumWidth() != wanted) w->setFixedWidth(wanted);
        in->setAlignment(w, Qt::AlignHCenter);
    } else if (w->maximumWidth() != w->property("ecmBaseMaxWidth").toInt()) {
        w->setMinimumWidth(w->property("ecmBaseMinWidth").toInt());
        w->setMaximumWidth(w->property("ecmBaseMaxWidth").toInt());
        in->setAlignment(w, {});
    }
}

void fit(QWidget* w, QLayout* in, int width, int inset) {
    if (auto* table = qobject_cast<TableView*>(w)) {
        table->setReadableWidth(kReadableWidth);
        return;
    }
    if (auto* area = qobject_cast<QScrollArea*>(w)) {
        if (QWidget* content = area->widget();
            content && content->maximumWidth() != kReadableWidth) {
            content->setMaximumWidth(kReadableWidth);
            area->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        }
        return;
    }
    if (w->layout())
        insetLayout(w, inset);
    else
        centre(w, in, width, inset);
}

class ReadableWidthKeeper : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Resize || e->type() == QEvent::LayoutRequest) {
            auto* view = static_cast<QWidget*>(watched);
            const int inset = sideInset(view->width(), kReadableWidth);
            QLayout* layout = view->layout();
            // A view whose layout was removed after install is skipped.
            for (int i = 0; layout && i < layout->count(); ++i) {
                QWidget* w = layout->itemAt(i)->widget();
                if (!w) continue;
                if (w->objectName() == QLatin1String("topBar"))
                    // The bar spans the window; its title and controls line up with the
                    // content below.
                    insetLayout(w, inset);
                else if (!spans(w))
                    fit(w, layout, view->width(), inset);
            }
        }
        // Never consumes the event: the view still resizes and lays out as usual.
        return false;
    }
};

} // namespace

void keepReadableWidth(QWidget* screenView) {
    if (!screenView || !screenView->layout()) return;
    // The filter is the view's child and goes with it; a view with no layout at this point gets
    // none.
    screenView->installEventFilter(new ReadableWidthKeeper(screenView));
}

} // namespace ui
