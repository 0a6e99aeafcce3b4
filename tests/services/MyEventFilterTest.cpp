/*
 * Tests MyEventFilterManager, which narrows catalogue events by kind, profession, specialization,
 * city and start month, and by a free search text, and builds per-facet helpers listing candidates
 * with counts. Most tests use a fixed set of six events and four types. SetUp installs a Catalogue
 * whose candidate lists come from a simple local helper; TearDown clears it, because the catalogue
 * is set on the class rather than on one filter. The last test checks the helpers, built both from
 * a plain event list and from a kept MyEventFilterIndex, against a straightforward recount over
 * random events, once with plain sources and once with MyEventConstantsManager's.
 */
#include "platform/Platform.h"
#include "platform/calendar/LocalizedText.h"
#include "services/MyEventConstantsManager.h"
#include "services/MyEventFilterIndex.h"
#include "services/MyEventFilterManager.h"
#include "support/TestSupport.h"
#include "util/MyUtils.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <random>

using Facet = MyEventFilterManager::Facet;
using testing_support::romeTime;

namespace {

// Fills only the fields that filtering and search read; the start is given as eight digits for
// year, month and day.
MyEvent makeEvent(const std::string& id, const std::string& title, const std::string& type,
                  const std::string& professions, const std::string& specializations,
                  const std::string& city, const std::string& location, const std::string& province,
                  const std::string& start) {
    MyEvent e;
    e.details.eventId = id;
    e.details.title = title;
    e.customFields.event_type = type;
    e.customFields.professions = professions;
    e.customFields.specializations = specializations;
    e.customFields.city = city;
    e.customFields.location = location;
    e.customFields.province = province;
    e.customFields.start_date = start;
    return e;
}

MyEventType makeType(const std::string& id, const std::string& name) {
    MyEventType t;
    t.details.eventTypeId = id;
    t.details.name = name;
    return t;
}

// The distinct values of a text of each event, split at commas, in first-seen order.
std::vector<std::string> distinct(const std::vector<MyEvent>& events,
                                  std::string (*text)(const MyEvent&), bool split) {
    std::vector<std::string> out;
    for (const auto& e : events) {
        std::string t = text(e);
        std::vector<std::string> pieces;
        if (!split)
            pieces.push_back(t);
        else {
            // Splits at every comma and keeps empty pieces; when find returns npos, npos minus
            // start makes substr run to the end, so the last piece is taken before the loop stops.
            // For "a,,b" the pieces are a, an empty one and b.
            std::size_t start = 0;
            while (true) {
                auto comma = t.find(',', start);
                pieces.push_back(t.substr(start, comma - start));
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
        }
        // Pieces MyUtils::isStringEmptyOrNull accepts, and repeats, are dropped; the rest keep
        // their first-seen order.
        for (const auto& p : pieces)
            if (!MyUtils::isStringEmptyOrNull(p) &&
                std::find(out.begin(), out.end(), p) == out.end())
                out.push_back(p);
    }
    return out;
}

// The month through the calendar, independently of the filter's own reading.
std::string calendarMonth(const MyEvent& e) {
    // An unreadable start date gives an empty text, which distinct then leaves out.
    auto d = e.customFields.getStartDate_asDate();
    return d ? platform::current().calendar->formatFixed(*d, "yyyyMM") : std::string();
}

class FilterTest : public ::testing::Test {
protected:
    testing_support::TempDir dir;
    platform::ScopedPlatform scoped{platform::Platform::makeForTests(
        dir.path(), romeTime("2024-03-04 10:00:00"), "Europe/Rome")};

    // Names differ from identifiers so tests can tell which one is shown; tOLD has no event.
    std::vector<MyEventType> types{makeType("tRES", "RES"), makeType("tFAD", "FAD"),
                                   makeType("tOLD", "Archivio"), makeType("tFSC", "FSC")};
    // Event 3 lists a profession twice and has no city, event 5 has no title, and event 6 starts
    // on a day that does not exist, so its month is unreadable; Roma and Roma Eur share a prefix.
    std::vector<MyEvent> events{
        makeEvent("1", "Corso BLS-D", "tRES", "Medico chirurgo,Infermiere", "Cardiologia,Anestesia",
                  "Roma", "Ospedale San Camillo", "RM", "20240315"),
        makeEvent("2", "Cardiologia pratica", "tRES", "Medico chirurgo", "Cardiologia", "Roma Eur",
                  "Centro congressi", "RM", "20240402"),
        makeEvent("3", "Gestione del dolore", "tFAD", "Infermiere,Infermiere", "Anestesia", "", "",
                  "", "20240320"),
        makeEvent("4", "Nutrizione", "tFSC", "Dietista", "Scienza dell'alimentazione", "Milano",
                  "Policlinico", "MI", "20240510"),
        makeEvent("5", "", "tRES", "Farmacista", "Farmacologia", "Napoli", "Aula magna", "NA",
                  "20240402"),
        makeEvent("6", "Corso con data errata", "tFAD", "Medico chirurgo", "Cardiologia", "Torino",
                  "Sala A", "TO", "20240230"),
    };
    MyEventFilterManager filter;

    // Each source works out its candidates from the events held by the index it is handed.
    void SetUp() override {
        MyEventFilterManager::Catalogue c;
        // The lambdas capture this, so the catalogue must be cleared before the fixture goes away,
        // which TearDown does.
        c.getAllEventType = [this] { return types; };
        c.getEventType = [this](const std::string& id) -> std::optional<MyEventType> {
            for (const auto& t : types)
                if (t.details.eventTypeId == id) return t;
            return std::nullopt;
        };
        c.getAllProfessionsInEvents = [](const MyEventFilterIndex& ev) {
            return distinct(
                ev.events(), [](const MyEvent& e) { return e.customFields.professions; }, true);
        };
        c.getAllSpecializationsInEvents = [](const MyEventFilterIndex& ev) {
            return distinct(
                ev.events(), [](const MyEvent& e) { return e.customFields.specializations; }, true);
        };
        c.getAllCitiesInEvents = [](const MyEventFilterIndex& ev) {
            return distinct(
                ev.events(), [](const MyEvent& e) { return e.customFields.city; }, false);
        };
        c.getAllMonthInEvents = [](const MyEventFilterIndex& ev) {
            return distinct(ev.events(), calendarMonth, false);
        };
        MyEventFilterManager::setCatalogue(c);
    }
    void TearDown() override { MyEventFilterManager::setCatalogue({}); }

    static std::vector<std::string> ids(const std::vector<MyEvent>& list) {
        std::vector<std::string> out;
        for (const auto& e : list)
            out.push_back(e.details.eventId);
        return out;
    }
    // Runs the filter with every facet enabled; the default search text is empty rather than
    // absent.
    std::vector<std::string> all(const std::optional<std::string>& key = std::string()) {
        return ids(filter.getEventsFiltered(events, key, true, true, true, true, true));
    }
};

using Ids = std::vector<std::string>;

} // namespace

// With no selection, an empty, absent or omitted search text leaves all six events in input order.
TEST_F(FilterTest, NothingSelectedGivesTheInput) {
    EXPECT_EQ(all(), (Ids{"1", "2", "3", "4", "5", "6"}));
    EXPECT_EQ(all(std::nullopt), (Ids{"1", "2", "3", "4", "5", "6"}));
    EXPECT_EQ(ids(filter.getEventsFiltered(events)), (Ids{"1", "2", "3", "4", "5", "6"}));
}

// A selection lists its facets in the order kind, profession, specialization, city, month. Roma
// also picks up Roma Eur because values match by containment, and month 202404 skips event 6,
// whose date cannot be read.
TEST_F(FilterTest, EachFacetAloneAndTogether) {
    struct Case {
        const char* name;
        MyEventFilterManager::Selections s;
        Ids expect;
    } cases[] = {
        {"kind", {{"tRES"}, {}, {}, {}, {}}, {"1", "2", "5"}},
        {"two kinds", {{"tFSC", "tFAD"}, {}, {}, {}, {}}, {"3", "4", "6"}},
        {"profession anywhere in the list", {{}, {"Infermiere"}, {}, {}, {}}, {"1", "3"}},
        {"specialization", {{}, {}, {"Cardiologia"}, {}, {}}, {"1", "2", "6"}},
        {"city prefix keeps both cities", {{}, {}, {}, {"Roma"}, {}}, {"1", "2"}},
        {"month, unreadable start fails", {{}, {}, {}, {}, {"202404"}}, {"2", "5"}},
        {"kind and profession", {{"tRES"}, {"Medico chirurgo"}, {}, {}, {}}, {"1", "2"}},
        {"all five", {{"tRES"}, {"Medico chirurgo"}, {"Cardiologia"}, {"Roma"}, {"202404"}}, {"2"}},
        {"no match", {{"tOLD"}, {}, {}, {}, {}}, {}},
    };
    // Every case overwrites all five selections, so nothing carries over from the case before.
    for (const auto& k : cases) {
        filter.setFilter_EventType(k.s.eventTypeIds);
        filter.setFilter_Professions(k.s.professionsIds);
        filter.setFilter_Specializations(k.s.specializationIds);
        filter.setFilter_Cities(k.s.cityIds);
        filter.setFilter_Month(k.s.monthIds);
        EXPECT_EQ(all(), k.expect) << k.name;
        EXPECT_EQ(ids(filter.getEventsFiltered(events)), k.expect) << k.name;
        // The search text alone ignores every selection.
        EXPECT_EQ(ids(filter.getEventsFilteredOnly(events, "Corso")), (Ids{"1", "6"})) << k.name;
    }
}

// A facet filters only when its flag is on and it has a selection: with kind off only Napoli
// applies (event 5), with city off only the kind (1, 2, 5), with all off everything passes. A
// reset facet reads as disabled.
TEST_F(FilterTest, AFacetAppliesOnlyWhenEnabledAndSelected) {
    filter.setFilter_EventType({"tRES"});
    filter.setFilter_Cities({"Napoli"});
    EXPECT_EQ(ids(filter.getEventsFiltered(events, "", false, true, true, true, true)), (Ids{"5"}));
    EXPECT_EQ(ids(filter.getEventsFiltered(events, "", true, true, true, false, true)),
              (Ids{"1", "2", "5"}));
    EXPECT_EQ(ids(filter.getEventsFiltered(events, "", false, false, false, false, false)),
              (Ids{"1", "2", "3", "4", "5", "6"}));
    filter.resetFilter_Cities();
    EXPECT_FALSE(filter.isEnabledFilter_Cities());
    EXPECT_TRUE(filter.isEnabledFilter_EventType());
    EXPECT_EQ(all(), (Ids{"1", "2", "5"}));
}

// Search is case-sensitive and looks in title, specializations, province, city, location and
// professions; null in any letter case, like an empty or absent key, matches everything.
TEST_F(FilterTest, SearchText) {
    struct Case {
        std::optional<std::string> key;
        Ids expect;
    } cases[] = {
        {"Cardiologia", {"1", "2", "6"}}, // title or specializations
        {"cardiologia", {}},              // letter case counts
        {"RM", {"1", "2"}},               // province only
        {"MI", {"4"}},
        {"Napoli", {"5"}}, // no title, found by its city
        {"congressi", {"2"}},
        {"Farmacista", {"5"}},
        {"Ospedale San", {"1"}},
        {"nessuno", {}},
        {"null", {"1", "2", "3", "4", "5", "6"}},
        {"NuLl", {"1", "2", "3", "4", "5", "6"}},
        {"", {"1", "2", "3", "4", "5", "6"}},
        {std::nullopt, {"1", "2", "3", "4", "5", "6"}},
    };
    for (const auto& k : cases)
        EXPECT_EQ(all(k.key), k.expect) << k.key.value_or("<none>");
    // Search and selections combine: Corso matches 1 and 6, and the kind keeps 1.
    filter.setFilter_EventType({"tRES"});
    EXPECT_EQ(all("Corso"), (Ids{"1"}));
}

// Each helper lists sorted candidates with how many events each would match under the other
// facets' selections; the facet's own selection never narrows its own counts.
TEST_F(FilterTest, FacetHelpersCountWithinTheOtherSelections) {
    auto cities = filter.getFilterHelper_Cities(events);
    // Roma counts 2 because Roma Eur contains it.
    EXPECT_EQ(cities.ids, (Ids{"Milano", "Napoli", "Roma", "Roma Eur", "Torino"}));
    EXPECT_EQ(cities.values,
              (Ids{"Milano (1)", "Napoli (1)", "Roma (2)", "Roma Eur (1)", "Torino (1)"}));
    EXPECT_TRUE(cities.idsSelected.empty());
    EXPECT_TRUE(cities.idsInvalid.empty());

    // A profession listed twice by one event counts once.
    auto professions = filter.getFilterHelper_Professions(events);
    EXPECT_EQ(professions.ids, (Ids{"Dietista", "Farmacista", "Infermiere", "Medico chirurgo"}));
    EXPECT_EQ(professions.values,
              (Ids{"Dietista (1)", "Farmacista (1)", "Infermiere (2)", "Medico chirurgo (3)"}));

    filter.setFilter_EventType({"tRES"});
    filter.setFilter_Professions({"Medico chirurgo"});
    professions = filter.getFilterHelper_Professions(events);
    // Counted over the RES events 1, 2 and 5, with the profession selection itself ignored: event
    // 5 adds Farmacista, event 1 adds Infermiere.
    EXPECT_EQ(professions.values, (Ids{"Farmacista (1)", "Infermiere (1)", "Medico chirurgo (2)"}));
    EXPECT_EQ(professions.idsSelected, (Ids{"Medico chirurgo"}));
    auto specializations = filter.getFilterHelper_Specializations(events);
    EXPECT_EQ(specializations.values, (Ids{"Anestesia (1)", "Cardiologia (2)"}));
}

// The kind helper lists stored types sorted by name, identifiers as ids and names as shown text,
// and leaves out tOLD, which no event has.
TEST_F(FilterTest, KindHelperListsStoredTypesWithMatchingEventsByName) {
    auto kinds = filter.getFilterHelper_EventType(events);
    EXPECT_EQ(kinds.ids, (Ids{"tFAD", "tFSC", "tRES"}));
    EXPECT_EQ(kinds.values, (Ids{"FAD (2)", "FSC (1)", "RES (3)"}));

    filter.setFilter_Professions({"Infermiere"});
    filter.setFilter_EventType({"tFSC"});
    kinds = filter.getFilterHelper_EventType(events);
    // With Infermiere selected, events 1 and 3 remain, one RES and one FAD; FSC matches nothing
    // and is left out of the values while idsSelected still lists it.
    EXPECT_EQ(kinds.values, (Ids{"FAD (1)", "RES (1)"}));
    EXPECT_EQ(kinds.idsSelected, (Ids{"tFSC"})); // selected, though it matches nothing here
}

// Months show as localized month and year, and event 6's unreadable date adds no month.
TEST_F(FilterTest, MonthHelperDropsMonthsTheKindRemoves) {
    auto months = filter.getFilterHelper_Month(events);
    EXPECT_EQ(months.ids, (Ids{"202403", "202404", "202405"}));
    EXPECT_EQ(months.values, (Ids{"marzo 2024 (2)", "aprile 2024 (2)", "maggio 2024 (1)"}));

    filter.setFilter_Month({"202403"});
    filter.setFilter_EventType({"tFSC"});
    months = filter.getFilterHelper_Month(events);
    // The month's own selection is ignored, but the FSC kind leaves only event 4, in the fifth
    // month.
    EXPECT_EQ(months.ids, (Ids{"202405"}));
    EXPECT_EQ(months.idsSelected, (Ids{"202403"}));
}

// Display text joins selections with newlines in the order set, repeats kept; a kind shows by name
// or, when unknown, as its id, a month by its localized name, and an empty selection as an empty
// text. A repeated city does not repeat results.
TEST_F(FilterTest, SelectionDisplay) {
    filter.setFilter_Cities({"Roma", "Roma"});
    EXPECT_EQ(filter.getAllFilter_Cities(), "Roma\nRoma");
    EXPECT_EQ(all(), (Ids{"1", "2"}));
    filter.setFilter_EventType({"tRES", "tGONE", "tFAD"});
    EXPECT_EQ(filter.getAllFilter_EventType(), "RES\ntGONE\nFAD");
    filter.setFilter_Month({"202403", "202412"});
    EXPECT_EQ(filter.getAllFilter_Month(), "marzo 2024\ndicembre 2024");
    EXPECT_EQ(filter.getAllFilter_Professions(), "");
    filter.setFilter_Professions({"Infermiere"});
    EXPECT_EQ(filter.getAllFilter_Professions(), "Infermiere");
}

// The resets clear every earlier selection, so only the new kind applies afterwards.
TEST_F(FilterTest, OpeningAListResetsToItsKind) {
    filter.setFilter_Professions({"Farmacista"});
    filter.setFilter_Cities({"Napoli"});
    filter.setFilter_Month({"202404"});
    filter.setFilter_Specializations({"Farmacologia"});
    filter.setFilter_EventType({"tRES"});
    EXPECT_EQ(all(), (Ids{"5"}));
    // What an event list does when it is created.
    filter.resetFilter_EventType();
    filter.resetFilter_Professions();
    filter.resetFilter_Specializations();
    filter.resetFilter_Cities();
    filter.resetFilter_Month();
    filter.setFilter_EventType({"tFAD"});
    EXPECT_EQ(all(), (Ids{"3", "6"}));
    EXPECT_EQ(filter.getAllFilter_Cities(), "");
    // instance() hands back the same object on each call.
    EXPECT_EQ(&MyEventFilterManager::instance(), &MyEventFilterManager::instance());
}

TEST_F(FilterTest, StartMonthAgreesWithTheCalendar) {
    for (const char* text :
         {"20240315", "20240229", "20230229", "20240230", "19000229",  "20000229", "20241301",
          "20240001", "20240100", "20241231", "2024011",  "202403155", "2024-3-1", "",
          "abcdefgh", " 2024031", "+2024031", "17000229", "21000229",  "22610101"}) {
        MyEvent e;
        e.customFields.start_date = text;
        std::string expect = calendarMonth(e);
        // startMonth must agree with the calendar's own reading across real and impossible days,
        // century leap rules, wrong lengths and non-digit text; an unreadable date counts as empty
        // on both sides.
        EXPECT_EQ(MyEventFilterManager::startMonth(e).value_or(""), expect) << '"' << text << '"';
    }
    // Outside what the clock can hold, a start date is unreadable; so is any byte that is not a
    // digit, however close to one.
    for (const std::string& text :
         std::vector<std::string>{"00010101", "15821015", "16770101", "22620101", "99991231",
                                  "2024031:", "2024/315", "2024031?",
                                  "\xb2"
                                  "0240315",
                                  "2024031\xb9", std::string("2024031\0", 8), "2O240315"}) {
        MyEvent e;
        e.customFields.start_date = text;
        // Here the exact nullopt is required, not merely an empty text.
        EXPECT_EQ(MyEventFilterManager::startMonth(e), std::nullopt) << text;
    }
}

TEST_F(FilterTest, ManyTextsThatDifferOnlyInTheMiddleStayApart) {
    // Same length, same first and last eight bytes: a cheap lookup must still tell them apart,
    // and there are more of them than a small table holds.
    std::vector<MyEvent> many;
    Ids selected, expectedKept, expectedCities;
    // Three hundred cities of equal length that differ only in three digits; every seventh is
    // selected, so events 0, 7, 14 and onwards are kept in input order.
    for (int i = 0; i < 300; ++i) {
        char city[32];
        std::snprintf(city, sizeof city, "Comune di %03d Superiore", i);
        many.push_back(makeEvent(std::to_string(i), "Corso", "tRES", "Medico chirurgo",
                                 "Cardiologia", city, "", "", "20240315"));
        if (i % 7 == 0) {
            selected.push_back(city);
            expectedKept.push_back(std::to_string(i));
        }
        expectedCities.push_back(std::string(city) + " (1)");
    }
    filter.setFilter_Cities(selected);
    EXPECT_EQ(ids(filter.getEventsFiltered(many, std::string(), true, true, true, true, true)),
              expectedKept);
    filter.resetFilter_Cities();
    // With no selection, each city counts once, and sorting zero-padded numbers puts the cities in
    // creation order.
    EXPECT_EQ(filter.getFilterHelper_Cities(many).values, expectedCities);
}

namespace {

// The facet helper done the plain way, straight from its definition: the other facets' tests on
// whole texts, then every candidate tried on every remaining event.
bool plainContains(const std::string& a, const std::string& b) {
    // An empty candidate or selection value matches nothing.
    return !b.empty() && a.find(b) != std::string::npos;
}

// The whole, unsplit text a facet is tested on: the kind by its identifier and the month as yyyyMM
// text, empty when unreadable.
std::string plainText(Facet facet, const MyEvent& e) {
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
        return calendarMonth(e);
    }
    return {};
}

// Each event's tested text of each facet, in the order of the Facet values.
using PlainTexts = std::vector<std::vector<std::string>>;

// Rows are indexed by casting a Facet to a number, so this order must follow the enum's values.
PlainTexts plainTexts(const std::vector<MyEvent>& events) {
    PlainTexts out;
    for (const auto& e : events) {
        out.emplace_back();
        for (Facet f : {Facet::EventType, Facet::Professions, Facet::Specializations, Facet::Cities,
                        Facet::Month})
            out.back().push_back(plainText(f, e));
    }
    return out;
}

// The candidates of the four facets after the kind, each from its source over the events.
using PlainCandidates = std::vector<std::vector<std::string>>;

MyEventFilterHelper plainHelper(Facet facet, const std::vector<MyEventType>& types,
                                const PlainCandidates& sourced, const PlainTexts& texts,
                                const MyEventFilterManager::Selections& s) {
    std::vector<std::string> candidates, shown;
    const auto& calendar = *platform::current().calendar;
    // Kind candidates are all stored types, sorted stably by name, whether or not an event has
    // them.
    if (facet == Facet::EventType) {
        auto sorted = types;
        std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
            return a.details.name < b.details.name;
        });
        for (const auto& t : sorted) {
            candidates.push_back(t.details.eventTypeId);
            shown.push_back(t.details.name);
        }
    } else {
        // sourced holds only the four facets after the kind, so Professions, numbered 1, reads
        // entry 0.
        candidates = sourced[static_cast<std::size_t>(facet) - 1];
        platform::calendar::sortLocalizedCaseInsensitive(candidates, calendar.localeId());
        for (const auto& c : candidates) {
            // Month ids are parsed back into dates to show the localized month and year; one that
            // does not parse is shown as it is.
            auto date = facet == Facet::Month ? calendar.parseFixed(c, "yyyyMM") : std::nullopt;
            shown.push_back(date ? calendar.formatLocalized(*date, "MMMM yyyy") : c);
        }
    }
    // An event stays in the base only if, for each other facet with a selection, one selected
    // value is contained in that facet's text.
    std::vector<const std::vector<std::string>*> base;
    for (const auto& t : texts) {
        bool kept = true;
        for (Facet other : {Facet::EventType, Facet::Professions, Facet::Specializations,
                            Facet::Cities, Facet::Month}) {
            if (other == facet || s.of(other).empty()) continue;
            const std::string& text = t[static_cast<std::size_t>(other)];
            kept = kept && std::any_of(s.of(other).begin(), s.of(other).end(),
                                       [&](const auto& v) { return plainContains(text, v); });
        }
        if (kept) base.push_back(&t);
    }
    MyEventFilterHelper helper;
    // Each candidate's count is how many base events contain it; candidates with no match are
    // dropped, even when selected, while idsSelected still lists the whole selection.
    for (std::size_t c = 0; c < candidates.size(); ++c) {
        int count = 0;
        for (const auto* t : base)
            count += plainContains((*t)[static_cast<std::size_t>(facet)], candidates[c]);
        if (count == 0) continue;
        helper.ids.push_back(candidates[c]);
        helper.values.push_back(shown[c] + " (" + std::to_string(count) + ")");
    }
    helper.idsSelected = s.of(facet);
    return helper;
}

// Any of the texts, or none.
std::string anyOf(std::mt19937& rng, const std::vector<std::string>& texts) {
    // Picks one text uniformly; texts must not be empty, and an empty string in it stands for a
    // missing value.
    return texts[std::uniform_int_distribution<std::size_t>(0, texts.size() - 1)(rng)];
}

// A comma-joined list of 0 to 4 of the texts, repeats and empty pieces included.
std::string listOf(std::mt19937& rng, const std::vector<std::string>& texts) {
    std::string out;
    // n runs from 0 to 4; joining with commas turns an empty text into an empty piece.
    for (int k = 0, n = static_cast<int>(rng() % 5); k < n; ++k)
        out += (k ? "," : "") + anyOf(rng, texts);
    return out;
}

} // namespace

TEST_F(FilterTest, FacetHelpersAgreeWithAPlainCount) {
    // Kinds include ones no type has and an empty one; tRES2 contains tRES, so containment
    // counting applies to the kind as well.
    const std::vector<std::string> kinds{"tRES", "tFAD", "tFSC", "tRES2", "tX", ""};
    const std::vector<std::string> professions{
        "Medico chirurgo", "Infermiere", "Infermiere pediatrico", "Farmacista", "", "Medico"};
    const std::vector<std::string> specializations{"Cardiologia", "Anestesia", "Pediatria",
                                                   "Cardiologia pediatrica", ""};
    // Reggio, Emilia holds a comma although cities are not split.
    const std::vector<std::string> cities{"Roma",   "Roma Eur", "Milano",        "Milano Fiori",
                                          "Napoli", "",         "Reggio, Emilia"};
    const std::vector<std::string> dates{"20240315", "20240302", "20240401", "20241130",
                                         "20250115", "20240230", "",         "2024-03-01"};
    // A fixed seed makes every run draw the same events and selections.
    std::mt19937 rng(7);
    std::vector<MyEvent> many;
    for (int i = 0; i < 160; ++i)
        many.push_back(makeEvent(std::to_string(i), "Corso", anyOf(rng, kinds),
                                 listOf(rng, professions), listOf(rng, specializations),
                                 anyOf(rng, cities), "", "", anyOf(rng, dates)));
    // Two catalogues: plain sources that also give candidates spanning a comma, and the app's.
    PlainCandidates plainSources{
        distinct(
            many, [](const MyEvent& e) { return e.customFields.professions; }, true),
        distinct(
            many, [](const MyEvent& e) { return e.customFields.specializations; }, true),
        distinct(
            many, [](const MyEvent& e) { return e.customFields.city; }, false),
        distinct(many, calendarMonth, false)};
    // Extra plain candidates that span a comma or cross a piece boundary check that counting looks
    // at each whole text, not at split pieces.
    plainSources[0].push_back("Medico chirurgo,Infermiere");
    plainSources[0].push_back("iere,Farm");
    plainSources[3].push_back("2024");
    // Expected app candidates, computed straight from the vector, while the helpers get theirs
    // through the index; both must match.
    const PlainCandidates appSources{MyEventConstantsManager::getAllProfessionsInEvents(many),
                                     MyEventConstantsManager::getAllSpecializationsInEvents(many),
                                     MyEventConstantsManager::getAllCitiesInEvents(many),
                                     MyEventConstantsManager::getAllMonthInEvents(many)};
    MyEventFilterManager::Catalogue plain, app;
    plain.getAllEventType = app.getAllEventType = [this] { return types; };
    // Each source hands back a copy of a vector captured by reference, so plainSources must
    // outlive the catalogue's use, which it does within this test.
    auto fixed = [](const std::vector<std::string>& values) {
        return [&values](const MyEventFilterIndex&) { return values; };
    };
    plain.getAllProfessionsInEvents = fixed(plainSources[0]);
    plain.getAllSpecializationsInEvents = fixed(plainSources[1]);
    plain.getAllCitiesInEvents = fixed(plainSources[2]);
    plain.getAllMonthInEvents = fixed(plainSources[3]);
    using Values = std::vector<std::string> (*)(const MyEventFilterIndex&);
    app.getAllProfessionsInEvents =
        static_cast<Values>(&MyEventConstantsManager::getAllProfessionsInEvents);
    app.getAllSpecializationsInEvents =
        static_cast<Values>(&MyEventConstantsManager::getAllSpecializationsInEvents);
    app.getAllCitiesInEvents = static_cast<Values>(&MyEventConstantsManager::getAllCitiesInEvents);
    app.getAllMonthInEvents = static_cast<Values>(&MyEventConstantsManager::getAllMonthInEvents);

    // Selections mix listed values, parts of them, values spanning a comma, empty and absent ones.
    const std::vector<std::vector<std::string>> pools{
        {"tRES", "tFAD", "tFSC", "tOLD", "RES", ""},
        {"Medico chirurgo", "Infermiere", "chirurgo", "Infermiere,Farmacista", "iere,Medico", "",
         "Dietista"},
        {"Cardiologia", "Pediatria", "pediatrica", "Anestesia,Pediatria", "Assente"},
        {"Roma", "Milano Fiori", "Napoli", "Reggio, Emilia", "o, E", "Torino"},
        {"202403", "202411", "2024", "202501", "202402", "03"},
    };
    const PlainTexts texts = plainTexts(many);
    std::size_t counted = 0;
    const Facet facets[] = {Facet::EventType, Facet::Professions, Facet::Specializations,
                            Facet::Cities, Facet::Month};
    // A screen's index lives through many selections, keeping its candidates.
    std::optional<MyEventFilterIndex> index[2];
    // Rounds alternate, even ones plain and odd ones app, and stop once any check fails to keep
    // the output short.
    for (int round = 0; round < 120 && !HasFailure(); ++round) {
        const bool byApp = round % 2;
        MyEventFilterManager::setCatalogue(byApp ? app : plain);
        if (!index[byApp]) index[byApp].emplace(many);
        MyEventFilterManager::Selections s;
        // Each facet gets one to three values from its pool two times in three, and no selection
        // otherwise.
        for (std::size_t f = 0; f < 5; ++f)
            if (rng() % 3 != 0)
                for (int k = 0, n = 1 + static_cast<int>(rng() % 3); k < n; ++k)
                    s.of(facets[f]).push_back(anyOf(rng, pools[f]));
        filter.setFilter_EventType(s.eventTypeIds);
        filter.setFilter_Professions(s.professionsIds);
        filter.setFilter_Specializations(s.specializationIds);
        filter.setFilter_Cities(s.cityIds);
        filter.setFilter_Month(s.monthIds);
        const MyEventFilterIndex& ix = *index[byApp];
        // Each helper is asked twice, from the vector and from the kept index, and both must equal
        // the plain recount.
        const std::pair<MyEventFilterHelper, MyEventFilterHelper> got[] = {
            {filter.getFilterHelper_EventType(many), filter.getFilterHelper_EventType(ix)},
            {filter.getFilterHelper_Professions(many), filter.getFilterHelper_Professions(ix)},
            {filter.getFilterHelper_Specializations(many),
             filter.getFilterHelper_Specializations(ix)},
            {filter.getFilterHelper_Cities(many), filter.getFilterHelper_Cities(ix)},
            {filter.getFilterHelper_Month(many), filter.getFilterHelper_Month(ix)},
        };
        for (std::size_t f = 0; f < 5; ++f) {
            auto expect =
                plainHelper(facets[f], types, byApp ? appSources : plainSources, texts, s);
            counted += expect.ids.size();
            EXPECT_EQ(got[f].first, expect) << "round " << round << ", facet " << f;
            EXPECT_EQ(got[f].second, expect) << "round " << round << ", facet " << f;
        }
    }
    // Guards against random rounds whose helpers all came out empty.
    EXPECT_GT(counted, 1000u); // the rounds do count something
}
