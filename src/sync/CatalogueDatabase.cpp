/*
 * Picks and opens the database the app syncs with. openConfigured takes the address and token from
 * the environment and hands them to open, which serves the sample catalogue for a blank address
 * and a remote address otherwise. Both paths share the size limit from treeFileOptions.
 * installConfigured then enables persistence and installs the result for the process.
 */
#include "sync/CatalogueDatabase.h"

#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/Settings.h"
#include "platform/http/HttpClient.h"
#include "sync/SampleCatalogue.h"

#include <cstdlib>

namespace {
std::string environment(const char* name) {
    // An unset variable reads as empty, which open takes as a request for the sample catalogue.
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// The limit of the settings: a positive whole number of megabytes, as a number or a text.
platform::rtdb::LocalOptions treeFileOptions(bool treeAside) {
    std::uintmax_t megabytes = CatalogueDatabase::kDefaultMaxFileMegabytes;
    const auto& settings = platform::current().settings;
    platform::Json value =
        settings ? settings->value(CatalogueDatabase::kMaxFileKey) : platform::Json();
    // A number is read through its JSON text, so 256 and "256" both give 256 << 20 = 268435456
    // bytes. 0, -5 or 1.5 fail the digit or positive test and keep the default 512 with a log
    // line. An absent setting, or no settings at all, keeps the default silently.
    std::string text = value.is_string() ? value.get<std::string>() : value.dump();
    if (!value.is_null()) {
        // At most nine digits keeps stoul and the shift by 20 well inside 64 bits.
        if (!text.empty() && text.size() <= 9 &&
            text.find_first_not_of("0123456789") == std::string::npos && std::stoul(text) > 0)
            megabytes = std::stoul(text);
        else
            platform::log(std::string(CatalogueDatabase::kMaxFileKey) +
                          " is not a positive number of megabytes; using " +
                          std::to_string(megabytes));
    }
    platform::rtdb::LocalOptions options;
    options.maxFileBytes = megabytes << 20;
    options.limitName = CatalogueDatabase::kMaxFileKey;
    options.loadAside = treeAside;
    return options;
}
} // namespace

CatalogueDatabase::Opened CatalogueDatabase::openConfigured(bool treeAside) {
    return open(environment(kUrlVariable), environment(kAuthVariable), treeAside);
}

CatalogueDatabase::Opened CatalogueDatabase::open(const std::string& address,
                                                  const std::string& authToken, bool treeAside) {
    Opened opened;
    // An empty or whitespace-only address selects the sample catalogue, installed into its file
    // first. An install problem is returned as the error with no database.
    if (address.find_first_not_of(" \t\r\n") == std::string::npos) {
        auto file = SampleCatalogue::installedFile();
        if (auto problem = SampleCatalogue::install(file)) {
            opened.error = *problem;
            return opened;
        }
        opened.database = platform::rtdb::Database::open(file.string(), {}, &opened.error,
                                                         treeFileOptions(treeAside));
        opened.description = "sample catalogue " + file.string();
        return opened;
    }
    platform::rtdb::RestOptions options;
    options.authToken = authToken;
    opened.database = platform::rtdb::Database::open(address, std::move(options), &opened.error,
                                                     treeFileOptions(treeAside));
    // The address itself may carry credentials in its user part or query: print neither.
    opened.description = platform::http::redactUrl(address);
    return opened;
}

CatalogueDatabase::Opened CatalogueDatabase::installConfigured(bool treeAside) {
    Opened opened = openConfigured(treeAside);
    // Persistence and the process instance are set only when the open succeeded; on failure the
    // caller gets the error alone.
    if (opened.database) {
        opened.database->setPersistenceEnabled(true);
        platform::rtdb::Database::setInstance(opened.database);
    }
    return opened;
}
