/*
 * Checks that a launcher entry names its desktop file as an application URI with a stable,
 * per-entry object path, and that without a session bus setCount fails and logs that once.
 */
#include "ui/LauncherEntry.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(LauncherEntry, NamesTheAppsDesktopEntryAndLogsAMissingBusOnce) {
    // Before anything in this program has opened the session bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    // Capturing starts before the entry is built, so messages from construction on are counted.
    testing_support::LogCapture log;
    ui::LauncherEntry entry("it.ecmcatalogue.Catalogue.desktop");
    EXPECT_EQ(entry.appUri(), "application://it.ecmcatalogue.Catalogue.desktop");
    const QString path = entry.objectPath();
    EXPECT_TRUE(path.startsWith("/com/canonical/unity/launcherentry/")) << path.toStdString();
    EXPECT_EQ(path, ui::LauncherEntry("it.ecmcatalogue.Catalogue.desktop").objectPath())
        << "stable";
    EXPECT_NE(path, ui::LauncherEntry("other.desktop").objectPath());

    EXPECT_FALSE(entry.setCount(1));
    EXPECT_EQ(entry.count(), 1);
    // A negative count is kept as zero.
    EXPECT_FALSE(entry.setCount(-3));
    EXPECT_EQ(entry.count(), 0);
    // Both failed setCount calls together must leave exactly one such line.
    int lines = 0;
    for (const auto& l : log.lines())
        lines += l.find("the badge does not reach the desktop") != std::string::npos;
    EXPECT_EQ(lines, 1);
}

} // namespace
