#pragma once

namespace ui {

// Return and keypad Enter press the push or tool button that holds the keyboard focus, as Space
// does (Qt leaves them to a dialog's default button). Installed once; later calls do nothing.
class ButtonKeys {
public:
    static void install();
};

} // namespace ui
