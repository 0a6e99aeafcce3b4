#include "store/MyEventsDBManager.h"

#include "model/RecordConversion.h"
#include "platform/JsonText.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "store/StoreLock.h"
#include "store/StoreManagerSupport.h"
#include "util/MyUtils.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <utility>

using store::Comparison;
using store::Predicate;

bool MyEventsDBManager::isListedStatus(const std::string& status) {
    return status == "publish" || status == "future";
}

std::shared_ptr<DB_Events> MyEventsDBManager::getDBEventsById(const std::string& eventId) {
    MyUtils::logCurrentMethod("MyEventsDBManager:getDBEventsById");
    store::StoreLock lock;
    return store::support::rowByKey<DB_Events>(eventId);
}

MyEvent MyEventsDBManager::eventsFromDB(const DB_Events& row) {
    MyUtils::logCurrentMethod("MyEventsDBManager:eventsFromDB");
    store::StoreLock lock;
    return eventFromRow(row);
}

MyEvent MyEventsDBManager::eventFromRow(const DB_Events& row) {
    MyEvent event;
    if (auto json = row.json_details()) event.details.setFromLocalJson(*json);
    if (auto json = row.json_fields()) event.customFields.setFromLocalJson(*json);
    if (auto json = row.json_images()) event.images.setFromJson(*json);
    return event;
}

namespace {

// Reads a flat JSON object whose values are all texts without building it: take(key, value,
// escaped) gets each member in turn, the value as written between its quotes. False for any
// other text (nested values, numbers, a key written with escapes, damaged text) or when take
// refuses a member: the caller parses the text in full then. The stored parts are written as
// such objects, so that is rare. Bytes inside texts are not checked (the store's writer wrote
// them as valid UTF-8).
template <class Take> bool scanFlatTexts(std::string_view s, Take&& take) {
    const std::size_t n = s.size();
    std::size_t i = 0;
    auto blanks = [&] {
        while (i < n && (s[i] == ' ' || s[i] == '\n' || s[i] == '\r' || s[i] == '\t'))
            ++i;
    };
    // A text checked as a JSON reader checks it (a raw control character or an escape JSON
    // does not have makes it no JSON: the full reading decides then).
    auto text = [&](std::string_view& out, bool& escaped) {
        if (i >= n || s[i] != '"') return false;
        const std::size_t start = i + 1;
        escaped = false;
        if (!platform::json::skipString(s, i, escaped)) return false;
        out = s.substr(start, i - 1 - start);
        return true;
    };
    blanks();
    if (i >= n || s[i] != '{') return false;
    ++i;
    blanks();
    if (i < n && s[i] == '}') {
        ++i;
        blanks();
        return i == n;
    }
    while (true) {
        std::string_view key, value;
        bool keyEscaped = false, valueEscaped = false;
        if (!text(key, keyEscaped) || keyEscaped) return false;
        blanks();
        if (i >= n || s[i] != ':') return false;
        ++i;
        blanks();
        if (!text(value, valueEscaped) || !take(key, value, valueEscaped)) return false;
        blanks();
        if (i < n && s[i] == ',') {
            ++i;
            blanks();
            continue;
        }
        if (i < n && s[i] == '}') {
            ++i;
            blanks();
            return i == n;
        }
        return false;
    }
}

// A field the list reads: the stored text's key and the member it fills.
template <class Part> struct ListedField {
    std::string_view key;
    std::string Part::*member;
};

constexpr ListedField<MyEvent_Details> kListedDetails[] = {
    {"ID", &MyEvent_Details::eventId},
    {"post_title", &MyEvent_Details::title},
    {"post_status", &MyEvent_Details::status},
};
constexpr ListedField<MyEvent_CustomFields> kListedFields[] = {
    {"citta", &MyEvent_CustomFields::city},
    {"location", &MyEvent_CustomFields::location},
    {"categoria", &MyEvent_CustomFields::event_type},
    {"crediti_ecm", &MyEvent_CustomFields::ecm_credits},
    {"data_fine", &MyEvent_CustomFields::end_date},
    {"data_inizio", &MyEvent_CustomFields::start_date},
    {"professione", &MyEvent_CustomFields::professions},
    {"specializzazioni", &MyEvent_CustomFields::specializations},
    {"provincia", &MyEvent_CustomFields::province},
};
constexpr ListedField<MyEvent_Images> kListedImages[] = {
    {"medium_large", &MyEvent_Images::medium_large},
};

// The listed fields of one part: the fast scan, or, when the scan cannot tell, the part read in
// full by `readFull` with only its listed fields kept.
template <class Part, std::size_t N, class ReadFull>
void readListed(std::string_view json, Part& part, const ListedField<Part> (&listed)[N],
                const ReadFull& readFull) {
    const bool scanned =
        scanFlatTexts(json, [&](std::string_view key, std::string_view value, bool escaped) {
            for (const auto& f : listed) {
                if (f.key != key) continue;
                if (escaped) return false; // its escapes are for the JSON reader to undo
                (part.*f.member).assign(value);
                return true;
            }
            return true;
        });
    if (scanned) return;
    Part all;
    readFull(all, std::string(json));
    part = Part{};
    for (const auto& f : listed)
        part.*f.member = std::move(all.*f.member);
}

// The first `atMost` bytes of a text as scanFlatTexts gives it (as written between its quotes,
// checked), unescaped; all of it when shorter. Only the part needed is unescaped: an escape writes
// at least one byte in at most six written, so that many bytes, ended after a whole escape and a
// whole character, hold enough. None when the part does not read as a text.
std::optional<std::string> unescapedHead(std::string_view written, bool escaped,
                                         std::size_t atMost) {
    if (!escaped) return std::string(written.substr(0, atMost));
    std::size_t cut = written.size();
    if (atMost < written.size() / 6) {
        std::size_t i = 0;
        while (i < atMost * 6) {
            if (written[i] != '\\') {
                ++i;
            } else if (written[i + 1] != 'u') {
                i += 2;
            } else {
                const int unit = platform::json::codeUnit(written, i);
                // A surrogate pair is one character.
                i += unit >= 0xD800 && unit <= 0xDBFF ? 12 : 6;
            }
        }
        while (i > 0 && i < written.size() &&
               (static_cast<unsigned char>(written[i]) & 0xC0) == 0x80)
            --i;
        cut = i;
    }
    std::string quoted;
    quoted.reserve(cut + 2);
    quoted.append(1, '"').append(written.substr(0, cut)).append(1, '"');
    const platform::Json value = platform::json::parse(quoted);
    if (!value.is_string()) return std::nullopt;
    std::string out = value.get<std::string>();
    if (out.size() > atMost) out.resize(atMost);
    return out;
}

std::optional<std::string_view> textAt(const DB_Events& row, std::size_t attribute) {
    if (const auto* text = std::get_if<std::string>(&row.valueAt(attribute))) return *text;
    return std::nullopt;
}

} // namespace

MyEvent MyEventsDBManager::listedEventFromTexts(std::optional<std::string_view> details,
                                                std::optional<std::string_view> fields,
                                                std::optional<std::string_view> images) {
    MyEvent event;
    if (details)
        readListed(*details, event.details, kListedDetails,
                   [](MyEvent_Details& all, const std::string& t) { all.setFromLocalJson(t); });
    if (fields)
        readListed(
            *fields, event.customFields, kListedFields,
            [](MyEvent_CustomFields& all, const std::string& t) { all.setFromLocalJson(t); });
    if (images)
        readListed(*images, event.images, kListedImages,
                   [](MyEvent_Images& all, const std::string& t) { all.setFromJson(t); });
    return event;
}

MyEvent MyEventsDBManager::listedEventFromRow(const DB_Events& row) {
    return listedEventFromTexts(textAt(row, DB_Events::k_json_details),
                                textAt(row, DB_Events::k_json_fields),
                                textAt(row, DB_Events::k_json_images));
}

namespace {

constexpr std::string_view kContent = "post_content";

// The event of a row's three JSON texts as eventFromRow reads them, but for the description,
// passed over unparsed.
MyEvent eventWithoutContentFromTexts(std::optional<std::string_view> details,
                                     std::optional<std::string_view> fields,
                                     std::optional<std::string_view> images) {
    MyEvent event;
    if (details) {
        // The other members as written (escapes and all), in a text of their own.
        std::string rest = "{";
        const bool scanned =
            scanFlatTexts(*details, [&](std::string_view key, std::string_view value, bool) {
                if (key == kContent) return true;
                if (rest.size() > 1) rest += ',';
                rest.append("\"").append(key).append("\":\"").append(value).append("\"");
                return true;
            });
        rest += '}';
        event.details.setFromLocalJson(scanned ? std::string_view(rest) : *details);
        event.details.content.clear();
    }
    if (fields) event.customFields.setFromLocalJson(*fields);
    if (images) event.images.setFromJson(*images);
    return event;
}

// The first `atMost` bytes of the description in a details text.
std::string contentHead(std::string_view details, std::size_t atMost) {
    std::optional<std::string> content;
    const bool scanned =
        scanFlatTexts(details, [&](std::string_view key, std::string_view value, bool escaped) {
            if (key != kContent) return true;
            content = unescapedHead(value, escaped, atMost);
            return content.has_value();
        });
    if (scanned) return content ? std::move(*content) : std::string();
    MyEvent_Details read;
    read.setFromLocalJson(details);
    if (read.content.size() > atMost) read.content.resize(atMost);
    return std::move(read.content);
}

// One event's texts of these attributes read from what the file holds committed, straight from
// SQLite's own copy (no row object, no store lock, no wait behind a writer): onRow gets them when
// the event is stored. False when that read cannot answer (see forEachCommittedTextsOfType).
bool withCommittedTexts(
    const std::string& eventId, const std::vector<std::string>& attributes,
    const std::function<void(std::span<const std::optional<std::string_view>>)>& onRow) {
    const auto& entity = DB_Events::entityDescription();
    return MyApp::coreDataManager()->forEachCommittedTextsOfType(
        entity.name(), attributes,
        store::Predicate::equal(entity.attributes()[entity.keyIndex()].name, eventId), onRow, 1);
}

const std::string& attributeName(std::size_t attribute) {
    return DB_Events::entityDescription().attributes()[attribute].name;
}

} // namespace

MyEvent MyEventsDBManager::eventWithoutContentFromRow(const DB_Events& row) {
    return eventWithoutContentFromTexts(textAt(row, DB_Events::k_json_details),
                                        textAt(row, DB_Events::k_json_fields),
                                        textAt(row, DB_Events::k_json_images));
}

std::optional<MyEvent> MyEventsDBManager::getEventByIdWithoutContent(const std::string& eventId) {
    MyUtils::logCurrentMethod("MyEventsDBManager:getEventByIdWithoutContent");
    // Read on the main thread when a course opens: the description's megabytes are neither
    // copied nor waited for behind another read's lock.
    static const std::vector<std::string> columns{attributeName(DB_Events::k_json_details),
                                                  attributeName(DB_Events::k_json_fields),
                                                  attributeName(DB_Events::k_json_images)};
    std::optional<MyEvent> found;
    if (withCommittedTexts(eventId, columns, [&](auto texts) {
            found = eventWithoutContentFromTexts(texts[0], texts[1], texts[2]);
        }))
        return found;
    store::StoreLock lock;
    auto row = getDBEventsById(eventId);
    if (!row) return std::nullopt;
    return eventWithoutContentFromRow(*row);
}

std::optional<std::string> MyEventsDBManager::getEventContentById(const std::string& eventId,
                                                                  std::size_t atMost) {
    MyUtils::logCurrentMethod("MyEventsDBManager:getEventContentById");
    static const std::vector<std::string> columns{attributeName(DB_Events::k_json_details)};
    std::optional<std::string> found;
    if (withCommittedTexts(eventId, columns, [&](auto texts) {
            found = texts[0] ? contentHead(*texts[0], atMost) : std::string();
        }))
        return found;
    std::optional<std::string> details;
    {
        // The lock only while the stored text is copied.
        store::StoreLock lock;
        auto row = getDBEventsById(eventId);
        if (!row) return std::nullopt;
        details = row->json_details();
    }
    if (!details) return std::string();
    return contentHead(*details, atMost);
}

std::optional<MyEvent> MyEventsDBManager::getEventById(const std::string& eventId) {
    MyUtils::logCurrentMethod("MyEventsDBManager:getEventsById");
    store::StoreLock lock;
    auto row = getDBEventsById(eventId);
    if (!row) return std::nullopt;
    return eventsFromDB(*row);
}

namespace {

Predicate availablePredicate() {
    store::Value today = store::dateValue(MyUtils::getTodayMidnightTime());
    return Predicate::compare("start_date", Comparison::GreaterOrEqual, today) ||
           Predicate::compare("end_date", Comparison::GreaterOrEqual, today);
}

// A kind id without "," lies within one piece of an event's kinds: the kinds' index finds it.
bool isPieceable(const std::string& eventTypeId) {
    return eventTypeId.find(',') == std::string::npos;
}

Predicate availableOfKindPredicate(const std::string& eventTypeId) {
    // As the filter's kind test: the id anywhere in the event's kinds.
    return availablePredicate() &&
           (isPieceable(eventTypeId) ? Predicate::pieceContains("eventTypeId", eventTypeId)
                                     : Predicate::contains("eventTypeId", eventTypeId));
}

const std::vector<std::string>& jsonColumns() {
    static const std::vector<std::string> columns{
        DB_Events::entityDescription().attributes()[DB_Events::k_json_details].name,
        DB_Events::entityDescription().attributes()[DB_Events::k_json_fields].name,
        DB_Events::entityDescription().attributes()[DB_Events::k_json_images].name};
    return columns;
}

// The lists' order: by start date, then end date, then as stored.
const std::vector<std::string>& listOrder() {
    static const std::vector<std::string> order{"start_date", "end_date"};
    return order;
}

Predicate yearPredicate(int year) {
    const auto& calendar = *platform::current().calendar;
    // Start dates are stored at 00:00 of the start day, so these bounds take in every start day
    // of the year.
    auto first = calendar.fromComponents({year, 1, 1, 0, 0, 0});
    auto last = calendar.fromComponents({year, 12, 31, 1, 0, 0});
    return Predicate::compare("start_date", Comparison::GreaterOrEqual, store::dateValue(first)) &&
           Predicate::compare("start_date", Comparison::LessOrEqual, store::dateValue(last));
}

// The list's events from the rows: read beside a writer when the store allows it (see
// fetchCommittedEntitiesOfType), otherwise through the lock a row at a time, so that a long
// writer lets them in (StoreLock::Reading).
template <class Keep>
std::vector<MyEvent> listedEvents(MyEventsDBManager& manager, const Predicate& predicate,
                                  const Keep& keep) {
    std::vector<MyEvent> events;
    auto consider = [&](MyEvent&& event) {
        if (MyEventsDBManager::isListedStatus(event.details.status) && keep(event))
            events.push_back(std::move(event));
    };
    if (auto rows = MyApp::coreDataManager()->fetchCommittedEntitiesOfType(
            DB_Events::entityDescription().name(), predicate)) {
        for (const auto& r : *rows)
            if (auto row = std::dynamic_pointer_cast<DB_Events>(r))
                consider(MyEventsDBManager::eventFromRow(*row));
        return events;
    }
    store::StoreLock::Reading reading;
    std::vector<std::shared_ptr<DB_Events>> rows;
    {
        store::StoreLock lock;
        rows = store::support::rowsMatching<DB_Events>(predicate);
    }
    for (const auto& row : rows)
        consider(manager.eventsFromDB(*row));
    return events;
}

} // namespace

std::vector<std::shared_ptr<DB_Events>> MyEventsDBManager::getAllDBEventsAvailable() {
    MyUtils::logCurrentMethod("MyEventsDBManager:getAllDBEventsAvailable");
    store::StoreLock lock;
    return store::support::rowsMatching<DB_Events>(availablePredicate());
}

std::vector<MyEvent> MyEventsDBManager::getAllEventsAvailable() {
    MyUtils::logCurrentMethod("MyEventsDBManager:getAllEventsAvailable");
    MyUtils::logCurrentMethod("MyEventsDBManager:getAllDBEventsAvailable");
    return listedEvents(*this, availablePredicate(), [](const MyEvent&) { return true; });
}

MyEventList MyEventsDBManager::getListedEventsAvailable(std::stop_token stop) {
    MyUtils::logCurrentMethod("MyEventsDBManager:getListedEventsAvailable");
    return listed(availablePredicate(), nullptr, 0, std::move(stop), true).value_or(MyEventList{});
}

std::optional<MyEventList> MyEventsDBManager::getListedEventsAvailable(std::size_t atMost) {
    MyUtils::logCurrentMethod("MyEventsDBManager:getListedEventsAvailable");
    return listed(availablePredicate(), nullptr, atMost, {}, true);
}

MyEventList MyEventsDBManager::getListedEventsAvailableOfKind(const std::string& eventTypeId,
                                                              std::stop_token stop) {
    MyUtils::logCurrentMethod("MyEventsDBManager:getListedEventsAvailableOfKind");
    return listed(availableOfKindPredicate(eventTypeId), nullptr, 0, std::move(stop), true)
        .value_or(MyEventList{});
}

std::optional<MyEventList>
MyEventsDBManager::getListedEventsAvailableOfKind(const std::string& eventTypeId,
                                                  std::size_t atMost) {
    MyUtils::logCurrentMethod("MyEventsDBManager:getListedEventsAvailableOfKind");
    // The kind's index tells a long kind at once, without a row read: this read runs on the
    // main thread. Its count takes in the kind's past courses too.
    if (atMost && isPieceable(eventTypeId))
        if (auto found = MyApp::coreDataManager()->countCommittedPiecesOfType(
                DB_Events::entityDescription().name(),
                DB_Events::entityDescription().attributes()[DB_Events::k_eventTypeId].name,
                eventTypeId, atMost + 1);
            found && *found > atMost)
            return std::nullopt;
    // Few rows: looked up through the index and put in order here, not found by walking the
    // order's index past every other course.
    return listed(availableOfKindPredicate(eventTypeId), nullptr, atMost, {}, false);
}

std::optional<MyEventList>
MyEventsDBManager::getListedEventsAvailableOfKindFirst(const std::string& eventTypeId,
                                                       std::size_t count) {
    MyUtils::logCurrentMethod("MyEventsDBManager:getListedEventsAvailableOfKindFirst");
    if (!count) return MyEventList{};
    auto page = listedFirst(availableOfKindPredicate(eventTypeId), count);
    if (!page) return std::nullopt;
    // The store sorts a start date that does not read first, the list by its text: such a
    // course at the top means the page may not be where the list puts it.
    for (const auto& event : *page)
        if (!event->customFields.getStartDate_asDate()) return std::nullopt;
    return page;
}

std::optional<MyEventList> MyEventsDBManager::listedFirst(const Predicate& predicate,
                                                          std::size_t limit) {
    MyEventList events;
    if (!MyApp::coreDataManager()->forEachCommittedTextsOfType(
            DB_Events::entityDescription().name(), jsonColumns(), predicate,
            [&](std::span<const std::optional<std::string_view>> texts) {
                auto event = listedEventFromTexts(texts[0], texts[1], texts[2]);
                if (isListedStatus(event.details.status))
                    events.push_back(std::make_shared<const MyEvent>(std::move(event)));
            },
            limit, {}, listOrder()))
        return std::nullopt;
    return events;
}

MyEventList MyEventsDBManager::getListedEventsByYear(int year, std::stop_token stop) {
    MyUtils::logCurrentMethod("MyEventsDBManager:getListedEventsByYear");
    const auto now = platform::current().clock->now();
    return listed(
               yearPredicate(year), [now](const MyEvent& e) { return isOver(e, now); }, 0,
               std::move(stop), false)
        .value_or(MyEventList{});
}

std::optional<MyEventList> MyEventsDBManager::getListedEventsByYear(int year, std::size_t atMost) {
    MyUtils::logCurrentMethod("MyEventsDBManager:getListedEventsByYear");
    const auto now = platform::current().clock->now();
    return listed(
        yearPredicate(year), [now](const MyEvent& e) { return isOver(e, now); }, atMost, {}, false);
}

std::optional<MyEventList>
MyEventsDBManager::getListedEventsByYearFirst(int year, const std::string& eventTypeId,
                                              std::size_t count) {
    MyUtils::logCurrentMethod("MyEventsDBManager:getListedEventsByYearFirst");
    if (!count) return MyEventList{};
    Predicate predicate = yearPredicate(year);
    if (!eventTypeId.empty())
        predicate = predicate &&
                    (isPieceable(eventTypeId) ? Predicate::pieceContains("eventTypeId", eventTypeId)
                                              : Predicate::contains("eventTypeId", eventTypeId));
    auto page = listedFirst(predicate, count);
    if (!page) return std::nullopt;
    const auto now = platform::current().clock->now();
    MyEventList over;
    for (auto& event : *page) {
        if (!event->customFields.getStartDate_asDate()) return std::nullopt;
        if (isOver(*event, now)) over.push_back(std::move(event));
    }
    return over;
}

bool MyEventsDBManager::isOver(const MyEvent& event, platform::TimePoint now) {
    // Over from 00:00 of the last day (the first day without an end date). A date text that
    // does not read gives no day to compare with: such an event is not listed.
    auto day = MyUtils::isStringEmptyOrNull(event.customFields.end_date)
                   ? event.customFields.getStartDate_asDate()
                   : event.customFields.getEndDate_asDate();
    return day && now > *day;
}

void MyEventsDBManager::sortInListOrder(MyEventList& events) {
    // As the store orders rows by their dates: a text that does not read (no date) first.
    auto day = [](const std::string& text) {
        const bool digits = text.size() == 8 && std::all_of(text.begin(), text.end(), [](char c) {
                                return c >= '0' && c <= '9';
                            });
        return digits ? text : std::string();
    };
    std::stable_sort(events.begin(), events.end(), [&day](const auto& a, const auto& b) {
        const auto& x = a->customFields;
        const auto& y = b->customFields;
        return std::pair(day(x.start_date), day(x.end_date)) <
               std::pair(day(y.start_date), day(y.end_date));
    });
}

std::optional<MyEventList>
MyEventsDBManager::listed(const Predicate& predicate,
                          const std::function<bool(const MyEvent&)>& keep, std::size_t atMost,
                          std::stop_token stop, bool inStoreOrder) {
    MyEventList events;
    std::size_t rowsRead = 0;
    auto consider = [&events, &rowsRead, &keep](MyEvent&& event) {
        ++rowsRead;
        if (isListedStatus(event.details.status) && (!keep || keep(event)))
            events.push_back(std::make_shared<const MyEvent>(std::move(event)));
    };
    // Row by row, straight from the texts SQLite holds, so the rows' texts are never copied nor
    // all held at once; one row past the limit tells that there are more.
    if (MyApp::coreDataManager()->forEachCommittedTextsOfType(
            DB_Events::entityDescription().name(), jsonColumns(), predicate,
            [&consider](std::span<const std::optional<std::string_view>> texts) {
                consider(listedEventFromTexts(texts[0], texts[1], texts[2]));
            },
            atMost ? atMost + 1 : 0, stop,
            inStoreOrder ? listOrder() : std::vector<std::string>{})) {
        if (atMost && rowsRead > atMost) return std::nullopt;
        if (!inStoreOrder) sortInListOrder(events);
        return events;
    }
    // Whoever asked is gone: what was read is dropped, and nothing is read again.
    if (stop.stop_requested()) return MyEventList{};
    events.clear();
    rowsRead = 0;
    store::StoreLock::Reading reading;
    std::vector<std::shared_ptr<DB_Events>> rows;
    {
        store::StoreLock lock;
        if (!atMost) {
            rows = store::support::rowsMatching<DB_Events>(predicate);
        } else if (auto found = MyApp::coreDataManager()->fetchEntitiesOfType(
                       DB_Events::entityDescription().name(), predicate,
                       static_cast<int>(atMost + 1))) {
            for (auto& r : *found)
                if (auto row = std::dynamic_pointer_cast<DB_Events>(r)) rows.push_back(row);
        }
    }
    if (atMost && rows.size() > atMost) return std::nullopt;
    for (const auto& row : rows) {
        if (stop.stop_requested()) return MyEventList{};
        store::StoreLock lock;
        consider(listedEventFromRow(*row));
    }
    sortInListOrder(events);
    return events;
}

std::vector<std::shared_ptr<DB_Events>> MyEventsDBManager::getAllDBEventsByYear(int year) {
    MyUtils::logCurrentMethod("MyEventsDBManager:getAllDBEventsByYear");
    store::StoreLock lock;
    return store::support::rowsMatching<DB_Events>(yearPredicate(year));
}

std::vector<MyEvent> MyEventsDBManager::getAllEventsByYear(int year) {
    MyUtils::logCurrentMethod("MyEventsDBManager:getAllEventsByYear");
    MyUtils::logCurrentMethod("MyEventsDBManager:getAllDBEventsByYear");
    auto now = platform::current().clock->now();
    return listedEvents(*this, yearPredicate(year),
                        [&now](const MyEvent& event) { return isOver(event, now); });
}

std::size_t MyEventsDBManager::digestOf(const platform::Json& dictionary) {
    return std::hash<platform::Json>{}(dictionary);
}

MyEventsDBManager::PreparedPost MyEventsDBManager::preparePost(const std::string& eventId,
                                                               const platform::Json& dictionary,
                                                               bool full) {
    PreparedPost prepared;
    prepared.eventId = eventId;
    prepared.digest = digestOf(dictionary);
    if (!full) return prepared;
    // As insertUpdateEvent lays the post over an event that is not stored.
    MyEvent event;
    event.details.eventId = eventId;
    event.setFromOnlineDictionary(dictionary);
    if (event.details.eventId != eventId) return prepared; // names another id: not prepared
    prepared.details = event.details.getJson(DATA_FOR_DATABASE);
    prepared.fields = event.customFields.getJson(DATA_FOR_DATABASE);
    prepared.images = event.images.getJson(DATA_FOR_DATABASE);
    prepared.event = std::move(event);
    return prepared;
}

MyEvent MyEventsDBManager::insertUpdateEvent(const std::string& eventId,
                                             const platform::Json& dictionary,
                                             const PreparedPost* prepared) {
    MyUtils::logCurrentMethod("MyEventsDBManager:insertUpdateEvents");
    if (prepared && prepared->eventId != eventId) prepared = nullptr;
    // Held across lookup, conversion and save, so two callbacks for one id cannot interleave.
    store::StoreLock lock;
    const auto generation = store::support::storeGeneration();
    MyUtils::logCurrentMethod("MyEventsDBManager:getEventsById");
    auto row = getDBEventsById(eventId);
    const std::size_t digest = prepared ? prepared->digest : digestOf(dictionary);
    if (!row && prepared && prepared->event) {
        MyUtils::logCurrentMethod("MyEventsDBManager:save");
        write(nullptr, *prepared->event, prepared);
        rememberPost(eventId, digest, generation);
        return *prepared->event;
    }
    MyEvent event;
    if (row)
        event = eventsFromDB(*row);
    else
        event.details.eventId = eventId;
    event.setFromOnlineDictionary(dictionary);
    // The row found is the one to write unless the post named another id.
    if (event.details.eventId != eventId) {
        save(event);
    } else {
        MyUtils::logCurrentMethod("MyEventsDBManager:save");
        write(row, event);
        rememberPost(eventId, digest, generation);
    }
    return event;
}

bool MyEventsDBManager::holdsPost(const std::string& eventId, const platform::Json& dictionary) {
    return holdsPost(eventId, digestOf(dictionary));
}

bool MyEventsDBManager::holdsPost(const std::string& eventId, std::size_t digest) {
    store::StoreLock lock;
    const auto& posts = currentPosts();
    auto it = posts.find(eventId);
    return it != posts.end() && it->second == digest;
}

std::unordered_map<std::string, std::size_t>& MyEventsDBManager::currentPosts() {
    const auto generation = store::support::storeGeneration();
    if (generation != postsGeneration_) {
        posts_.clear();
        postsGeneration_ = generation;
    }
    return posts_;
}

void MyEventsDBManager::rememberPost(const std::string& eventId, std::size_t digest,
                                     std::uint64_t generation) {
    auto& posts = currentPosts();
    if (generation == postsGeneration_) posts[eventId] = digest;
}

void MyEventsDBManager::save(const MyEvent& event) {
    MyUtils::logCurrentMethod("MyEventsDBManager:save");
    store::StoreLock lock;
    write(MyUtils::isBlankId(event.details.eventId) ? nullptr
                                                    : getDBEventsById(event.details.eventId),
          event);
}

void MyEventsDBManager::write(std::shared_ptr<DB_Events> row, const MyEvent& event,
                              const PreparedPost* texts) {
    const std::string& eventId = event.details.eventId;
    currentPosts().erase(eventId);
    if (MyUtils::isBlankId(eventId)) {
        // Every event without an id would share one row under the empty key.
        platform::log("MyEventsDBManager:save: event without id not stored");
        return;
    }
    if (!row) {
        row = store::support::createRow<DB_Events>();
        if (!row) return;
        row->setEventId(eventId);
    }
    const auto& fields = event.customFields;
    if (texts) {
        row->setJson_details(texts->details);
        row->setJson_fields(texts->fields);
        row->setJson_images(texts->images);
    } else {
        row->setJson_details(event.details.getJson(DATA_FOR_DATABASE));
        row->setJson_fields(fields.getJson(DATA_FOR_DATABASE));
        row->setJson_images(event.images.getJson(DATA_FOR_DATABASE));
    }
    row->setSpecializations(fields.specializations);
    row->setProfessions(fields.professions);
    row->setEventLeaderId(fields.event_leader_id);
    row->setEventTypeId(fields.event_type);
    row->setLocation(fields.location);
    row->setTitle(event.details.title);
    row->setStart_date(fields.getStartDate_asDate());
    row->setEnd_date(fields.getEndDate_asDate());
    store::support::saveStore();
}
