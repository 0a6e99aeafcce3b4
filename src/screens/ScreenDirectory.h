#pragma once

#include "ui/ViewController.h"

#include <functional>
#include <memory>

// How the catalogue screens that a screen opens are made. Each screen registers its maker where
// it is built, so the screens that open it need not know its constructor; a screen that is not
// registered is not opened (logged).
namespace screen_directory {

enum class Screen {
    Archive, // all kinds
    News,
    EventsList, // created without events
    EventsFSC,
    EventsFAD,
    EventsRES,
    LastMinute,
    Favorites,
    Info,
};

using Maker = std::function<std::shared_ptr<ui::ViewController>()>;

void registerMaker(Screen s, Maker m);
// A new screen, or null when none is registered.
std::shared_ptr<ui::ViewController> make(Screen s);
// Pushes a new screen, animated, on the navigation controller of `from`.
void push(ui::ViewController& from, Screen s);

} // namespace screen_directory
