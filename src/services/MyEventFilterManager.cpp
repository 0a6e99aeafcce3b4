/*
 * Holds the current selection for five facets and filters events by it. Filtering runs either
 * event by event with cached substring tests or over a prebuilt MyEventFilterIndex. A selected
 * value matches when it occurs as a case-sensitive substring of the event's text; in comma-joined
 * lists, a value without a comma is tested piece by piece. The facet helpers count, for each
 * candidate value of one facet, how many events pass the other facets' selections and contain it.
 * A process-wide catalogue, set with setCatalogue and copied out under a mutex, supplies event
 * types and candidate sources.
 */
#include "services/MyEventFilterManager.h"

#include "platform/Platform.h"
#include "platform/calendar/LocalizedText.h"
#include "services/MyEventFilterIndex.h"
#include "services/TextTable.h"
#include "util/MyUtils.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string_view>

using Facet = MyEventFilterManager::Facet;

namespace {

// Guards catalogueSlot; catalogue() copies under the lock, so callers keep a snapshot that a later
// setCatalogue does not change.
std::mutex catalogueMutex;
MyEventFilterManager::Catalogue& catalogueSlot() {
    static MyEventFilterManager::Catalogue c;
    return c;
}

// A contains B: B occurs in A, case and accents significant; an empty B is in nothing.
bool contains(std::string_view a, std::string_view b) {
    // contains("Head Nurse", "Nurse") is true; contains("nurse", "Nurse") is false.
    return !b.empty() && a.find(b) != std::string_view::npos;
}

// Used for months: any selected value that is a substring matches, so a selected "202403" matches
// the start month 202403.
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
    // Piece-by-piece testing is chosen only for lists, and only when no selected value holds a
    // comma. A comma-free value found in the text cannot cross a comma, so it must lie inside one
    // piece.
    FacetTest(const std::vector<std::string>& selected, bool byPiece) : selected_(selected) {
        byPiece_ = byPiece && std::none_of(selected.begin(), selected.end(), [](const auto& v) {
                       return v.find(',') != std::string::npos;
                   });
    }

    bool operator()(std::string_view text) {
        if (!byPiece_) return cached(text);
        // With selection Nurse and text "Doctor,Head Nurse", "Doctor" fails (and is cached) and
        // "Head Nurse" passes. An empty text gives one empty piece, which matches nothing.
        while (true) {
            auto comma = text.find(',');
            if (cached(text.substr(0, comma))) return true;
            if (comma == std::string_view::npos) return false;
            text.remove_prefix(comma + 1);
        }
    }

private:
    // The first lookup of a text computes its answer and stores it; later lookups reuse it. The
    // cache lives only as long as this FacetTest, which is one call of passing.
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

    // Refers to the caller's selection, which must outlive the test.
    const std::vector<std::string>& selected_;
    bool byPiece_ = false;
    services::TextTable<char> cache_; // 1: no selected value in the text, 2: one is
};

// One facet's test over an index: each distinct piece is tested once. A selected value without a
// comma lies within one piece of a list; one holding a comma is looked for in the whole list.
class ColumnTest {
public:
    // Decides pass or fail once for every distinct piece. In a split column, a selected value
    // holding a comma cannot be decided per piece, so it goes to spanning_; every other value is
    // tested against each piece. The extra last slot stays 0 and stands for an event with no text
    // (kNone).
    ColumnTest(const MyEventFilterIndex::Column& column, const std::vector<std::string>& selected)
        : column_(&column), piecePasses_(column.pieces.size() + 1, 0) { // the last: no text
        std::vector<const std::string*> plain;
        for (const auto& s : selected)
            (column.split && s.find(',') != std::string::npos ? spanning_ : plain).push_back(&s);
        for (std::size_t p = 0; p < column.pieces.size(); ++p)
            piecePasses_[p] = std::any_of(plain.begin(), plain.end(), [&](const std::string* s) {
                return contains(column.pieces[p], *s);
            });
    }

    // Clears the marks of the events that fail; lists are read only for the events still marked.
    void apply(std::vector<char>& kept) const {
        const auto& column = *column_;
        if (!column.split) { // a text is its one piece
            const std::size_t none = column.pieces.size();
            // min maps kNone to the extra slot, so an event with an unreadable month fails; &=
            // keeps an already cleared mark cleared.
            for (std::size_t e = 0; e < kept.size(); ++e)
                kept[e] &= piecePasses_[std::min<std::size_t>(column.texts[e], none)];
            return;
        }
        // Only events still marked are examined, so facets applied earlier shorten this pass.
        for (std::size_t e = 0; e < kept.size(); ++e)
            if (kept[e]) kept[e] = passes(column.texts[e]);
    }

private:
    // Passes as soon as one piece passed; only otherwise are comma-holding values tried against
    // the whole list rebuilt by Column::text. A selected "A,B" passes pieces A, B but not pieces
    // B, A.
    char passes(std::uint32_t text) const {
        for (auto piece : column_->piecesOf(text))
            if (piecePasses_[piece]) return 1;
        if (spanning_.empty()) return 0;
        const std::string whole = column_->text(text);
        return std::any_of(spanning_.begin(), spanning_.end(),
                           [&](const std::string* s) { return contains(whole, *s); });
    }

    const MyEventFilterIndex::Column* column_;
    std::vector<char> piecePasses_;
    std::vector<const std::string*> spanning_;
};

// The free-text search: the key as a case-sensitive substring of the title, city, location,
// profession list, specialization list or province.
bool matchesKey(const MyEvent& e, const std::string& key) {
    const auto& f = e.customFields;
    return contains(e.details.title, key) || contains(f.city, key) || contains(f.location, key) ||
           contains(f.professions, key) || contains(f.specializations, key) ||
           contains(f.province, key);
}

// Reads n decimal digits without checking them; startMonthNumber checks all eight characters
// first.
int digits(const std::string& s, std::size_t from, std::size_t n) {
    int v = 0;
    for (std::size_t i = from; i < from + n; ++i)
        v = v * 10 + (s[i] - '0');
    return v;
}

// Joins the parts with newlines and no trailing one; an empty list gives an empty text.
std::string join(const std::vector<std::string>& parts) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += "\n";
        out += parts[i];
    }
    return out;
}

// Month names come from the calendar's formatter, which is slow to build: keep each text.
std::string cachedMonthDisplay(const std::string& month) {
    static std::mutex mutex;
    static std::map<std::string, std::string> cache;
    const auto& calendar = *platform::current().calendar;
    // The key includes locale and time zone, so a change in either builds new texts instead of
    // reusing old ones.
    std::string key = calendar.localeId() + "|" + calendar.timeZoneId() + "|" + month;
    {
        std::lock_guard lock(mutex);
        if (auto it = cache.find(key); it != cache.end()) return it->second;
    }
    // The lock is released while formatting, so two threads may format the same month; emplace
    // leaves an entry already stored in place.
    std::string text = month;
    // A text that does not parse as yyyyMM is shown as given.
    if (auto date = calendar.parseFixed(month, "yyyyMM"))
        text = calendar.formatLocalized(*date, "MMMM yyyy");
    std::lock_guard lock(mutex);
    // The whole cache is dropped once it holds more than 4096 entries, which bounds its size.
    if (cache.size() > 4096) cache.clear();
    cache.emplace(std::move(key), text);
    return text;
}

} // namespace

// Maps a facet to its selection list; a value outside the five facets falls back to the event-type
// list.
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
    // Shares the mapping with the const overload and returns the same member without const.
    return const_cast<std::vector<std::string>&>(std::as_const(*this).of(f));
}

MyEventFilterManager& MyEventFilterManager::instance() {
    // The local static is initialised once, even when the first calls come from several threads at
    // once.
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
    // Starts with every selection empty.
    initialize();
}

void MyEventFilterManager::initialize() {
    selections_ = Selections{};
}

// --- filtering ---

namespace {

template <class Events>
std::vector<std::size_t> passing(const Events& events, const MyEventFilterManager::Selections& s,
                                 const std::optional<std::string>& key,
                                 MyEventFilterManager::Enabled enabled) {
    // A facet filters only when it is enabled and has at least one selected value; otherwise every
    // event passes it.
    const bool type = enabled.eventType && !s.eventTypeIds.empty();
    const bool professions = enabled.professions && !s.professionsIds.empty();
    const bool specializations = enabled.specializations && !s.specializationIds.empty();
    const bool city = enabled.city && !s.cityIds.empty();
    const bool month = enabled.month && !s.monthIds.empty();
    // The search runs only when isStringEmptyOrNull accepts the key, and *key is read only then.
    const bool search = !MyUtils::isStringEmptyOrNull(key);
    // Type and city texts are tested whole; profession and specialization lists are tested piece
    // by piece. Each test's cache lasts for this call only.
    FacetTest typeTest(s.eventTypeIds, false), cityTest(s.cityIds, false);
    FacetTest professionsTest(s.professionsIds, true),
        specializationsTest(s.specializationIds, true);
    std::vector<std::size_t> out;
    out.reserve(events.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        const MyEvent& e = eventAt(events, i);
        const auto& f = e.customFields;
        // An event must pass every test, so the cheap ones run first.
        if (type && !typeTest(f.event_type)) continue;
        // Month selections are matched against the start date's yyyyMM; an event without a
        // readable start date fails whenever a month is selected.
        if (month) {
            auto m = MyEventFilterManager::startMonth(e);
            if (!m || !containsAny(*m, s.monthIds)) continue;
        }
        if (city && !cityTest(f.city)) continue;
        if (professions && !professionsTest(f.professions)) continue;
        if (specializations && !specializationsTest(f.specializations)) continue;
        if (search && !matchesKey(e, *key)) continue;
        // Indexes are added in increasing order, so callers can map them back to the input.
        out.push_back(i);
    }
    return out;
}

} // namespace

std::vector<std::size_t> MyEventFilterManager::filterIndexes(const std::vector<MyEvent>& events,
                                                             const Selections& s,
                                                             const std::optional<std::string>& key,
                                                             Enabled enabled) {
    return passing(events, s, key, enabled);
}

std::vector<std::size_t> MyEventFilterManager::filterIndexes(const MyEventList& events,
                                                             const Selections& s,
                                                             const std::optional<std::string>& key,
                                                             Enabled enabled) {
    return passing(events, s, key, enabled);
}

std::vector<std::size_t>
MyEventFilterManager::searchIndexes(const MyEventList& events,
                                    const std::vector<std::size_t>& among,
                                    const std::optional<std::string>& key) {
    // Without a key, the given indexes come back unchanged. With one, every index must be valid in
    // events, since each entry is dereferenced.
    if (MyUtils::isStringEmptyOrNull(key)) return among;
    std::vector<std::size_t> out;
    out.reserve(among.size());
    for (auto i : among)
        if (matchesKey(*events[i], *key)) out.push_back(i);
    return out;
}

std::vector<MyEvent> MyEventFilterManager::getEventsFiltered(
    const std::vector<MyEvent>& events, const std::optional<std::string>& key,
    bool eventTypeFilterEnabled, bool professionsFilterEnabled, bool specializationFilterEnabled,
    bool cityFilterEnabled, bool monthFilterEnabled) const {
    // Copies each passing event into the result, in input order.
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
    // The empty key means no search, and a facet counts as enabled exactly when it has a
    // selection, so this filters by every current selection.
    return getEventsFiltered(events, std::string(), isEnabledFilter_EventType(),
                             isEnabledFilter_Professions(), isEnabledFilter_Specializations(),
                             isEnabledFilter_Cities(), isEnabledFilter_Month());
}

std::vector<MyEvent>
MyEventFilterManager::getEventsFilteredOnly(const std::vector<MyEvent>& events,
                                            const std::optional<std::string>& key) const {
    // With all facets off only the key search applies; with no key, every event is returned.
    return getEventsFiltered(events, key, false, false, false, false, false);
}

std::optional<std::string> MyEventFilterManager::startMonth(const MyEvent& event) {
    // yyyyMM is returned only for a start date that passes the full check: 20240315 gives 202403,
    // while 2024031 and 20240230 give nothing.
    if (!startMonthNumber(event)) return std::nullopt;
    return event.customFields.start_date.substr(0, 6);
}

std::optional<int> MyEventFilterManager::startMonthNumber(const MyEvent& event) {
    const std::string& t = event.customFields.start_date;
    // Exactly eight characters, yyyyMMdd, with no separators.
    if (t.size() != 8) return std::nullopt;
    // Eight digits: every byte 0x30 to 0x39, its high half 3 before and after adding 6.
    constexpr std::uint64_t highs = 0xF0F0F0F0F0F0F0F0ull, threes = 0x3030303030303030ull;
    std::uint64_t w;
    // memcpy loads the eight bytes into one word regardless of the string's alignment.
    std::memcpy(&w, t.data(), 8);
    // Once every byte is 0x30 to 0x3F, adding 6 cannot carry into a neighbouring byte. '9' (0x39)
    // becomes 0x3F and passes, while ':' (0x3A) becomes 0x40 and fails.
    if ((w & highs) != threes || ((w + 0x0606060606060606ull) & highs) != threes)
        return std::nullopt;
    int year = digits(t, 0, 4), month = digits(t, 4, 2), day = digits(t, 6, 2);
    // Dates the clock cannot hold count as unreadable.
    if (year < kFirstStartYear || year > kLastStartYear) return std::nullopt;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1) return std::nullopt;
    // Gregorian leap rule: 2024 and 2000 are leap years, 1900 and 2023 are not, so 20240229 is
    // accepted and 20230229 rejected.
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    int last = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
    if (day > last) return std::nullopt;
    // Consecutive months get consecutive numbers from 0 for January of kFirstStartYear: that
    // year's December is 11 and the next January is 12.
    return (year - kFirstStartYear) * 12 + month - 1;
}

std::string MyEventFilterManager::monthDisplay(const std::string& month) {
    return cachedMonthDisplay(month);
}

// --- facet helpers ---

MyEventFilterHelper MyEventFilterManager::filterHelper(Facet facet,
                                                       const std::vector<MyEvent>& events,
                                                       const Selections& selections,
                                                       const Catalogue& catalogue) {
    // Asked once, the other facets are tested event by event, stopping at the first that fails
    // (as the lists filter), and only this facet's column is read.
    MyEventFilterIndex::Facets read{};
    // Only this facet's column is read, since the other facets are tested directly on the events.
    read[static_cast<std::size_t>(facet)] = true;
    const MyEventFilterIndex index(events, read);
    // Every other facet is enabled, but passing still skips those with no selection, and this
    // facet's own selection never narrows its counts.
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
    std::vector<char> kept(events.size(), 0);
    // No key is passed, so the counts ignore the text search.
    for (auto i : filterIndexes(events, selections, std::nullopt, others))
        kept[i] = 1;
    return countWithin(facet, index, kept, selections, catalogue);
}

MyEventFilterHelper MyEventFilterManager::filterHelper(Facet facet, const MyEventFilterIndex& index,
                                                       const Selections& selections,
                                                       const Catalogue& catalogue) {
    // The other facets with a selection, those of one piece per event first: they are cheaper.
    std::vector<char> kept(index.size(), 1);
    for (Facet other : {Facet::EventType, Facet::Month, Facet::Cities, Facet::Professions,
                        Facet::Specializations})
        if (other != facet && !selections.of(other).empty()) {
            assert(index.hasColumn(other));
            // Each test clears marks, so the later, list-based tests read only events that
            // survived.
            ColumnTest(index.column(other), selections.of(other)).apply(kept);
        }
    return countWithin(facet, index, kept, selections, catalogue);
}

MyEventFilterHelper MyEventFilterManager::countWithin(Facet facet, const MyEventFilterIndex& index,
                                                      const std::vector<char>& kept,
                                                      const Selections& selections,
                                                      const Catalogue& catalogue) {
    assert(index.hasColumn(facet));
    // A copy of the candidates, in which values and shown stay parallel.
    auto candidates = index.candidates(facet, catalogue);
    const auto& values = candidates.values;

    // The events left, by their text.
    const auto& column = index.column(facet);
    // perText counts the kept events for each text number; events with no readable month (kNone)
    // are never counted.
    std::vector<int> perText(column.textCount(), 0);
    for (std::size_t e = 0; e < kept.size(); ++e)
        if (kept[e] && column.texts[e] != MyEventFilterIndex::kNone) ++perText[column.texts[e]];

    // A candidate without a comma lies within one piece of a list, so each piece's candidates
    // are found once; one holding a comma is looked for in the whole list.
    std::vector<std::uint32_t> plain, spanning;
    // In a column that is not split, every candidate is plain, since a whole text is its one
    // piece.
    for (std::uint32_t c = 0; c < values.size(); ++c)
        (column.split && values[c].find(',') != std::string::npos ? spanning : plain).push_back(c);
    // within[p] lists the plain candidates contained in piece p. It is filled the first time a
    // text with kept events uses that piece, and looked marks the pieces already done.
    std::vector<std::vector<std::uint32_t>> within(column.pieces.size());
    std::vector<char> looked(column.pieces.size(), 0);
    std::vector<int> counts(values.size(), 0);
    std::vector<std::uint32_t> lastText(values.size(), MyEventFilterIndex::kNone);
    // Kept events with list "A,B" three times and "B,C" twice give perText 3 and 2, so candidate B
    // counts 5, A counts 3 and C counts 2.
    for (std::uint32_t t = 0; t < perText.size(); ++t) {
        if (perText[t] == 0) continue;
        for (auto piece : column.piecesOf(t)) {
            if (!looked[piece]) {
                looked[piece] = 1;
                for (auto c : plain)
                    if (contains(column.pieces[piece], values[c])) within[piece].push_back(c);
            }
            // A candidate contained in two pieces of one text, such as Nurse in "Nurse,Head
            // Nurse", would otherwise count that text twice. Texts are visited in increasing
            // order, so comparing with the last text is enough.
            for (auto c : within[piece])
                if (lastText[c] != t) { // one text counts once, even listing a value twice
                    lastText[c] = t;
                    counts[c] += perText[t];
                }
        }
        // Comma-holding candidates are checked once against the whole rebuilt list; each text is
        // visited once, so no repeat check is needed.
        if (!spanning.empty()) {
            const std::string text = column.text(t);
            for (auto c : spanning)
                if (contains(text, values[c])) counts[c] += perText[t];
        }
    }

    MyEventFilterHelper helper;
    for (std::size_t c = 0; c < values.size(); ++c) {
        int count = counts[c];
        // Candidates matching no kept event are left out, so ids holds only values with at least
        // one match, parallel to values.
        if (count <= 0) continue;
        helper.ids.push_back(values[c]);
        // For example "Nurse (5)"; for months the shown form is the localized month name.
        helper.values.push_back(candidates.shown[c] + " (" + std::to_string(count) + ")");
    }
    // The facet's own selection is returned whether or not its values are still among ids.
    helper.idsSelected = selections.of(facet);
    return helper;
}

std::string MyEventFilterManager::display(Facet facet) const {
    std::vector<std::string> parts;
    // The catalogue is copied only for event types, the one facet that needs it.
    Catalogue c = facet == Facet::EventType ? catalogue() : Catalogue{};
    for (const auto& id : selections_.of(facet)) {
        if (facet == Facet::Month) {
            parts.push_back(monthDisplay(id));
        } else if (facet == Facet::EventType) {
            // A catalogue without getEventType shows every id as it is.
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
    }                                                                                              \
    MyEventFilterHelper MyEventFilterManager::getFilterHelper_##Name(                              \
        const MyEventFilterIndex& events) const {                                                  \
        return filterHelper(FacetValue, events, selections_, catalogue());                         \
    }

// Each line defines, for one facet, its setter, reset, enabled check, display text and both helper
// forms. setFilter replaces the selection with a copy of ids, and isEnabled is true exactly when
// the selection is non-empty. The helpers use the catalogue current at the time of the call.
ECM_FILTER_FACET(EventType, Facet::EventType)
ECM_FILTER_FACET(Professions, Facet::Professions)
ECM_FILTER_FACET(Specializations, Facet::Specializations)
ECM_FILTER_FACET(Cities, Facet::Cities)
ECM_FILTER_FACET(Month, Facet::Month)

#undef ECM_FILTER_FACET
