#pragma once

#include <QPushButton>

namespace ui {

// One tab of a row of tabs (a checkable button, checked while its page shows): screen readers
// hear a page tab, selected while checked, instead of a check box.
class TabButton : public QPushButton {
    Q_OBJECT
public:
    explicit TabButton(QWidget* parent = nullptr);
};

} // namespace ui
