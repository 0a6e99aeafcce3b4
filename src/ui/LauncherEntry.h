#pragma once

#include <QString>

namespace ui {

// The app's entry in the desktop's dock or panel. Its badge count goes out as the launcher-entry
// signal that docks and panels listen for ("com.canonical.Unity.LauncherEntry", "Update" with
// "count" and "count-visible"). Without a session bus the count goes nowhere; that is logged
// once. Main thread only.
class LauncherEntry {
public:
    static constexpr const char* kInterface = "com.canonical.Unity.LauncherEntry";

    // `desktopId` names the app's desktop entry ("it.ecmcatalogue.Catalogue.desktop"); empty: the
    // application's desktop file name, else its name, with ".desktop".
    explicit LauncherEntry(QString desktopId = {});

    // Shows the count on the entry; 0 hides it. False when the signal could not be sent.
    bool setCount(int count);
    int count() const { return count_; }

    // "application://<desktop id>", how docks tell the entries apart.
    QString appUri() const { return appUri_; }
    // The object path the signal is sent from, derived from the app's address.
    QString objectPath() const;

private:
    QString appUri_;
    int count_ = 0;
    bool reported_ = false;
};

} // namespace ui
