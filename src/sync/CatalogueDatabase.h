#pragma once

#include "platform/rtdb/Database.h"

#include <cstdint>
#include <memory>
#include <string>

// Chooses the database the app synchronises with. ECM_CATALOGUE_DATABASE_URL names it: a path
// or file: URL of a JSON tree, or an http:// or https:// address whose token, if any, is in
// ECM_CATALOGUE_DATABASE_AUTH (never logged). Unset, the embedded sample catalogue is installed
// in the data folder and served from there.
class CatalogueDatabase {
public:
    static constexpr const char* kUrlVariable = "ECM_CATALOGUE_DATABASE_URL";
    static constexpr const char* kAuthVariable = "ECM_CATALOGUE_DATABASE_AUTH";
    // The largest tree file read, in megabytes, from the settings.
    static constexpr const char* kMaxFileKey = "KEY_DATABASE_FILE_MAX_MB";
    static constexpr std::uintmax_t kDefaultMaxFileMegabytes = 512;

    struct Opened {
        std::shared_ptr<platform::rtdb::Database> database; // null on failure
        std::string description; // where the data comes from, safe to print
        std::string error;       // why it could not be opened
    };

    // The database of the environment's choice. With `treeAside`, a tree file is read on a
    // thread of its own (LocalOptions::loadAside): the calling thread goes on at once.
    static Opened openConfigured(bool treeAside = false);
    // The database of an address ("" for the sample catalogue) and token.
    static Opened open(const std::string& address, const std::string& authToken,
                       bool treeAside = false);
    // Opens the configured database with persistence on and installs it for the process.
    static Opened installConfigured(bool treeAside = false);
};
