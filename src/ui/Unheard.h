#pragma once

#include <QAccessible>

namespace ui {

// While one lives, what Qt tells screen readers does not reach them: for a change that a screen
// tells in its own words and at its own time, or that is no news to a listener. Nests.
class Unheard {
public:
    Unheard() : before_(QAccessible::installUpdateHandler(&drop)) {}
    ~Unheard() { QAccessible::installUpdateHandler(before_); }
    Unheard(const Unheard&) = delete;
    Unheard& operator=(const Unheard&) = delete;

private:
    static void drop(QAccessibleEvent*) {}
    QAccessible::UpdateHandler before_;
};

} // namespace ui
