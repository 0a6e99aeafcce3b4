#pragma once

namespace ui {

// Gives screen readers the roles Qt cannot tell from a plain widget: a presented alert is an
// alert, a sheet a dialog, the progress overlay a busy indicator. Installed once; later calls do
// nothing.
//
// Only the widgets that need no more than a role are answered here. A widget whose interface
// reads its own state keeps its factory beside it, installed by its constructor before any
// interface of it is asked for:
// - ui::TableView, its rows, section headers and empty-list line (src/ui/TableViewAccessible.cpp,
//   installed by the list and by each row): a list of every row by its place, a row named by its
//   texts that knows its place and section, checkable rows;
// - ui::TabRow (src/ui/TabRow.cpp): a page tab list;
// - ui::TabButton (src/ui/TabButton.cpp): a page tab, selected while its page shows;
// - the reader's grid cells (src/viewers/reader/ReaderThumbsView.cpp): a button per page;
// - the reader's paging view (src/viewers/reader/ReaderPagingView.cpp): the page's text.
void installAccessibleRoles();

} // namespace ui
