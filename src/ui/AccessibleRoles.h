#pragma once

namespace ui {

// Gives screen readers the roles Qt cannot tell from a plain widget: a presented alert is an
// alert, a sheet a dialog, the progress overlay a busy indicator. Installed once; later calls do
// nothing.
void installAccessibleRoles();

} // namespace ui
