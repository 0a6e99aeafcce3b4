#pragma once
// What Qt tells the desktop's screen-reader bridge while a test listens, as Orca hears it.

#include "../ui/AccessibilityEvents.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"

#include <QAccessible>
#include <QPointer>
#include <QWidget>
#include <vector>

namespace journey {

struct HeardEvent {
    QAccessible::Event type;
    QString name;
    QAccessible::Role role;
    QPointer<QObject> object;
    // The object the event names held the keyboard focus (or, for a list's row, its list did;
    // for a part of a widget that is no widget itself, the widget did).
    bool focused;
};

// Listens from listen() to its end; one at a time.
class HeardEvents {
public:
    HeardEvents() = default;
    ~HeardEvents() {
        if (current() != this) return;
        ui_test::setAccessibilityEventsOn(false);
        QAccessible::installUpdateHandler(nullptr);
        current() = nullptr;
    }
    void listen() {
        current() = this;
        QAccessible::installUpdateHandler(record);
        ui_test::setAccessibilityEventsOn(true);
    }
    HeardEvents(const HeardEvents&) = delete;
    HeardEvents& operator=(const HeardEvents&) = delete;

    const std::vector<HeardEvent>& events() const { return events_; }
    auto begin() const { return events_.begin(); }
    auto end() const { return events_.end(); }
    std::size_t size() const { return events_.size(); }
    const HeardEvent& operator[](std::size_t i) const { return events_[i]; }
    void clear() { events_.clear(); }

private:
    static HeardEvents*& current() {
        static HeardEvents* listening = nullptr;
        return listening;
    }
    static bool holdsFocus(QObject* o) {
        auto* w = qobject_cast<QWidget*>(o);
        // A part of a widget (a link in a text) is focused while the widget is.
        if (!w && o) w = qobject_cast<QWidget*>(o->parent());
        if (!w) return false;
        if (qobject_cast<ui::TableViewCell*>(w))
            for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
                if (qobject_cast<ui::TableView*>(p)) return p->hasFocus();
        return w->hasFocus();
    }
    static void record(QAccessibleEvent* e) {
        HeardEvents* self = current();
        if (!self) return;
        QAccessibleInterface* a = e->accessibleInterface();
        if (!a) return;
        self->events_.push_back({e->type(), a->text(QAccessible::Name), a->role(), a->object(),
                                 holdsFocus(a->object())});
    }

    std::vector<HeardEvent> events_;
};

} // namespace journey
