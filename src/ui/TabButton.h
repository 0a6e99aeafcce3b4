#pragma once

#include <QPushButton>

namespace ui {

// One tab of a row of tabs (a checkable button, checked while its page shows): screen readers
// hear a page tab, selected while checked, instead of a check box. Its choice is told as the tab
// list's selection, never as a check box's state.
class TabButton : public QPushButton {
    Q_OBJECT
public:
    explicit TabButton(QWidget* parent = nullptr);

    // As QAbstractButton's, telling screen readers the tab's selection instead of a check.
    void setChecked(bool checked);

protected:
    void nextCheckState() override;
};

} // namespace ui
