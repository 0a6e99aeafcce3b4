#include "sync/CatalogueDatabase.h"

#include "platform/http/HttpClient.h"
#include "sync/SampleCatalogue.h"

#include <cstdlib>

namespace {
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}
} // namespace

CatalogueDatabase::Opened CatalogueDatabase::openConfigured() {
    return open(environment(kUrlVariable), environment(kAuthVariable));
}

CatalogueDatabase::Opened CatalogueDatabase::open(const std::string& address,
                                                  const std::string& authToken) {
    Opened opened;
    if (address.find_first_not_of(" \t\r\n") == std::string::npos) {
        auto file = SampleCatalogue::installedFile();
        if (auto problem = SampleCatalogue::install(file)) {
            opened.error = *problem;
            return opened;
        }
        opened.database = platform::rtdb::Database::open(file.string(), {}, &opened.error);
        opened.description = "sample catalogue " + file.string();
        return opened;
    }
    platform::rtdb::RestOptions options;
    options.authToken = authToken;
    opened.database = platform::rtdb::Database::open(address, std::move(options), &opened.error);
    // The address itself may carry credentials in its user part or query: print neither.
    opened.description = platform::http::redactUrl(address);
    return opened;
}

CatalogueDatabase::Opened CatalogueDatabase::installConfigured() {
    Opened opened = openConfigured();
    if (opened.database) {
        opened.database->setPersistenceEnabled(true);
        platform::rtdb::Database::setInstance(opened.database);
    }
    return opened;
}
