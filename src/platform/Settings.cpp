#include "platform/Settings.h"

#include "platform/Log.h"
#include "platform/Paths.h"

#include <chrono>

namespace fs = std::filesystem;

namespace platform {

Settings::Settings(fs::path file) : file_(std::move(file)) {
    load();
}

void Settings::load() {
    if (file_.empty()) return;
    std::error_code ec;
    removeStaleTemporaries(file_);
    if (!fs::exists(file_, ec)) return;
    auto text = readFile(file_);
    Json parsed = text ? json::parseOrNull(*text) : Json();
    if (parsed.is_object()) {
        values_ = std::move(parsed);
        return;
    }
    // Keep the unreadable file for inspection and start from defaults.
    auto stamp = std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
    fs::path aside = file_;
    aside += ".corrupt-" + std::to_string(stamp);
    fs::rename(file_, aside, ec);
    if (ec)
        log("Settings: unreadable file " + file_.string() + " could not be kept aside (" +
            ec.message() + "); starting with defaults");
    else
        log("Settings: unreadable file " + file_.string() + " kept as " + aside.string() +
            "; starting with defaults");
}

Json Settings::value(std::string_view key) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    return it == values_.end() ? Json() : *it;
}

std::optional<std::string> Settings::string(std::string_view key) const {
    Json v = value(key);
    if (!v.is_string()) return std::nullopt;
    return v.get<std::string>();
}

std::optional<bool> Settings::boolean(std::string_view key) const {
    Json v = value(key);
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number()) return v.get<double>() != 0;
    return std::nullopt;
}

void Settings::setValue(std::string_view key, Json value) {
    std::lock_guard lock(mutex_);
    if (value.is_null())
        values_.erase(std::string(key));
    else
        values_[std::string(key)] = std::move(value);
    flushLocked();
}

void Settings::remove(std::string_view key) {
    setValue(key, Json());
}

void Settings::flushLocked() {
    if (file_.empty()) return;
    if (auto err = writeFileAtomically(file_, json::dump(values_)))
        log("Settings: cannot save " + file_.string() + ": " + *err);
}

} // namespace platform
