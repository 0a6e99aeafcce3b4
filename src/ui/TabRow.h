#pragma once

#include <QWidget>

namespace ui {

// The row that holds a screen's tabs (TabButton): a page tab list to screen readers.
class TabRow : public QWidget {
    Q_OBJECT
public:
    explicit TabRow(QWidget* parent = nullptr);
};

} // namespace ui
