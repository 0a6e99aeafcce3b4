/*
 * Builds the numbered columns of a MyEventFilterIndex in one pass over the events and serves each
 * facet's candidate values. A ColumnNumbering per text facet turns each event's text into a number
 * and records the text's pieces. Before a full table lookup it tries two small direct-mapped
 * caches of recent lists and recent pieces. The month column is numbered by start-month number
 * instead. Candidate lists come from the shared catalogue on first request and are kept per
 * language and time zone. Event types are the exception: they are reread and sorted by name on
 * every call.
 */
#include "services/MyEventFilterIndex.h"

#include "platform/Platform.h"
#include "platform/calendar/LocalizedText.h"
#include "services/TextTable.h"

#include <algorithm>
#include <bit>
#include <string_view>

using Facet = MyEventFilterManager::Facet;

namespace {

// Columns and kept candidates are stored in arrays indexed by the Facet's underlying value.
std::size_t columnSlot(Facet facet) {
    return static_cast<std::size_t>(facet);
}

// Numbers the texts of one column as they are met, with their pieces. Whole texts that are not
// split (kinds, cities) repeat and are numbered once. A list met again shortly is often the same
// list: one just met with the same length and outer words is compared whole and reused, while
// any other list is split afresh (a full lookup of every list would cost more than it saves).
// Pieces are few and met over and over: the one last met with the same length and outer words
// is compared first, before the full lookup.
class ColumnNumbering {
public:
    // Only split columns use the list cache, so a column that is not split gets an empty one; the
    // piece cache is always allocated.
    explicit ColumnNumbering(MyEventFilterIndex::Column& column)
        : column_(column), recentLists_(column.split ? kRecentLists : 0),
          recentPieces_(kRecentPieces) {}

    std::uint32_t operator()(std::string_view text) {
        if (!column_.split) return pieceNumber(text); // a text is its one piece
        // A new list's number is the count of texts recorded so far. Example: the first list "A,B"
        // gives pieces A=0 and B=1, pieceIds [0,1], pieceStart [0,2] and number 0. Then "B,C" adds
        // C=2, giving pieceIds [0,1,1,2], pieceStart [0,2,4] and number 1.
        const auto next = static_cast<std::uint32_t>(column_.textCount());
        // The slot is picked by the low bits of the hash, which needs kRecentLists to be a power
        // of two. A different list landing in the same slot replaces it, and the replaced list is
        // numbered afresh if met again.
        Recent& recent = recentLists_[outerHash(text) & (kRecentLists - 1)];
        // An untouched slot still holds kNone, so it can never match.
        if (recent.id != MyEventFilterIndex::kNone && services::text_words::same(recent.text, text))
            return recent.id;
        recent = {text, next};
        services::forEachPiece(
            text, [&](std::string_view piece) { column_.pieceIds.push_back(pieceNumber(piece)); });
        column_.pieceStart.push_back(static_cast<std::uint32_t>(column_.pieceIds.size()));
        return next;
    }

private:
    static constexpr std::size_t kRecentLists = 1024, kRecentPieces = 256;
    struct Recent {
        std::string_view text; // within the events, which outlive the numbering
        std::uint32_t id = MyEventFilterIndex::kNone;
    };

    // Mixes the length with the first and last eight bytes, which overlap below 16 bytes; below 8
    // bytes it uses one packed word. Equal hashes are never trusted alone: both callers confirm a
    // hit with a full comparison.
    static std::uint64_t outerHash(std::string_view t) {
        using services::text_words::load;
        const std::size_t n = t.size();
        std::uint64_t h = n < 8 ? services::text_words::shortWord(t.data(), n)
                                : load(t.data()) ^ std::rotl(load(t.data() + n - 8), 23);
        h = (h + n) * 0x9E3779B97F4A7C15ull;
        return h ^ (h >> 29);
    }

    // Checks the recent-piece slot first, then the full table; a new piece gets the next index in
    // pieces.
    std::uint32_t pieceNumber(std::string_view piece) {
        Recent& recent = recentPieces_[outerHash(piece) & (kRecentPieces - 1)];
        if (recent.id != MyEventFilterIndex::kNone &&
            services::text_words::same(recent.text, piece))
            return recent.id;
        auto [id, fresh] = pieces_.find(piece);
        if (fresh) {
            *id = static_cast<std::uint32_t>(column_.pieces.size());
            column_.pieces.emplace_back(piece);
            // In a column that is not split, a new piece is also a new text, so its pieceIds and
            // pieceStart entries are added here and the text number equals the piece number.
            if (!column_.split) {
                column_.pieceIds.push_back(*id);
                column_.pieceStart.push_back(static_cast<std::uint32_t>(column_.pieceIds.size()));
            }
        }
        // The slot is refreshed even after a table hit, so the next repeat of this piece skips the
        // table.
        recent = {piece, *id};
        return *id;
    }

    MyEventFilterIndex::Column& column_;
    services::TextTable<std::uint32_t> pieces_;
    // recentLists_ is empty for a column that is not split; operator() returns before reading it
    // in that case.
    std::vector<Recent> recentLists_, recentPieces_;
};

} // namespace

// Rebuilds the text by joining its pieces with commas; for a column that is not split this is just
// its single piece.
std::string MyEventFilterIndex::Column::text(std::uint32_t text) const {
    std::string out;
    bool first = true;
    for (auto id : piecesOf(text)) {
        if (!first) out += ',';
        first = false;
        out += pieces[id];
    }
    return out;
}

// Keeps a pointer to the vector so that events() can return it; the vector must outlive the index.
MyEventFilterIndex::MyEventFilterIndex(const std::vector<MyEvent>& events, Facets read)
    : events_(&events), size_(events.size()), read_(read) {
    readColumns(events);
}

// events_ stays null here, so events() must not be called on an index built this way.
MyEventFilterIndex::MyEventFilterIndex(const MyEventList& events, Facets read)
    : size_(events.size()), read_(read) {
    readColumns(events);
}

// Numbers every requested column in one pass; columns not requested keep only their initial
// pieceStart entry. Only professions and specializations are split.
template <class Events> void MyEventFilterIndex::readColumns(const Events& events) {
    const Facets read = read_;
    auto& type = columns_[columnSlot(Facet::EventType)];
    auto& professions = columns_[columnSlot(Facet::Professions)];
    auto& specializations = columns_[columnSlot(Facet::Specializations)];
    auto& city = columns_[columnSlot(Facet::Cities)];
    auto& month = columns_[columnSlot(Facet::Month)];
    professions.split = specializations.split = true;
    for (std::size_t c = 0; c < columns_.size(); ++c)
        if (read[c]) columns_[c].texts.reserve(events.size());
    for (Facet list : {Facet::Professions, Facet::Specializations})
        if (read[columnSlot(list)]) {
            columns_[columnSlot(list)].pieceStart.reserve(events.size() + 1);
            columns_[columnSlot(list)].pieceIds.reserve(events.size() * 3);
        }
    // Each numbering object holds a reference to its column; the columns sit in a fixed array, so
    // those references stay valid for the whole pass.
    ColumnNumbering typeNumber(type), cityNumber(city), professionsNumber(professions),
        specializationsNumber(specializations);
    // Maps a start-month number to its piece id; an entry stays kNone until that month is first
    // met.
    std::vector<std::uint32_t> monthNumber(MyEventFilterManager::kStartMonths, kNone);
    auto reads = [&read](Facet facet) { return read[columnSlot(facet)]; };
    const bool readType = reads(Facet::EventType), readProfessions = reads(Facet::Professions),
               readSpecializations = reads(Facet::Specializations), readCity = reads(Facet::Cities),
               readMonth = reads(Facet::Month);
    for (std::size_t i = 0; i < events.size(); ++i) {
        const auto& e = eventAt(events, i);
        const auto& f = e.customFields;
        // The lists lie elsewhere in memory: ask for those of a few events ahead.
        if (i + 4 < events.size()) {
            __builtin_prefetch(eventAt(events, i + 4).customFields.professions.data());
            __builtin_prefetch(eventAt(events, i + 4).customFields.specializations.data());
        }
        if (readType) type.texts.push_back(typeNumber(f.event_type));
        if (readProfessions) professions.texts.push_back(professionsNumber(f.professions));
        if (readSpecializations)
            specializations.texts.push_back(specializationsNumber(f.specializations));
        if (readCity) city.texts.push_back(cityNumber(f.city));
        if (!readMonth) continue;
        std::uint32_t m = kNone;
        // Each distinct readable month becomes one text and one piece with the same id, so
        // pieceIds gets id and pieceStart gets id+1. Start dates 20240315, 20240320 and 20240401
        // give texts 0, 0, 1 and pieces 202403, 202404; an unreadable date stores kNone.
        if (auto n = MyEventFilterManager::startMonthNumber(e)) {
            auto& id = monthNumber[static_cast<std::size_t>(*n)];
            if (id == kNone) {
                id = static_cast<std::uint32_t>(month.pieces.size());
                month.pieces.push_back(f.start_date.substr(0, 6));
                month.pieceIds.push_back(id);
                month.pieceStart.push_back(id + 1);
            }
            m = id;
        }
        month.texts.push_back(m);
    }
}

MyEventFilterIndex::Candidates
MyEventFilterIndex::candidates(Facet facet,
                               const MyEventFilterManager::Catalogue& catalogue) const {
    Candidates out;
    // Event types are never kept. They come from the catalogue's reader on each call and are
    // sorted by name, with equal names keeping the reader's order. The type id is the value and
    // the name its shown form; with no reader set, the result is empty.
    if (facet == Facet::EventType) {
        auto types =
            catalogue.getAllEventType ? catalogue.getAllEventType() : std::vector<MyEventType>{};
        std::stable_sort(types.begin(), types.end(),
                         [](const MyEventType& a, const MyEventType& b) {
                             return a.details.name < b.details.name;
                         });
        for (auto& t : types) {
            out.values.push_back(std::move(t.details.eventTypeId));
            out.shown.push_back(std::move(t.details.name));
        }
        return out;
    }
    // The order and the month names follow the user's language and time zone.
    const auto& calendar = *platform::current().calendar;
    // The kept list is reused only while both locale and time zone are unchanged, since the order
    // and the month names depend on both.
    const std::string locale = calendar.localeId() + "|" + calendar.timeZoneId();
    auto& kept = candidates_[columnSlot(facet)];
    if (!kept || kept->first != locale) {
        // Event types returned earlier, so by this point only Month reaches the last branch.
        const auto& source = facet == Facet::Professions ? catalogue.getAllProfessionsInEvents
                             : facet == Facet::Specializations
                                 ? catalogue.getAllSpecializationsInEvents
                             : facet == Facet::Cities ? catalogue.getAllCitiesInEvents
                                                      : catalogue.getAllMonthInEvents;
        Candidates made;
        // A catalogue without this source gives an empty list; the source is handed this index to
        // read from.
        made.values = source ? source(*this) : std::vector<std::string>{};
        platform::calendar::sortLocalizedCaseInsensitive(made.values, calendar.localeId());
        made.shown.reserve(made.values.size());
        for (const auto& c : made.values)
            made.shown.push_back(facet == Facet::Month ? MyEventFilterManager::monthDisplay(c) : c);
        kept.emplace(locale, std::move(made));
    }
    // Returns a copy, so the caller may change it without touching the kept list.
    return kept->second;
}
