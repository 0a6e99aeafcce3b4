#pragma once

#include "platform/Clock.h"
#include "platform/Json.h"
#include "platform/LocalCalendar.h"

#include <filesystem>
#include <optional>
#include <string>

// The embedded sample catalogue: a template tree in the resources whose dates are written
// relative to the day it is installed, so that current, coming and past courses all exist.
//
// Template texts (a whole string value): "@{day+N}" (or "-N") is the "yyyyMMdd" text of today
// plus N days; "@{stamp+N HH:mm:ss}" is "yyyy-MM-dd HH:mm:ss" on that day at that time.
class SampleCatalogue {
public:
    // The template in the app's resources.
    static std::filesystem::path templateFile();
    // Where the installed tree lives: the application-support folder.
    static std::filesystem::path installedFile();

    // The tree with every template text replaced, dated from `today`'s local day.
    static platform::Json resolve(const platform::Json& tree, platform::TimePoint today,
                                  const platform::LocalCalendar& calendar);

    // Writes the resolved template to `target` unless a tree is already there (an installed
    // catalogue keeps its dates and any edits). Returns an error text on failure.
    static std::optional<std::string> install(const std::filesystem::path& target);
};
