#include "services/MyEventFilterManager.h"

#include "platform/Platform.h"
#include "platform/calendar/LocalizedText.h"
#include "services/TextTable.h"
#include "util/MyUtils.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string_view>

using Facet = MyEventFilterManager::Facet;

namespace {

std::mutex catalogueMutex;
MyEventFilterManager::Catalogue& catalogueSlot() {
    static MyEventFilterManager::Catalogue c;
    return c;
}

// A contains B: B occurs in A, case and accents significant; an empty B is in nothing.
bool contains(std::string_view a, std::string_view b) {
    return !b.empty() && a.find(b) != std::string_view::npos;
}

bool containsAny(const std::string& a, const std::vector<std::string>& selected) {
    for (const auto& s : selected)
        if (contains(a, s)) return true;
    return false;
}

// One facet's test within one filtering. Event texts repeat (cities, kinds, the pieces of
// profession lists), so each distinct text or piece is tested against the selection once. A
// selected value without a comma lies within one comma-separated piece.
class FacetTest {
public:
    FacetTest(const std::vector<std::string>& selected, bool byPiece) : selected_(selected) {
        byPiece_ = byPiece && std::none_of(selected.begin(), selected.end(), [](const auto& v) {
                       return v.find(',') != std::string::npos;
                   });
    }

    bool operator()(std::string_view text) {
        if (!byPiece_) return cached(text);
        while (true) {
            auto comma = text.find(',');
            if (cached(text.substr(0, comma))) return true;
            if (comma == std::string_view::npos) return false;
            text.remove_prefix(comma + 1);
        }
    }

private:
    bool cached(std::string_view text) {
        auto [answer, fresh] = cache_.find(text);
        if (fresh) {
            *answer = 1;
            for (const auto& v : selected_)
                if (contains(text, v)) {
                    *answer = 2;
                    break;
                }
        }
        return *answer == 2;
    }

    const std::vector<std::string>& selected_;
    bool byPiece_ = false;
    services::TextTable<char> cache_; // 1: no selected value in the text, 2: one is
};

bool matchesKey(const MyEvent& e, const std::string& key) {
    const auto& f = e.customFields;
    return contains(e.details.title, key) || contains(f.city, key) || contains(f.location, key) ||
           contains(f.professions, key) || contains(f.specializations, key) ||
           contains(f.province, key);
}

int digits(const std::string& s, std::size_t from, std::size_t n) {
    int v = 0;
    for (std::size_t i = from; i < from + n; ++i)
        v = v * 10 + (s[i] - '0');
    return v;
}

std::string join(const std::vector<std::string>& parts) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += "\n";
        out += parts[i];
    }
    return out;
}

// For each candidate, the number of texts containing it. A candidate without a comma lies
// within one comma-separated piece of a text, and texts share few distinct pieces (cities,
// months, professions), so each distinct piece is tested once; a candidate holding a comma is
// tested on every text.
std::vector<int> countContaining(const std::vector<std::string_view>& texts,
                                 const std::vector<std::string>& candidates) {
    std::vector<std::size_t> plain, spanning;
    for (std::size_t c = 0; c < candidates.size(); ++c)
        (candidates[c].find(',') == std::string::npos ? plain : spanning).push_back(c);
    services::TextTable<std::vector<std::size_t>> matches;
    std::vector<std::size_t> lastText(candidates.size(), SIZE_MAX);
    std::vector<int> counts(candidates.size(), 0);
    for (std::size_t t = 0; t < texts.size(); ++t) {
        std::string_view rest = texts[t];
        while (true) {
            auto comma = rest.find(',');
            std::string_view piece = rest.substr(0, comma);
            auto [found, fresh] = matches.find(piece);
            if (fresh)
                for (auto c : plain)
                    if (contains(piece, candidates[c])) found->push_back(c);
            for (auto c : *found)
                if (lastText[c] != t) { // one text counts once, even listing a value twice
                    lastText[c] = t;
                    ++counts[c];
                }
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
        for (auto c : spanning)
            if (contains(texts[t], candidates[c])) ++counts[c];
    }
    return counts;
}

// The text field a facet tests (months are computed instead).
const std::string& testedField(Facet facet, const MyEvent& e) {
    switch (facet) {
    case Facet::EventType:
        return e.customFields.event_type;
    case Facet::Professions:
        return e.customFields.professions;
    case Facet::Specializations:
        return e.customFields.specializations;
    case Facet::Cities:
        return e.customFields.city;
    case Facet::Month:
        break;
    }
    return e.customFields.start_date;
}

// Month names come from the calendar's formatter, which is slow to build: keep each text.
std::string cachedMonthDisplay(const std::string& month) {
    static std::mutex mutex;
    static std::map<std::string, std::string> cache;
    const auto& calendar = *platform::current().calendar;
    std::string key = calendar.localeId() + "|" + calendar.timeZoneId() + "|" + month;
    {
        std::lock_guard lock(mutex);
        if (auto it = cache.find(key); it != cache.end()) return it->second;
    }
    std::string text = month;
    if (auto date = calendar.parseFixed(month, "yyyyMM"))
        text = calendar.formatLocalized(*date, "MMMM yyyy");
    std::lock_guard lock(mutex);
    if (cache.size() > 4096) cache.clear();
    cache.emplace(std::move(key), text);
    return text;
}

} // namespace

const std::vector<std::string>& MyEventFilterManager::Selections::of(Facet f) const {
    switch (f) {
    case Facet::EventType:
        return eventTypeIds;
    case Facet::Professions:
        return professionsIds;
    case Facet::Specializations:
        return specializationIds;
    case Facet::Cities:
        return cityIds;
    case Facet::Month:
        return monthIds;
    }
    return eventTypeIds;
}

std::vector<std::string>& MyEventFilterManager::Selections::of(Facet f) {
    return const_cast<std::vector<std::string>&>(std::as_const(*this).of(f));
}

MyEventFilterManager& MyEventFilterManager::instance() {
    static MyEventFilterManager* shared = new MyEventFilterManager(); // kept for the process
    return *shared;
}

void MyEventFilterManager::setCatalogue(Catalogue catalogue) {
    std::lock_guard lock(catalogueMutex);
    catalogueSlot() = std::move(catalogue);
}

MyEventFilterManager::Catalogue MyEventFilterManager::catalogue() {
    std::lock_guard lock(catalogueMutex);
    return catalogueSlot();
}

MyEventFilterManager::MyEventFilterManager() {
    initialize();
}

void MyEventFilterManager::initialize() {
    selections_ = Selections{};
}

// --- filtering ---

std::vector<std::size_t> MyEventFilterManager::filterIndexes(const std::vector<MyEvent>& events,
                                                             const Selections& s,
                                                             const std::optional<std::string>& key,
                                                             Enabled enabled) {
    const bool type = enabled.eventType && !s.eventTypeIds.empty();
    const bool professions = enabled.professions && !s.professionsIds.empty();
    const bool specializations = enabled.specializations && !s.specializationIds.empty();
    const bool city = enabled.city && !s.cityIds.empty();
    const bool month = enabled.month && !s.monthIds.empty();
    const bool search = !MyUtils::isStringEmptyOrNull(key);
    FacetTest typeTest(s.eventTypeIds, false), cityTest(s.cityIds, false);
    FacetTest professionsTest(s.professionsIds, true),
        specializationsTest(s.specializationIds, true);
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const MyEvent& e = events[i];
        const auto& f = e.customFields;
        // An event must pass every test, so the cheap ones run first.
        if (type && !typeTest(f.event_type)) continue;
        if (month) {
            auto m = startMonth(e);
            if (!m || !containsAny(*m, s.monthIds)) continue;
        }
        if (city && !cityTest(f.city)) continue;
        if (professions && !professionsTest(f.professions)) continue;
        if (specializations && !specializationsTest(f.specializations)) continue;
        if (search && !matchesKey(e, *key)) continue;
        out.push_back(i);
    }
    return out;
}

std::vector<MyEvent> MyEventFilterManager::getEventsFiltered(
    const std::vector<MyEvent>& events, const std::optional<std::string>& key,
    bool eventTypeFilterEnabled, bool professionsFilterEnabled, bool specializationFilterEnabled,
    bool cityFilterEnabled, bool monthFilterEnabled) const {
    auto kept = filterIndexes(events, selections_, key,
                              {eventTypeFilterEnabled, professionsFilterEnabled,
                               specializationFilterEnabled, cityFilterEnabled, monthFilterEnabled});
    std::vector<MyEvent> out;
    out.reserve(kept.size());
    for (auto i : kept)
        out.push_back(events[i]);
    return out;
}

std::vector<MyEvent>
MyEventFilterManager::getEventsFiltered(const std::vector<MyEvent>& events) const {
    return getEventsFiltered(events, std::string(), isEnabledFilter_EventType(),
                             isEnabledFilter_Professions(), isEnabledFilter_Specializations(),
                             isEnabledFilter_Cities(), isEnabledFilter_Month());
}

std::vector<MyEvent>
MyEventFilterManager::getEventsFilteredOnly(const std::vector<MyEvent>& events,
                                            const std::optional<std::string>& key) const {
    return getEventsFiltered(events, key, false, false, false, false, false);
}

std::optional<std::string> MyEventFilterManager::startMonth(const MyEvent& event) {
    const std::string& t = event.customFields.start_date;
    if (t.size() != 8 ||
        !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    int year = digits(t, 0, 4), month = digits(t, 4, 2), day = digits(t, 6, 2);
    // Dates the clock cannot hold (before 1678, after 2261) count as unreadable.
    if (year < 1678 || year > 2261) return std::nullopt;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1) return std::nullopt;
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    int last = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
    if (day > last) return std::nullopt;
    return t.substr(0, 6);
}

std::string MyEventFilterManager::monthDisplay(const std::string& month) {
    return cachedMonthDisplay(month);
}

// --- facet helpers ---

MyEventFilterHelper MyEventFilterManager::filterHelper(Facet facet,
                                                       const std::vector<MyEvent>& events,
                                                       const Selections& selections,
                                                       const Catalogue& catalogue) {
    std::vector<std::string> candidates;
    std::vector<std::string> shown;
    if (facet == Facet::EventType) {
        auto types =
            catalogue.getAllEventType ? catalogue.getAllEventType() : std::vector<MyEventType>{};
        std::stable_sort(types.begin(), types.end(),
                         [](const MyEventType& a, const MyEventType& b) {
                             return a.details.name < b.details.name;
                         });
        for (const auto& t : types) {
            candidates.push_back(t.details.eventTypeId);
            shown.push_back(t.details.name);
        }
    } else {
        const auto& source = facet == Facet::Professions ? catalogue.getAllProfessionsInEvents
                             : facet == Facet::Specializations
                                 ? catalogue.getAllSpecializationsInEvents
                             : facet == Facet::Cities ? catalogue.getAllCitiesInEvents
                                                      : catalogue.getAllMonthInEvents;
        if (source) candidates = source(events);
        platform::calendar::sortLocalizedCaseInsensitive(candidates,
                                                         platform::current().calendar->localeId());
        for (const auto& c : candidates)
            shown.push_back(facet == Facet::Month ? monthDisplay(c) : c);
    }

    Enabled others{true, true, true, true, true};
    switch (facet) {
    case Facet::EventType:
        others.eventType = false;
        break;
    case Facet::Professions:
        others.professions = false;
        break;
    case Facet::Specializations:
        others.specializations = false;
        break;
    case Facet::Cities:
        others.city = false;
        break;
    case Facet::Month:
        others.month = false;
        break;
    }
    std::vector<std::string> months; // storage for the computed month texts
    std::vector<std::string_view> texts;
    auto base = filterIndexes(events, selections, std::nullopt, others);
    if (facet == Facet::Month) months.reserve(base.size());
    texts.reserve(base.size());
    for (auto i : base) {
        if (facet != Facet::Month) {
            texts.push_back(testedField(facet, events[i]));
        } else if (auto m = startMonth(events[i])) {
            months.push_back(std::move(*m));
            texts.push_back(months.back());
        }
    }
    auto counts = countContaining(texts, candidates);

    MyEventFilterHelper helper;
    for (std::size_t c = 0; c < candidates.size(); ++c) {
        int count = counts[c];
        if (count <= 0) continue;
        helper.ids.push_back(candidates[c]);
        helper.values.push_back(shown[c] + " (" + std::to_string(count) + ")");
    }
    helper.idsSelected = selections.of(facet);
    return helper;
}

std::string MyEventFilterManager::display(Facet facet) const {
    std::vector<std::string> parts;
    Catalogue c = facet == Facet::EventType ? catalogue() : Catalogue{};
    for (const auto& id : selections_.of(facet)) {
        if (facet == Facet::Month) {
            parts.push_back(monthDisplay(id));
        } else if (facet == Facet::EventType) {
            auto type = c.getEventType ? c.getEventType(id) : std::nullopt;
            // A kind whose type is not stored shows its id.
            parts.push_back(type ? type->details.name : id);
        } else {
            parts.push_back(id);
        }
    }
    return join(parts);
}

// --- the five facets ---

#define ECM_FILTER_FACET(Name, FacetValue)                                                         \
    void MyEventFilterManager::setFilter_##Name(const std::vector<std::string>& ids) {             \
        auto& s = selections_.of(FacetValue);                                                      \
        s.clear();                                                                                 \
        s.insert(s.end(), ids.begin(), ids.end());                                                 \
    }                                                                                              \
    void MyEventFilterManager::resetFilter_##Name() {                                              \
        selections_.of(FacetValue).clear();                                                        \
    }                                                                                              \
    bool MyEventFilterManager::isEnabledFilter_##Name() const {                                    \
        return !selections_.of(FacetValue).empty();                                                \
    }                                                                                              \
    std::string MyEventFilterManager::getAllFilter_##Name() const {                                \
        return display(FacetValue);                                                                \
    }                                                                                              \
    MyEventFilterHelper MyEventFilterManager::getFilterHelper_##Name(                              \
        const std::vector<MyEvent>& events) const {                                                \
        return filterHelper(FacetValue, events, selections_, catalogue());                         \
    }

ECM_FILTER_FACET(EventType, Facet::EventType)
ECM_FILTER_FACET(Professions, Facet::Professions)
ECM_FILTER_FACET(Specializations, Facet::Specializations)
ECM_FILTER_FACET(Cities, Facet::Cities)
ECM_FILTER_FACET(Month, Facet::Month)

#undef ECM_FILTER_FACET
