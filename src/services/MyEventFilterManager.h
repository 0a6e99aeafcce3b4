#pragma once

#include "model/MyEvent.h"
#include "model/MyEventType.h"
#include "services/MyEventFilterHelper.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class MyEventFilterIndex;

// The i-th event of a plain or a shared list, for code written once for both.
inline const MyEvent& eventAt(const std::vector<MyEvent>& events, std::size_t i) {
    return events[i];
}
inline const MyEvent& eventAt(const MyEventList& events, std::size_t i) {
    return *events[i];
}

// Narrows event lists by five facets (kind, professions, specializations, city, start month) and
// a search text. The one instance holds the selections (in memory only); the filtering itself
// is a pure function of the events, the selections and the search text.
class MyEventFilterManager {
public:
    // What the filter reads from the catalogue's services; the app wires the data manager's
    // event types and the distinct-value lists of the events, which are given the events read
    // into an index (MyEventFilterIndex::events() holds them). Unset parts give nothing.
    struct Catalogue {
        using ValuesInEvents = std::function<std::vector<std::string>(const MyEventFilterIndex&)>;
        std::function<std::vector<MyEventType>()> getAllEventType;
        std::function<std::optional<MyEventType>(const std::string& eventTypeId)> getEventType;
        ValuesInEvents getAllProfessionsInEvents;
        ValuesInEvents getAllSpecializationsInEvents;
        ValuesInEvents getAllCitiesInEvents;
        ValuesInEvents getAllMonthInEvents;
    };

    enum class Facet { EventType, Professions, Specializations, Cities, Month };

    struct Selections {
        std::vector<std::string> eventTypeIds;
        std::vector<std::string> professionsIds;
        std::vector<std::string> specializationIds;
        std::vector<std::string> cityIds;
        std::vector<std::string> monthIds;
        const std::vector<std::string>& of(Facet f) const;
        std::vector<std::string>& of(Facet f);
        bool operator==(const Selections&) const = default;
    };

    // Which facets a filtering applies (each also needs a non-empty selection).
    struct Enabled {
        bool eventType = false;
        bool professions = false;
        bool specializations = false;
        bool city = false;
        bool month = false;
    };

    static MyEventFilterManager& instance();
    static void setCatalogue(Catalogue catalogue);

    // Calls initialize().
    MyEventFilterManager();
    void initialize();

    std::vector<MyEvent> getEventsFiltered(const std::vector<MyEvent>& events,
                                           const std::optional<std::string>& key,
                                           bool eventTypeFilterEnabled,
                                           bool professionsFilterEnabled,
                                           bool specializationFilterEnabled, bool cityFilterEnabled,
                                           bool monthFilterEnabled) const;
    std::vector<MyEvent> getEventsFiltered(const std::vector<MyEvent>& events) const;
    std::vector<MyEvent> getEventsFilteredOnly(const std::vector<MyEvent>& events,
                                               const std::optional<std::string>& key) const;

    void setFilter_EventType(const std::vector<std::string>& ids);
    void resetFilter_EventType();
    bool isEnabledFilter_EventType() const;
    std::string getAllFilter_EventType() const;
    MyEventFilterHelper getFilterHelper_EventType(const std::vector<MyEvent>& events) const;
    MyEventFilterHelper getFilterHelper_EventType(const MyEventFilterIndex& events) const;

    void setFilter_Professions(const std::vector<std::string>& ids);
    void resetFilter_Professions();
    bool isEnabledFilter_Professions() const;
    std::string getAllFilter_Professions() const;
    MyEventFilterHelper getFilterHelper_Professions(const std::vector<MyEvent>& events) const;
    MyEventFilterHelper getFilterHelper_Professions(const MyEventFilterIndex& events) const;

    void setFilter_Specializations(const std::vector<std::string>& ids);
    void resetFilter_Specializations();
    bool isEnabledFilter_Specializations() const;
    std::string getAllFilter_Specializations() const;
    MyEventFilterHelper getFilterHelper_Specializations(const std::vector<MyEvent>& events) const;
    MyEventFilterHelper getFilterHelper_Specializations(const MyEventFilterIndex& events) const;

    void setFilter_Cities(const std::vector<std::string>& ids);
    void resetFilter_Cities();
    bool isEnabledFilter_Cities() const;
    std::string getAllFilter_Cities() const;
    MyEventFilterHelper getFilterHelper_Cities(const std::vector<MyEvent>& events) const;
    MyEventFilterHelper getFilterHelper_Cities(const MyEventFilterIndex& events) const;

    void setFilter_Month(const std::vector<std::string>& ids);
    void resetFilter_Month();
    bool isEnabledFilter_Month() const;
    std::string getAllFilter_Month() const;
    MyEventFilterHelper getFilterHelper_Month(const std::vector<MyEvent>& events) const;
    MyEventFilterHelper getFilterHelper_Month(const MyEventFilterIndex& events) const;

    const Selections& selections() const { return selections_; }

    // --- the pure filter ---

    // Positions of the events that pass, in input order.
    static std::vector<std::size_t> filterIndexes(const std::vector<MyEvent>& events,
                                                  const Selections& selections,
                                                  const std::optional<std::string>& key,
                                                  Enabled enabled);
    static std::vector<std::size_t> filterIndexes(const MyEventList& events,
                                                  const Selections& selections,
                                                  const std::optional<std::string>& key,
                                                  Enabled enabled);
    // Of the positions `among` (ascending), those whose event passes the search text alone. The
    // tests are all required, so a list may test its facets once and the text at each key.
    static std::vector<std::size_t> searchIndexes(const MyEventList& events,
                                                  const std::vector<std::size_t>& among,
                                                  const std::optional<std::string>& key);
    // The facet's helper over the events within the other facets' selections.
    static MyEventFilterHelper filterHelper(Facet facet, const std::vector<MyEvent>& events,
                                            const Selections& selections,
                                            const Catalogue& catalogue);
    static MyEventFilterHelper filterHelper(Facet facet, const MyEventFilterIndex& events,
                                            const Selections& selections,
                                            const Catalogue& catalogue);
    // The start month as "yyyyMM" (the start date read as "yyyyMMdd"); none when unreadable.
    static std::optional<std::string> startMonth(const MyEvent& event);
    // The same month as a number: months since January of the first year a start date may hold
    // (what the clock can), below kStartMonths.
    static std::optional<int> startMonthNumber(const MyEvent& event);
    static constexpr int kFirstStartYear = 1678, kLastStartYear = 2261;
    static constexpr int kStartMonths = (kLastStartYear - kFirstStartYear + 1) * 12;
    // "MMMM yyyy" of a "yyyyMM" text in the user's language; the text itself when unreadable.
    static std::string monthDisplay(const std::string& month);

private:
    static Catalogue catalogue();
    // The facet's helper over the events marked in kept (by position).
    static MyEventFilterHelper countWithin(Facet facet, const MyEventFilterIndex& events,
                                           const std::vector<char>& kept,
                                           const Selections& selections,
                                           const Catalogue& catalogue);
    std::string display(Facet facet) const;

    Selections selections_;
};
