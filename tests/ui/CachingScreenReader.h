#pragma once
// A screen reader that keeps the names it has read, as libatspi's cache does for Orca: an
// object's name is read when first met and again only when the object says its name changed.
// What it holds at each focus event on a list row is what the user hears.
#include "AccessibilityEvents.h"
#include "ui/TableViewCell.h"

#include <QAccessible>
#include <QString>
#include <map>
#include <vector>

class CachingScreenReader {
public:
    CachingScreenReader() {
        self = this;
        previous_ = QAccessible::installUpdateHandler(&CachingScreenReader::handle);
        setOn(true);
    }
    ~CachingScreenReader() {
        setOn(false);
        QAccessible::installUpdateHandler(previous_);
        self = nullptr;
    }
    CachingScreenReader(const CachingScreenReader&) = delete;
    CachingScreenReader& operator=(const CachingScreenReader&) = delete;

    // The names heard as the focus came to list rows, in order.
    std::vector<QString> heard;

private:
    static void setOn(bool on) { ui_test::setAccessibilityEventsOn(on); }
    static void handle(QAccessibleEvent* event) {
        if (!self || !qobject_cast<ui::TableViewCell*>(event->object())) return;
        QAccessibleInterface* iface = event->accessibleInterface();
        if (!iface) return;
        auto cached = self->names_.find(event->object());
        if (event->type() == QAccessible::NameChanged || cached == self->names_.end())
            cached = self->names_.insert_or_assign(event->object(), iface->text(QAccessible::Name))
                         .first;
        if (event->type() == QAccessible::Focus) self->heard.push_back(cached->second);
    }
    static inline CachingScreenReader* self = nullptr;
    QAccessible::UpdateHandler previous_ = nullptr;
    std::map<QObject*, QString> names_;
};
