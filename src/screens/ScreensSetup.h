#pragma once

// Makes the catalogue screens reachable from the home screen and gives the core services the
// catalogue lookups the screens rely on (the filter's kinds and distinct values, the reminders'
// event titles and texts), and tells the user of every address the desktop did not take. Called
// once at start, before the home screen is shown.
namespace screens_setup {

void install();

} // namespace screens_setup
