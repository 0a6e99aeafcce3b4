#pragma once

namespace platform::http {

// Whether libcurl could be opened. The first call (or the first libcurl call of any kind) opens
// it, which takes a moment: the app makes it on a transfer's own thread.
bool curlLibraryLoaded();

} // namespace platform::http
