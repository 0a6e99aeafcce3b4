#pragma once

namespace ui {

// How screen readers meet a table: as a list named by its screen (or by its own accessible name),
// whose children are all its rows at their places among all the rows (a row out of view is made
// when asked for), then the section headers in view, top to bottom, and the line it shows when
// empty, a notification. Each row is a list item named by its texts, with its place ("31 of
// 9,048"), its section as its description, and whether it is the current row. Installed once;
// later calls do nothing.
void installTableViewAccessibility();

} // namespace ui
