// The event filter over a generated catalogue: filtering on all five facets plus a search text,
// and the five facet helpers with their counts (as the filter screen makes them: its events read
// once into an index), beside a plain scan of the titles for the text (the least any filter must
// do). "frame_share" is the time per operation over one 16 ms frame, the baseline of the counts.
#include "platform/Log.h"
#include "platform/Platform.h"
#include "services/MyEventConstantsManager.h"
#include "services/MyEventFilterIndex.h"
#include "services/MyEventFilterManager.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <unistd.h>

namespace {

// Builds a seeded random catalogue of events in three types and times the filter manager over it.
// Each benchmark first touches one process-wide test platform, then fetches a catalogue cached by
// size. configure installs that catalogue as the manager's source of types and candidates and
// fixes a selection on all five facets, so every filter and helper benchmark meets the same
// choices. FrameShare wraps a timed loop and, on leaving scope, turns the whole loop's wall time
// into a per-operation frame share and records the size for the complexity fit. A console reporter
// subclass collects the facet-count runs by size and prints their ratios once all runs end.
const char* const kWords[] = {"Corso",         "Gestione",   "del",     "paziente", "avanzato",
                              "Aggiornamento", "in",         "Corso",   "Corso",    "emergenza",
                              "dolore",        "nutrizione", "farmaci", "diagnosi", "terapia"};

// The events plus the three types their event_type ids point at.
struct Catalogue {
    std::vector<MyEvent> events;
    std::vector<MyEventType> types;
};

// The distribution's bounds are inclusive, so size() - 1 is the last index and each entry is
// equally likely.
std::string pick(std::mt19937& rng, const std::vector<std::string>& from) {
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(rng)];
}

// 24 professions; an event takes one to four of them.
const std::vector<std::string> kProfessions{"Medico chirurgo",
                                            "Infermiere",
                                            "Farmacista",
                                            "Odontoiatra",
                                            "Veterinario",
                                            "Psicologo",
                                            "Biologo",
                                            "Chimico",
                                            "Fisico",
                                            "Ostetrica",
                                            "Fisioterapista",
                                            "Logopedista",
                                            "Dietista",
                                            "Tecnico sanitario di radiologia medica",
                                            "Tecnico sanitario di laboratorio biomedico",
                                            "Assistente sanitario",
                                            "Educatore professionale",
                                            "Igienista dentale",
                                            "Ortottista",
                                            "Podologo",
                                            "Tecnico della prevenzione",
                                            "Terapista occupazionale",
                                            "Infermiere pediatrico",
                                            "Tecnico audiometrista"};
// 40 specializations, drawn like the professions.
const std::vector<std::string> kSpecializations{"Cardiologia",
                                                "Anestesia e rianimazione",
                                                "Medicina generale",
                                                "Pediatria",
                                                "Geriatria",
                                                "Neurologia",
                                                "Oncologia",
                                                "Ortopedia e traumatologia",
                                                "Ginecologia e ostetricia",
                                                "Dermatologia",
                                                "Endocrinologia",
                                                "Gastroenterologia",
                                                "Nefrologia",
                                                "Pneumologia",
                                                "Psichiatria",
                                                "Radiodiagnostica",
                                                "Urologia",
                                                "Oftalmologia",
                                                "Otorinolaringoiatria",
                                                "Malattie infettive",
                                                "Medicina d'urgenza",
                                                "Medicina interna",
                                                "Chirurgia generale",
                                                "Chirurgia vascolare",
                                                "Ematologia",
                                                "Reumatologia",
                                                "Allergologia",
                                                "Igiene e medicina preventiva",
                                                "Medicina del lavoro",
                                                "Medicina legale",
                                                "Farmacologia",
                                                "Patologia clinica",
                                                "Microbiologia",
                                                "Neuropsichiatria infantile",
                                                "Neonatologia",
                                                "Scienza dell'alimentazione",
                                                "Medicina fisica e riabilitazione",
                                                "Cure palliative",
                                                "Continuità assistenziale",
                                                "Direzione sanitaria"};
// 60 cities, one per event.
const std::vector<std::string> kCities{
    "Roma",          "Milano",    "Napoli",  "Torino",  "Palermo",  "Genova",   "Bologna",
    "Firenze",       "Bari",      "Catania", "Venezia", "Verona",   "Messina",  "Padova",
    "Trieste",       "Brescia",   "Parma",   "Prato",   "Taranto",  "Modena",   "Reggio Calabria",
    "Reggio Emilia", "Perugia",   "Ravenna", "Livorno", "Cagliari", "Foggia",   "Rimini",
    "Salerno",       "Ferrara",   "Sassari", "Latina",  "Monza",    "Siracusa", "Pescara",
    "Bergamo",       "Forlì",     "Trento",  "Vicenza", "Terni",    "Bolzano",  "Novara",
    "Piacenza",      "Ancona",    "Andria",  "Arezzo",  "Udine",    "Cesena",   "Lecce",
    "Pesaro",        "La Spezia", "Como",    "Pisa",    "Brindisi", "Roma Eur", "Milano Fiori",
    "Caserta",       "Varese",    "Pistoia", "Lucca"};
// 18 province codes, drawn independently of the city, so an event's province and city need not
// match.
const std::vector<std::string> kProvinces{"RM", "MI", "NA", "TO", "PA", "GE", "BO", "FI", "BA",
                                          "CT", "VE", "VR", "ME", "PD", "TS", "BS", "PR", "PO"};

// The fixed seed gives the same sequence on every run. The type loop uses no random numbers and
// each event draws them in the same order, so the catalogue of 1250 events is exactly the first
// 1250 events of the one of 10000.
Catalogue makeCatalogue(std::size_t n) {
    std::mt19937 rng(42);
    Catalogue c;
    for (const char* kind : {"FAD", "FSC", "RES"}) {
        MyEventType t;
        t.details.eventTypeId = std::string("type-") + kind;
        t.details.name = kind;
        c.types.push_back(t);
    }
    const auto& professions = kProfessions;
    const auto& specializations = kSpecializations;
    const auto& cities = kCities;
    const auto& provinces = kProvinces;
    for (std::size_t i = 0; i < n; ++i) {
        MyEvent e;
        // Ids run from "100000" upward, so up to 900000 events keep six-digit ids.
        e.details.eventId = std::to_string(100000 + i);
        std::string title;
        for (int w = 0; w < 6; ++w)
            title += std::string(w ? " " : "") + kWords[rng() % 15];
        e.details.title = title;
        auto& f = e.customFields;
        f.event_type = c.types[rng() % 3].details.eventTypeId;
        // The draws are with replacement, so one event's list can name the same profession twice.
        for (int k = 0, m = 1 + static_cast<int>(rng() % 4); k < m; ++k)
            f.professions += (k ? "," : "") + pick(rng, professions);
        for (int k = 0, m = 1 + static_cast<int>(rng() % 4); k < m; ++k)
            f.specializations += (k ? "," : "") + pick(rng, specializations);
        f.city = pick(rng, cities);
        // Locations run from "Sede 0" to "Sede 499".
        f.location = "Sede " + std::to_string(rng() % 500);
        f.province = pick(rng, provinces);
        // Month 0..23 spans the two years 2024 and 2025: month 14 gives year 2025 and month 3
        // (March). Days stop at 28, so every date exists in every month.
        int month = static_cast<int>(rng() % 24);
        // Eight digits plus the terminating zero.
        char date[9];
        std::snprintf(date, sizeof date, "%04d%02d%02d", 2024 + month / 12, month % 12 + 1,
                      static_cast<int>(1 + rng() % 28));
        f.start_date = date;
        c.events.push_back(std::move(e));
    }
    return c;
}

class Environment {
public:
    // root_ is declared before scoped_, so it is built first; the platform needs it as its home
    // directory. The per-process name keeps parallel runs apart. The clock is fixed at one
    // instant.
    Environment()
        : root_(std::filesystem::temp_directory_path() /
                ("bench-filter-" + std::to_string(::getpid()))),
          scoped_(platform::Platform::makeForTests(root_, platform::fromMillis(1709542800000),
                                                   "Europe/Rome")) {
        platform::setLogEnabled(false);
    }
    // The error_code overload keeps a failed removal from throwing out of the destructor. The body
    // runs before scoped_ is destroyed, so the directory goes while the platform is still
    // installed.
    ~Environment() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

private:
    std::filesystem::path root_;
    platform::ScopedPlatform scoped_;
};

// A function-local static: the platform is installed on the first call and stays until the process
// exits. Every benchmark calls this before it reads a catalogue or the calendar.
Environment& environment() {
    static Environment env;
    return env;
}

// Each size is built once, on first request. std::map never moves its nodes on insert, so
// references handed out earlier stay valid while later sizes are added.
const Catalogue& catalogue(std::size_t n) {
    static std::map<std::size_t, Catalogue> made;
    auto it = made.find(n);
    if (it == made.end()) it = made.emplace(n, makeCatalogue(n)).first;
    return it->second;
}

// The lambdas capture c by reference, so c must outlive the manager's use of them; the references
// from catalogue() do. setCatalogue is called on the class, not on filter, so the most recent
// configure decides the source for every manager.
void configure(MyEventFilterManager& filter, const Catalogue& c) {
    MyEventFilterManager::Catalogue source;
    source.getAllEventType = [&c] { return c.types; };
    source.getEventType = [&c](const std::string& id) -> std::optional<MyEventType> {
        for (const auto& t : c.types)
            if (t.details.eventTypeId == id) return t;
        return std::nullopt;
    };
    // The candidates come from the app's own sources, as on the filter screen.
    using Values = std::vector<std::string> (*)(const MyEventFilterIndex&);
    source.getAllProfessionsInEvents =
        static_cast<Values>(&MyEventConstantsManager::getAllProfessionsInEvents);
    source.getAllSpecializationsInEvents =
        static_cast<Values>(&MyEventConstantsManager::getAllSpecializationsInEvents);
    source.getAllCitiesInEvents =
        static_cast<Values>(&MyEventConstantsManager::getAllCitiesInEvents);
    source.getAllMonthInEvents = static_cast<Values>(&MyEventConstantsManager::getAllMonthInEvents);
    MyEventFilterManager::setCatalogue(source);
    // Two of the three generated types, so the type facet alone drops about a third of the events.
    filter.setFilter_EventType({"type-RES", "type-FAD"});
    filter.setFilter_Professions({"Medico chirurgo", "Infermiere", "Fisioterapista"});
    filter.setFilter_Specializations(
        {"Cardiologia", "Medicina generale", "Pediatria", "Medicina interna", "Geriatria"});
    // "Roma" and "Milano" also find "Roma Eur" and "Milano Fiori".
    filter.setFilter_Cities({"Roma", "Milano", "Bologna", "Firenze", "Torino", "Napoli"});
    // yyyyMM strings, all inside the 2024–2025 span the generator produces.
    filter.setFilter_Month({"202403", "202404", "202411", "202502", "202506"});
}

// Wall time per operation as a share of one 16 ms frame; linear growth shows in the fitted BigO.
class FrameShare {
public:
    explicit FrameShare(benchmark::State& state)
        : state_(state), start_(std::chrono::steady_clock::now()) {}
    // Both the time and the iteration count cover the whole loop, so the counter is a mean. For
    // example, 10000 iterations over 2 s give 0.2 ms each and a share of 0.2 / 16 = 0.0125. The
    // max with 1 avoids division by zero when no iteration ran. SetComplexityN takes range(0), so
    // only benchmarks whose first argument is the event count should use this.
    ~FrameShare() {
        std::chrono::duration<double> total = std::chrono::steady_clock::now() - start_;
        auto n = static_cast<double>(std::max<benchmark::IterationCount>(state_.iterations(), 1));
        state_.counters["frame_share"] = total.count() / n / 0.016;
        state_.SetComplexityN(state_.range(0));
    }

private:
    benchmark::State& state_;
    std::chrono::steady_clock::time_point start_;
};

void BM_TitleScanBaseline(benchmark::State& state) {
    environment();
    const auto& c = catalogue(static_cast<std::size_t>(state.range(0)));
    {
        FrameShare share(state);
        for (auto _ : state) {
            std::size_t found = 0;
            // Counts the titles holding "Corso", about 74% of them, with one substring search per
            // event.
            for (const auto& e : c.events)
                found += e.details.title.find("Corso") != std::string::npos;
            benchmark::DoNotOptimize(found);
        }
    }
}

void BM_FilterAllFacetsAndText(benchmark::State& state) {
    environment();
    const auto& c = catalogue(static_cast<std::size_t>(state.range(0)));
    MyEventFilterManager filter;
    configure(filter, c);
    std::size_t kept = 0;
    {
        FrameShare share(state);
        for (auto _ : state) {
            // The same text and the selections from configure on every call, so kept below is the
            // size from the last iteration.
            auto out = filter.getEventsFiltered(c.events, "Corso", true, true, true, true, true);
            kept = out.size();
            benchmark::DoNotOptimize(out);
        }
    }

    state.counters["kept"] = static_cast<double>(kept);
}

// What the filter screen does for its five pickers: read its events once into an index (which
// also gives the candidates), then build each facet's helper from it.
void BM_FacetCounts(benchmark::State& state) {
    environment();
    const auto& c = catalogue(static_cast<std::size_t>(state.range(0)));
    MyEventFilterManager filter;
    configure(filter, c);
    {
        FrameShare share(state);
        for (auto _ : state) {
            // The index is rebuilt inside the loop, so its cost is charged to every iteration, as
            // on the screen.
            MyEventFilterIndex index(c.events);
            benchmark::DoNotOptimize(filter.getFilterHelper_EventType(index));
            benchmark::DoNotOptimize(filter.getFilterHelper_Professions(index));
            benchmark::DoNotOptimize(filter.getFilterHelper_Specializations(index));
            benchmark::DoNotOptimize(filter.getFilterHelper_Cities(index));
            benchmark::DoNotOptimize(filter.getFilterHelper_Month(index));
        }
    }
}

// The five helpers each asked with the plain list, so each reads the events afresh.
void BM_FacetCountsEachFromEvents(benchmark::State& state) {
    environment();
    const auto& c = catalogue(static_cast<std::size_t>(state.range(0)));
    MyEventFilterManager filter;
    configure(filter, c);
    {
        FrameShare share(state);
        for (auto _ : state) {
            // Each call receives the raw events, so each makes its own pass over all of them.
            benchmark::DoNotOptimize(filter.getFilterHelper_EventType(c.events));
            benchmark::DoNotOptimize(filter.getFilterHelper_Professions(c.events));
            benchmark::DoNotOptimize(filter.getFilterHelper_Specializations(c.events));
            benchmark::DoNotOptimize(filter.getFilterHelper_Cities(c.events));
            benchmark::DoNotOptimize(filter.getFilterHelper_Month(c.events));
        }
    }
}

// Reading the events into an index alone, and one helper over a ready index.
void BM_IndexOnly(benchmark::State& state) {
    environment();
    const auto& c = catalogue(10000);
    for (auto _ : state) {
        MyEventFilterIndex index(c.events);
        // Reading the month column's storage keeps the built index from being optimized away.
        benchmark::DoNotOptimize(index.column(MyEventFilterManager::Facet::Month).texts.data());
    }
}
BENCHMARK(BM_IndexOnly)->Unit(benchmark::kMicrosecond);

void BM_OneHelper(benchmark::State& state) {
    environment();
    const auto& c = catalogue(10000);
    MyEventFilterManager filter;
    configure(filter, c);
    // Built once, outside the loop, so only the helper's own time is measured.
    MyEventFilterIndex index(c.events);
    for (auto _ : state) {
        switch (state.range(0)) {
        case 0:
            benchmark::DoNotOptimize(filter.getFilterHelper_EventType(index));
            break;
        case 1:
            benchmark::DoNotOptimize(filter.getFilterHelper_Professions(index));
            break;
        case 2:
            benchmark::DoNotOptimize(filter.getFilterHelper_Specializations(index));
            break;
        case 3:
            benchmark::DoNotOptimize(filter.getFilterHelper_Cities(index));
            break;
        case 4:
            benchmark::DoNotOptimize(filter.getFilterHelper_Month(index));
            break;
        }
    }
}
// DenseRange(0, 4) gives arguments 0 to 4, in the order of the switch: type, professions,
// specializations, cities, month.
BENCHMARK(BM_OneHelper)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

} // namespace

// Multiplier 2 from 1250 to 10000 gives the sizes 1250, 2500, 5000 and 10000, and oN fits a line
// through them.
BENCHMARK(BM_TitleScanBaseline)
    ->RangeMultiplier(2)
    ->Range(1250, 10000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FilterAllFacetsAndText)
    ->RangeMultiplier(2)
    ->Range(1250, 10000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FacetCounts)
    ->RangeMultiplier(2)
    ->Range(1250, 10000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FacetCountsEachFromEvents)
    ->RangeMultiplier(2)
    ->Range(1250, 10000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);

namespace {
// The start month through the calendar's parser and formatter, for comparison with startMonth.
void BM_MonthThroughCalendar(benchmark::State& state) {
    environment();
    const auto& c = catalogue(static_cast<std::size_t>(state.range(0)));
    const auto& calendar = *platform::current().calendar;
    // Events whose start date does not parse are skipped. Each iteration converts the whole
    // catalogue, so the reported time covers 10000 events.
    for (auto _ : state)
        for (const auto& e : c.events)
            if (auto d = e.customFields.getStartDate_asDate())
                benchmark::DoNotOptimize(calendar.formatFixed(*d, "yyyyMM"));
}
// Unlike the calendar path, this calls startMonth for every event, with no parse check first.
void BM_MonthFast(benchmark::State& state) {
    environment();
    const auto& c = catalogue(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        for (const auto& e : c.events)
            benchmark::DoNotOptimize(MyEventFilterManager::startMonth(e));
}
} // namespace
BENCHMARK(BM_MonthThroughCalendar)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MonthFast)->Arg(10000)->Unit(benchmark::kMicrosecond);

namespace {
// Prints the facet counts at 10,000 events against one frame, and their growth.
class FrameReporter : public benchmark::ConsoleReporter {
public:
    // Only per-iteration runs are kept; aggregate and complexity rows are passed over.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (run.run_type != Run::RT_Iteration) continue;
            // Runs of other benchmarks go into skipped_, so the reference always binds to some
            // map.
            auto& into = run.run_name.function_name == "BM_FacetCounts" ? millis_
                         : run.run_name.function_name == "BM_FacetCountsEachFromEvents"
                             ? eachMillis_
                             : skipped_;
            // The position of the first digit in the argument text; for "10000" it is 0, and stoi
            // reads the number from there.
            auto slash = run.run_name.args.find_first_of("0123456789");
            if (slash == std::string::npos) continue;
            int n = std::stoi(run.run_name.args.substr(slash));
            // GetAdjustedRealTime is in the benchmark's own unit, microseconds here, so 4000
            // becomes 4 ms. A repeated size overwrites the earlier entry.
            into[n] = run.GetAdjustedRealTime() / 1000.0; // reported in microseconds
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        // Prints nothing unless both ends of the range ran, for example when a command-line filter
        // left them out.
        if (!millis_.count(10000) || !millis_.count(1250)) return;
        double ms = millis_[10000];
        // Worked case: 4 ms at 10000 events gives a ratio of 0.25, the limit. With 0.5 ms at 1250,
        // growth is x8.0, the same as the 8-fold increase in events, which is linear.
        std::printf(
            "facet counts of the five facets as the filter screen makes them, 10000 events: "
            "%.2f ms; one frame 16 ms; ratio %.2f (goal <= 0.25); 1250 -> 10000 events "
            "(x8): time x%.1f\n",
            ms, ms / 16.0, ms / millis_[1250]);
        if (eachMillis_.count(10000))
            std::printf("  each helper asked with the plain list instead: %.2f ms; ratio %.2f\n",
                        eachMillis_[10000], eachMillis_[10000] / 16.0);
    }

private:
    std::map<int, double> millis_, eachMillis_, skipped_;
};
} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Leftover flags that the library did not consume end the run with status 1 before anything is
    // measured.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    FrameReporter reporter;
    // The custom reporter replaces the default console display, so its summary follows the usual
    // table.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
