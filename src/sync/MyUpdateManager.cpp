/*
 * Keeps the news and events last-update stamps in the settings store and lets them only move
 * forward. civilFields accepts only the exact "yyyy-MM-dd HH:mm:ss" shape with a real calendar
 * date and returns its six fields, which compare in time order as arrays. moveForward reads the
 * stored stamp, walks the candidates under mutex_ and writes the latest one at most once; the save
 * methods only wrap it.
 */
#include "sync/MyUpdateManager.h"

#include "platform/Platform.h"
#include "util/MyUtils.h"

#include <array>
#include <cctype>

namespace {

// Civil fields of a "yyyy-MM-dd HH:mm:ss" text; nullopt unless the whole text is one valid stamp.
std::optional<std::array<int, 6>> civilFields(std::string_view t) {
    // Each 'd' must be an ASCII digit and every other character must match exactly, so a one-digit
    // month or a 'T' between date and time is rejected.
    constexpr std::string_view shape = "dddd-dd-dd dd:dd:dd";
    if (t.size() != shape.size()) return std::nullopt;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        bool digit = std::isdigit(static_cast<unsigned char>(t[i])) != 0;
        if (shape[i] == 'd' ? !digit : t[i] != shape[i]) return std::nullopt;
    }
    auto num = [&](std::size_t pos, std::size_t len) {
        int v = 0;
        for (std::size_t i = pos; i < pos + len; ++i)
            v = v * 10 + (t[i] - '0');
        return v;
    };
    // The fields run from year down to second, so std::array's lexicographic comparison orders
    // stamps by time.
    std::array<int, 6> f{num(0, 4), num(5, 2), num(8, 2), num(11, 2), num(14, 2), num(17, 2)};
    const int year = f[0], month = f[1], day = f[2];
    if (month < 1 || month > 12 || day < 1) return std::nullopt;
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian rule: for example, year 2000 is leap and 1900 is not, so February has 29 and 28
    // days in them.
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    int limit = days[month - 1] + ((month == 2 && leap) ? 1 : 0);
    // Seconds stop at 59, so a leap second is not a readable stamp.
    if (day > limit || f[3] > 23 || f[4] > 59 || f[5] > 59) return std::nullopt;
    return f;
}

} // namespace

MyUpdateManager& MyUpdateManager::instance() {
    // Function-local statics are created once, under the runtime's own guard.
    static MyUpdateManager* manager = [] {
        // Never deleted; initialize runs once, before the first caller gets the manager.
        auto* m = new MyUpdateManager();
        m->initialize();
        return m;
    }();
    return *manager;
}

bool MyUpdateManager::isReadableStamp(std::string_view text) {
    return civilFields(text).has_value();
}

void MyUpdateManager::saveLastUpdate_News(const std::string& stamp) {
    moveForward(kKeyLastUpdateNews, {stamp});
}

void MyUpdateManager::saveLastUpdate_Events(const std::string& stamp) {
    moveForward(kKeyLastUpdateEvents, {stamp});
}

void MyUpdateManager::saveLastUpdates_Events(const std::vector<std::string>& stamps) {
    moveForward(kKeyLastUpdateEvents, stamps);
}

std::optional<std::string> MyUpdateManager::getLastUpdate_News() const {
    return getDate(kKeyLastUpdateNews);
}

std::optional<std::string> MyUpdateManager::getLastUpdate_Events() const {
    return getDate(kKeyLastUpdateEvents);
}

std::optional<std::string> MyUpdateManager::getDate(std::string_view key) const {
    return platform::current().settings->string(key);
}

void MyUpdateManager::saveDate(std::string_view key, const std::string& value) {
    platform::current().settings->setString(key, value);
}

void MyUpdateManager::moveForward(std::string_view key, const std::vector<std::string>& stamps) {
    // An empty list takes no lock and writes nothing.
    if (stamps.empty()) return;
    std::lock_guard lock(mutex_);
    const auto stored = getDate(key);
    auto latest = stored;
    bool moved = false;
    for (const auto& stamp : stamps) {
        // An absent or empty stamp is replaced by the next candidate unchecked.
        if (MyUtils::isStringEmptyOrNull(latest)) {
            latest = stamp;
            moved = true;
            continue;
        }
        auto incoming = civilFields(stamp);
        if (!incoming) continue;
        auto current = civilFields(*latest);
        // An unreadable stored stamp would block every later one: a readable stamp replaces it.
        if (!current || *incoming > *current) {
            latest = stamp;
            moved = true;
        }
    }
    if (moved) saveDate(key, *latest);
}
