#include "platform/Platform.h"
#include "services/MyEventFilterManager.h"
#include "support/TestSupport.h"
#include "util/MyUtils.h"

#include <cstdio>
#include <gtest/gtest.h>

using Facet = MyEventFilterManager::Facet;
using testing_support::romeTime;

namespace {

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
            std::size_t start = 0;
            while (true) {
                auto comma = t.find(',', start);
                pieces.push_back(t.substr(start, comma - start));
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
        }
        for (const auto& p : pieces)
            if (!MyUtils::isStringEmptyOrNull(p) &&
                std::find(out.begin(), out.end(), p) == out.end())
                out.push_back(p);
    }
    return out;
}

// The month through the calendar, independently of the filter's own reading.
std::string calendarMonth(const MyEvent& e) {
    auto d = e.customFields.getStartDate_asDate();
    return d ? platform::current().calendar->formatFixed(*d, "yyyyMM") : std::string();
}

class FilterTest : public ::testing::Test {
protected:
    testing_support::TempDir dir;
    platform::ScopedPlatform scoped{platform::Platform::makeForTests(
        dir.path(), romeTime("2024-03-04 10:00:00"), "Europe/Rome")};

    std::vector<MyEventType> types{makeType("tRES", "RES"), makeType("tFAD", "FAD"),
                                   makeType("tOLD", "Archivio"), makeType("tFSC", "FSC")};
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

    void SetUp() override {
        MyEventFilterManager::Catalogue c;
        c.getAllEventType = [this] { return types; };
        c.getEventType = [this](const std::string& id) -> std::optional<MyEventType> {
            for (const auto& t : types)
                if (t.details.eventTypeId == id) return t;
            return std::nullopt;
        };
        c.getAllProfessionsInEvents = [](const std::vector<MyEvent>& ev) {
            return distinct(
                ev, [](const MyEvent& e) { return e.customFields.professions; }, true);
        };
        c.getAllSpecializationsInEvents = [](const std::vector<MyEvent>& ev) {
            return distinct(
                ev, [](const MyEvent& e) { return e.customFields.specializations; }, true);
        };
        c.getAllCitiesInEvents = [](const std::vector<MyEvent>& ev) {
            return distinct(
                ev, [](const MyEvent& e) { return e.customFields.city; }, false);
        };
        c.getAllMonthInEvents = [](const std::vector<MyEvent>& ev) {
            return distinct(ev, calendarMonth, false);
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
    std::vector<std::string> all(const std::optional<std::string>& key = std::string()) {
        return ids(filter.getEventsFiltered(events, key, true, true, true, true, true));
    }
};

using Ids = std::vector<std::string>;

} // namespace

TEST_F(FilterTest, NothingSelectedGivesTheInput) {
    EXPECT_EQ(all(), (Ids{"1", "2", "3", "4", "5", "6"}));
    EXPECT_EQ(all(std::nullopt), (Ids{"1", "2", "3", "4", "5", "6"}));
    EXPECT_EQ(ids(filter.getEventsFiltered(events)), (Ids{"1", "2", "3", "4", "5", "6"}));
}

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
    filter.setFilter_EventType({"tRES"});
    EXPECT_EQ(all("Corso"), (Ids{"1"}));
}

TEST_F(FilterTest, FacetHelpersCountWithinTheOtherSelections) {
    auto cities = filter.getFilterHelper_Cities(events);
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
    EXPECT_EQ(professions.values, (Ids{"Farmacista (1)", "Infermiere (1)", "Medico chirurgo (2)"}));
    EXPECT_EQ(professions.idsSelected, (Ids{"Medico chirurgo"}));
    auto specializations = filter.getFilterHelper_Specializations(events);
    EXPECT_EQ(specializations.values, (Ids{"Anestesia (1)", "Cardiologia (2)"}));
}

TEST_F(FilterTest, KindHelperListsStoredTypesWithMatchingEventsByName) {
    auto kinds = filter.getFilterHelper_EventType(events);
    EXPECT_EQ(kinds.ids, (Ids{"tFAD", "tFSC", "tRES"}));
    EXPECT_EQ(kinds.values, (Ids{"FAD (2)", "FSC (1)", "RES (3)"}));

    filter.setFilter_Professions({"Infermiere"});
    filter.setFilter_EventType({"tFSC"});
    kinds = filter.getFilterHelper_EventType(events);
    EXPECT_EQ(kinds.values, (Ids{"FAD (1)", "RES (1)"}));
    EXPECT_EQ(kinds.idsSelected, (Ids{"tFSC"})); // selected, though it matches nothing here
}

TEST_F(FilterTest, MonthHelperDropsMonthsTheKindRemoves) {
    auto months = filter.getFilterHelper_Month(events);
    EXPECT_EQ(months.ids, (Ids{"202403", "202404", "202405"}));
    EXPECT_EQ(months.values, (Ids{"marzo 2024 (2)", "aprile 2024 (2)", "maggio 2024 (1)"}));

    filter.setFilter_Month({"202403"});
    filter.setFilter_EventType({"tFSC"});
    months = filter.getFilterHelper_Month(events);
    EXPECT_EQ(months.ids, (Ids{"202405"}));
    EXPECT_EQ(months.idsSelected, (Ids{"202403"}));
}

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
        EXPECT_EQ(MyEventFilterManager::startMonth(e).value_or(""), expect) << '"' << text << '"';
    }
    // Outside what the clock can hold, a start date is unreadable.
    for (const char* text : {"00010101", "15821015", "16770101", "22620101", "99991231"}) {
        MyEvent e;
        e.customFields.start_date = text;
        EXPECT_EQ(MyEventFilterManager::startMonth(e), std::nullopt) << text;
    }
}

TEST_F(FilterTest, ManyTextsThatDifferOnlyInTheMiddleStayApart) {
    // Same length, same first and last eight bytes: a cheap lookup must still tell them apart,
    // and there are more of them than a small table holds.
    std::vector<MyEvent> many;
    Ids selected, expectedKept, expectedCities;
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
    EXPECT_EQ(filter.getFilterHelper_Cities(many).values, expectedCities);
}
