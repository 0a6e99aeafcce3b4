/*
 * Turns the template catalogue into one dated from the install day and writes it once. install
 * skips any existing target, reads the template, requires a JSON object, resolves it against the
 * platform clock and calendar, and writes it atomically. resolve copies the tree, and Resolver
 * walks every value, replacing each string that is a whole template text and leaving the rest
 * unchanged.
 */
#include "sync/SampleCatalogue.h"

#include "platform/Paths.h"
#include "platform/Platform.h"
#include "sync/MyUpdateManager.h"

#include <charconv>
#include <system_error>

using platform::Json;

namespace {

struct Resolver {
    platform::TimePoint today;
    const platform::LocalCalendar& calendar;

    // nullopt when the text is not a template.
    std::optional<std::string> expand(const std::string& text) const {
        // The shortest template is four characters, "@{" plus one character plus "}"; any other
        // string stays as it is.
        if (text.size() < 4 || text.compare(0, 2, "@{") != 0 || text.back() != '}') {
            return std::nullopt;
        }
        // body drops "@{" and the closing brace: "@{day+3}" gives "day+3", then "+3" once the
        // prefix is removed.
        std::string_view body(text.data() + 2, text.size() - 3);
        bool stamp = false;
        if (body.starts_with("day")) {
            body.remove_prefix(3);
        } else if (body.starts_with("stamp")) {
            body.remove_prefix(5);
            stamp = true;
        } else {
            return std::nullopt;
        }
        std::string_view time;
        if (stamp) {
            // The offset ends at the first blank and the rest is the time, checked by putting it
            // behind a fixed date so that only the time fields decide.
            auto blank = body.find(' ');
            if (blank == std::string_view::npos) return std::nullopt;
            time = body.substr(blank + 1);
            body = body.substr(0, blank);
            if (!MyUpdateManager::isReadableStamp("2000-01-01 " + std::string(time))) {
                return std::nullopt;
            }
        }
        if (body.empty() || (body[0] != '+' && body[0] != '-')) return std::nullopt;
        int days = 0;
        auto digits = body.substr(1);
        // from_chars must consume every remaining character, so "+3x" or a bare "+" is not a
        // template.
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), days);
        if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
        if (body[0] == '-') days = -days;
        // Counted from the local start of today through the calendar, so "@{day-1}" becomes
        // yesterday's yyyyMMdd text.
        auto day = calendar.addDays(calendar.startOfDay(today), days);
        if (!stamp) return calendar.formatFixed(day, "yyyyMMdd");
        return calendar.formatFixed(day, "yyyy-MM-dd") + " " + std::string(time);
    }

    void walk(Json& node) const {
        if (node.is_object() || node.is_array()) {
            for (auto& child : node)
                walk(child);
        } else if (node.is_string()) {
            // Only string values are replaced; iterating an object visits its values, so keys are
            // never expanded.
            if (auto text = expand(node.get_ref<const std::string&>())) node = *text;
        }
    }
};

} // namespace

std::filesystem::path SampleCatalogue::templateFile() {
    return platform::Paths::resources() / "catalogue" / "catalogue.template.json";
}

std::filesystem::path SampleCatalogue::installedFile() {
    return platform::current().paths->applicationSupport() / "catalogue.json";
}

Json SampleCatalogue::resolve(const Json& tree, platform::TimePoint today,
                              const platform::LocalCalendar& calendar) {
    Json out = tree;
    Resolver{today, calendar}.walk(out);
    return out;
}

std::optional<std::string> SampleCatalogue::install(const std::filesystem::path& target) {
    std::error_code ec;
    // An existing target is never overwritten; if exists fails, the target counts as absent and is
    // written.
    if (std::filesystem::exists(target, ec)) return std::nullopt;
    auto text = platform::readFile(templateFile());
    if (!text) return "cannot read the sample catalogue " + templateFile().string();
    Json tree = platform::json::parseOrNull(*text);
    if (!tree.is_object()) return "the sample catalogue is not a JSON object";
    auto& p = platform::current();
    Json resolved = resolve(tree, p.clock->now(), *p.calendar);
    return platform::writeFileAtomically(target, platform::json::dump(resolved));
}
