#pragma once

namespace ui {

// How screen readers meet a table: as a list named by its screen (or by its own accessible name),
// whose children are the rows and section headers in view, top to bottom; each row is a list item
// named by its texts, with its place among all the rows of the list ("3 of 8"), its section as
// its description, and whether it is the current row. Installed once; later calls do nothing.
void installTableViewAccessibility();

} // namespace ui
