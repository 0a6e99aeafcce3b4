/*
 * Feeds raw fuzz bytes to the record classes and answers an empty string, or a message naming the
 * first rule that broke. The bytes arrive as a JSON or CBOR dictionary, as JSON text, as picture
 * bytes, or as a stored event's three texts. Each entry point copies a record that was filled once
 * from fixed JSON, applies the input, and then checks three rules. A part whose key is absent must
 * equal the filled part, every id must pass idIsClean, and the stored text must read back as the
 * very same text. FUZZ_CHECK ends each sequence at the first failure. setUp must run before any
 * entry point, so the records see a quiet log and a pinned clock and calendar.
 */
#pragma once

// What the fuzz targets check, shared with the regression tests that replay their findings. Each
// run converts one outside input through every record class that has the entry point, starting
// from a filled record, and returns "" when every invariant holds, or what broke.

#include "model/MyConstant.h"
#include "model/MyEvent.h"
#include "model/MyEventLeader.h"
#include "model/MyEventType.h"
#include "model/MyMedia.h"
#include "model/MyNews.h"
#include "model/RecordConversion.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "store/DB_Events.h"
#include "store/MyEventsDBManager.h"
#include "util/MyUtils.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace fuzz_harness {

using platform::Json;

// Quiet services with a pinned clock (15 May 2024, 10:00 in Rome) for the fuzz executables.
inline void setUp() {
    // Installs a whole new Platform with only a fake clock and a Rome calendar set, so date
    // answers such as isEventAlreadyStarted give the same result on every run.
    platform::setLogEnabled(false);
    platform::Platform p;
    p.clock = std::make_shared<platform::FakeClock>(platform::fromMillis(1715760000000));
    p.calendar = std::make_shared<platform::LocalCalendar>("Europe/Rome", "it_IT");
    platform::install(std::move(p));
}

// A dictionary from fuzz bytes: JSON text when it starts with "{", CBOR otherwise (which can
// carry what text cannot: invalid UTF-8, binary values, deeper nesting).
inline Json dictionaryFrom(const std::uint8_t* data, std::size_t size) {
    // Empty input takes the CBOR path and ends as null.
    if (size > 0 && data[0] == '{')
        return platform::json::parseOrNull(
            std::string_view(reinterpret_cast<const char*>(data), size));
    try {
        // The third and fourth arguments ask for strict reading (no bytes left after the value)
        // and no exceptions. A failed read then comes back as a discarded value, mapped to null
        // here, and the catch covers whatever is still thrown.
        Json value = Json::from_cbor(data, data + size, true, false);
        return value.is_discarded() ? Json() : value;
    } catch (...) {
        return Json();
    }
}

inline bool hasKey(const Json& dictionary, std::string_view key) {
    // Presence is decided by record_conversion::valueAt, the lookup the conversion code offers,
    // and not by a plain member test on the Json.
    return record_conversion::valueAt(dictionary, key) != nullptr;
}

// The stored text must be a JSON object that reads back into the same text.
template <class Record, class Reader>
std::string storedFixedPoint(const Record& record, Reader read, const char* what) {
    // Checks three things in order. The stored text must parse to an object, and must equal, as
    // parsed JSON, a dump of the record's dictionary. A fresh record filled from it through `read`
    // must then store the very same text, byte for byte.
    std::string text = record.getJson(DATA_FOR_DATABASE);
    Json parsed = platform::json::parseOrNull(text);
    if (!parsed.is_object()) return std::string(what) + ": stored text is no JSON object";
    // Comparing parsed values rather than texts ignores key order and spacing between the two
    // dumps.
    if (parsed !=
        platform::json::parseOrNull(platform::json::dump(record.getDictionary(DATA_FOR_DATABASE))))
        return std::string(what) + ": stored text differs from the dictionary";
    // Reading into a default record, not a copy, makes the text alone carry every field.
    Record again;
    read(again, text);
    if (again.getJson(DATA_FOR_DATABASE) != text)
        return std::string(what) + ": stored text does not read back the same";
    return {};
}

inline bool idIsClean(const std::string& id) {
    // An empty id passes; any other id must satisfy record_conversion::hasId.
    return id.empty() || record_conversion::hasId(id);
}

// --- filled records to start from ---

inline const MyEvent& filledEvent() {
    // Built once, on first call, from fixed online JSON, and each check copies it, so changes made
    // by the input stand out against the filled values. In this online form ID, post_title and
    // post_status sit at top level, beside the nested image and fields objects.
    static const MyEvent event = [] {
        MyEvent e;
        e.setFromOnlineJson(R"({"ID": 7, "post_title": "T", "post_status": "publish",
            "image": {"medium": "m", "medium_large": "ml", "large": "l"},
            "fields": {"data_inizio": "20240514", "data_fine": "20240516", "citta": "Roma",
                       "categoria": ["a", "b"], "utente": "u1"}})");
        return e;
    }();
    return event;
}

inline const MyNews& filledNews() {
    // Two medias and one link give the filled news non-empty lists, which referenceRecords needs
    // when it takes front() of each.
    static const MyNews news = [] {
        MyNews n;
        n.setFromJson(R"({"details": {"newsId": "n1", "title": "T"},
            "medias": {"k1": {"mediaId": "m1", "sequence": 2}, "k2": {"caption": "c"}},
            "links": {"k3": {"linkId": "l1", "name": "N", "url": "u"}}})");
        return n;
    }();
    return news;
}

template <class Wrapper> const Wrapper& filledWrapper() {
    // One details text, carrying the id keys of all three wrapper types, serves each wrapper, with
    // one static per type used.
    static const Wrapper wrapper = [] {
        Wrapper w;
        w.setFromJson(R"({"details": {"constantId": "C", "id": "T", "userId": "U",
            "value": "v", "name": "n", "surname": "s", "timestamp_update": "1"}})");
        return w;
    }();
    return wrapper;
}

// --- checks by class ---

template <class Wrapper, class IdOf>
std::string checkWrapper(const Wrapper& after, const Json& input, IdOf idOf, const char* what) {
    // Without a "details" key the details must stay equal to the filled ones. The id is taken by
    // idOf, since each wrapper keeps it under its own field.
    if (!hasKey(input, "details") && !(after.details == filledWrapper<Wrapper>().details))
        return std::string(what) + ": part changed without its key";
    if (!idIsClean(idOf(after.details))) return std::string(what) + ": id kept \"\" or null";
    return storedFixedPoint(
        after, [](Wrapper& w, std::string_view t) { w.setFromJson(t); }, what);
}

template <class Part>
std::string checkPart(const Part& after, const Json& input, const char* what) {
    // An input that is not an object (null, a number, an array or a string) must leave the part
    // equal to a default-constructed one. An object may change the part freely, and then only the
    // fixed point is checked, reading back through setFromJson.
    if (!input.is_object() && !(after == Part{}))
        return std::string(what) + ": not reset by a value that is no dictionary";
    return storedFixedPoint(
        after, [](Part& p, std::string_view t) { p.setFromJson(t); }, what);
}

template <class Part>
std::string checkEventPart(const Part& after, const Json& input, const char* what) {
    // Same rule as checkPart, but the stored text reads back through setFromLocalJson.
    if (!input.is_object() && !(after == Part{}))
        return std::string(what) + ": not reset by a value that is no dictionary";
    return storedFixedPoint(
        after, [](Part& p, std::string_view t) { p.setFromLocalJson(t); }, what);
}

inline std::string checkNews(const MyNews& after, const Json& input) {
    // Each of the three parts is compared on its own, so an input with only "medias" may change
    // medias but not details or links.
    const MyNews& before = filledNews();
    if (!hasKey(input, "details") && !(after.details == before.details))
        return "MyNews: details changed without their key";
    if (!hasKey(input, "medias") && !(after.medias == before.medias))
        return "MyNews: medias changed without their key";
    if (!hasKey(input, "links") && !(after.links == before.links))
        return "MyNews: links changed without their key";
    if (!idIsClean(after.details.newsId)) return "MyNews: id kept \"\" or null";
    // Every media id, and every link id and link name, must be empty or pass hasId.
    for (const auto& m : after.medias.elements)
        if (!idIsClean(m.mediaId)) return "MyNews_Media: id kept \"\" or null";
    for (const auto& l : after.links.elements)
        if (!idIsClean(l.linkId) || !idIsClean(l.name)) return "MyNews_Link: id or name kept null";
    return storedFixedPoint(
        after, [](MyNews& n, std::string_view t) { n.setFromJson(t); }, "MyNews");
}

// The answers an event gives must not fail on any field.
inline void askEvent(const MyEvent& event) {
    (void)event.isEventAlreadyStarted();
    (void)event.isEventAlreadyCompleted();
    (void)event.customFields.getStartEndDate();
    (void)event.customFields.getAllProfessions();
    (void)event.details.getPublishDate_asDate();
}

inline std::string checkEvent(const MyEvent& after, const Json& input, bool online) {
    const MyEvent& before = filledEvent();
    // When event_image passes hasId, it must have replaced all three picture sizes, and the check
    // on the "image" key is then skipped.
    const std::string& picture = after.customFields.event_image;
    bool replaced = record_conversion::hasId(picture);
    if (replaced && (after.images.medium != picture || after.images.medium_large != picture ||
                     after.images.large != picture))
        return "MyEvent: img_evento did not replace the pictures";
    if (!replaced && !hasKey(input, "image") && !(after.images == before.images))
        return "MyEvent: pictures changed without their key";
    if (!hasKey(input, "fields") && !(after.customFields == before.customFields))
        return "MyEvent: course fields changed without their key";
    // Only the local form keeps details under a "details" key. The online form carries them at top
    // level, as the filled event shows, so this rule is left out there.
    if (!online && !hasKey(input, "details") && !(after.details == before.details))
        return "MyEvent: details changed without their key";
    // Asked before the fixed points, so a failure in any answer surfaces whatever the stored texts
    // hold.
    askEvent(after);
    // The store's three texts, and the whole local form.
    if (auto e = storedFixedPoint(
            after.details, [](MyEvent_Details& d, std::string_view t) { d.setFromLocalJson(t); },
            "MyEvent_Details");
        !e.empty())
        return e;
    if (auto e = storedFixedPoint(
            after.customFields,
            [](MyEvent_CustomFields& f, std::string_view t) { f.setFromLocalJson(t); },
            "MyEvent_CustomFields");
        !e.empty())
        return e;
    if (auto e = storedFixedPoint(
            after.images, [](MyEvent_Images& i, std::string_view t) { i.setFromJson(t); },
            "MyEvent_Images");
        !e.empty())
        return e;
    return storedFixedPoint(
        after, [](MyEvent& e, std::string_view t) { e.setFromLocalJson(t); }, "MyEvent");
}

// Wrapped in do/while(false) so the macro is one statement, even after an if. The failure string
// is scoped to the if and returned from the enclosing function.
#define FUZZ_CHECK(expression)                                                                     \
    do {                                                                                           \
        if (std::string failure_ = (expression); !failure_.empty()) return failure_;               \
    } while (false)

// --- the entry points; `viaJson` reads the input as JSON text through setFromJson ---

inline std::string referenceRecords(const Json& input, std::string_view text, bool viaJson) {
    // One generic lambda serves every record type. In the JSON path the raw text goes to
    // setFromJson and `input` serves only the checks; in the dictionary path `text` is empty and
    // unused.
    auto apply = [&](auto& record) {
        if (viaJson)
            record.setFromJson(text);
        else
            record.setFromDictionary(input);
    };
    {
        // Starts from a copy of the filled wrapper, then applies the same input again to a copy of
        // the resulting details, so the part also meets the whole input directly.
        MyConstant r = filledWrapper<MyConstant>();
        apply(r);
        FUZZ_CHECK(checkWrapper(
            r, input, [](const auto& d) { return d.constantId; }, "MyConstant"));
        MyConstant_Details d = r.details;
        apply(d);
        FUZZ_CHECK(checkPart(d, input, "MyConstant_Details"));
        // Among the detail parts here, only MyConstant_Details gets the id rule after its own
        // application.
        if (!idIsClean(d.constantId)) return "MyConstant_Details: id kept \"\" or null";
    }
    {
        MyEventType r = filledWrapper<MyEventType>();
        apply(r);
        FUZZ_CHECK(checkWrapper(
            r, input, [](const auto& d) { return d.eventTypeId; }, "MyEventType"));
        MyEventType_Details d = r.details;
        apply(d);
        FUZZ_CHECK(checkPart(d, input, "MyEventType_Details"));
    }
    {
        MyEventLeader r = filledWrapper<MyEventLeader>();
        apply(r);
        FUZZ_CHECK(checkWrapper(
            r, input, [](const auto& d) { return d.userId; }, "MyEventLeader"));
        MyEventLeader_Details d = r.details;
        apply(d);
        FUZZ_CHECK(checkPart(d, input, "MyEventLeader_Details"));
        (void)d.getLongName();
    }
    {
        // The pictures start from the filled event's three sizes, and checkPart then requires a
        // reset to defaults for input that is not an object.
        MyEvent_Images images = filledEvent().images;
        apply(images);
        FUZZ_CHECK(checkPart(images, input, "MyEvent_Images"));
    }
    {
        MyNews news = filledNews();
        apply(news);
        FUZZ_CHECK(checkNews(news, input));
        MyNews_Details details = news.details;
        apply(details);
        FUZZ_CHECK(checkPart(details, input, "MyNews_Details"));
        // Medias and links get only the fixed-point check, not the reset rule. getMaxSequence is
        // called only to run it, and its result is dropped.
        MyNews_Medias medias = filledNews().medias;
        apply(medias);
        FUZZ_CHECK(storedFixedPoint(
            medias, [](MyNews_Medias& m, std::string_view t) { m.setFromJson(t); },
            "MyNews_Medias"));
        (void)medias.getMaxSequence();
        MyNews_Links links = filledNews().links;
        apply(links);
        FUZZ_CHECK(storedFixedPoint(
            links, [](MyNews_Links& l, std::string_view t) { l.setFromJson(t); }, "MyNews_Links"));
        // front() needs each filled list to have an element; the filled news text gives medias two
        // entries and links one.
        MyNews_Media media = filledNews().medias.elements.front();
        apply(media);
        FUZZ_CHECK(checkPart(media, input, "MyNews_Media"));
        MyNews_Link link = filledNews().links.elements.front();
        apply(link);
        FUZZ_CHECK(checkPart(link, input, "MyNews_Link"));
    }
    return {};
}

inline std::string events(const Json& input, std::string_view text, bool viaJson, bool online) {
    // All three records get the same input through the same one of four readers, chosen by the
    // `online` and `viaJson` flags.
    MyEvent event = filledEvent();
    MyEvent_Details details = event.details;
    MyEvent_CustomFields fields = event.customFields;
    if (online && viaJson) {
        event.setFromOnlineJson(text);
        details.setFromOnlineJson(text);
        fields.setFromOnlineJson(text);
    } else if (online) {
        event.setFromOnlineDictionary(input);
        details.setFromOnlineDictionary(input);
        fields.setFromOnlineDictionary(input);
    } else if (viaJson) {
        event.setFromLocalJson(text);
        details.setFromLocalJson(text);
        fields.setFromLocalJson(text);
    } else {
        event.setFromLocalDictionary(input);
        details.setFromLocalDictionary(input);
        fields.setFromLocalDictionary(input);
    }
    // checkEvent gets `online` so that the details rule applies only to the local form.
    FUZZ_CHECK(checkEvent(event, input, online));
    FUZZ_CHECK(checkEventPart(details, input, "MyEvent_Details"));
    FUZZ_CHECK(checkEventPart(fields, input, "MyEvent_CustomFields"));
    // A default event holding only the fuzzed fields is asked the same questions, so the answers
    // meet those fields beside default details and images.
    MyEvent withFields;
    withFields.customFields = fields;
    askEvent(withFields);
    return {};
}

inline std::string_view textOf(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Each entry point turns the fuzz bytes into what the checks need: the parsed or decoded value for
// the key checks and, in the JSON paths, the raw text for the readers.
inline std::string setFromDictionary(const std::uint8_t* data, std::size_t size) {
    return referenceRecords(dictionaryFrom(data, size), {}, false);
}
inline std::string setFromJson(const std::uint8_t* data, std::size_t size) {
    auto text = textOf(data, size);
    return referenceRecords(platform::json::parse(text), text, true);
}
inline std::string setFromOnlineDictionary(const std::uint8_t* data, std::size_t size) {
    return events(dictionaryFrom(data, size), {}, false, true);
}
inline std::string setFromLocalDictionary(const std::uint8_t* data, std::size_t size) {
    return events(dictionaryFrom(data, size), {}, false, false);
}
inline std::string setFromOnlineJson(const std::uint8_t* data, std::size_t size) {
    auto text = textOf(data, size);
    return events(platform::json::parse(text), text, true, true);
}
inline std::string setFromLocalJson(const std::uint8_t* data, std::size_t size) {
    auto text = textOf(data, size);
    return events(platform::json::parse(text), text, true, false);
}

// Picked files: any bytes as data and as a thumbnail.
inline std::string setNewThumbnail(const std::uint8_t* data, std::size_t size) {
    // One shared buffer serves as both the data and the thumbnail.
    auto bytes = std::make_shared<const MyMedia::Bytes>(data, data + size);
    MyMedia item;
    item.setNewData(bytes);
    item.setNewThumbnail(bytes);
    // Then the size rules: width and height must both be present and not negative, and zero
    // together or not at all, so 0 × 0 passes and 0 × 5 fails. Last, data_size must be a non-empty
    // text.
    if (!item.isDataValid() || !item.isThumbnailValid()) return "MyMedia: new bytes not valid";
    if (!item.thumbnail_width || !item.thumbnail_height || *item.thumbnail_width < 0 ||
        *item.thumbnail_height < 0 ||
        ((*item.thumbnail_width == 0) != (*item.thumbnail_height == 0)))
        return "MyMedia: thumbnail size out of range";
    if (!item.data_size || item.data_size->empty()) return "MyMedia: no size text";
    return {};
}

// The fields a list reads, as the full reading of a stored event gives them.
inline MyEvent listedPart(const MyEvent& full) {
    // Copies only eventId, title, status, nine custom fields and the medium_large picture onto a
    // default event, so comparing with listedEventFromRow checks exactly those.
    MyEvent e;
    e.details.eventId = full.details.eventId;
    e.details.title = full.details.title;
    e.details.status = full.details.status;
    const auto& f = full.customFields;
    auto& g = e.customFields;
    g.city = f.city;
    g.location = f.location;
    g.event_type = f.event_type;
    g.ecm_credits = f.ecm_credits;
    g.end_date = f.end_date;
    g.start_date = f.start_date;
    g.professions = f.professions;
    g.specializations = f.specializations;
    g.province = f.province;
    e.images.medium_large = full.images.medium_large;
    return e;
}

// A stored event's three texts (details, fields, images; NUL bytes between them, a missing one
// absent): the list's reading never differs from the full reading's listed fields. Texts that
// are not valid UTF-8 are only read, since the full reading mends their bytes.
inline std::string listedEvent(const std::uint8_t* data, std::size_t size) {
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    std::optional<std::string> parts[3];
    std::size_t from = 0;
    // Splits at NUL bytes into at most three parts. "a\0b" gives "a", "b" and no third part; "a\0"
    // gives "a" and an empty second part; empty input gives one empty part. Anything after a third
    // NUL is dropped.
    for (auto& part : parts) {
        if (from > all.size()) break;
        const std::size_t end = std::min(all.find('\0', from), all.size());
        part = std::string(all.substr(from, end - from));
        from = end + 1;
    }
    // An absent part is passed as an empty optional, so the row leaves that text missing.
    DB_Events row(DB_Events::entityDescription());
    row.setJson_details(parts[0]);
    row.setJson_fields(parts[1]);
    row.setJson_images(parts[2]);
    // Both readings run before the UTF-8 check, so every input goes through them even when the
    // comparison is skipped.
    const MyEvent listed = MyEventsDBManager::listedEventFromRow(row);
    const MyEvent full = MyEventsDBManager::eventFromRow(row);
    // Any present part that repairedText reports as mended ends the check with success.
    for (const auto& part : parts)
        if (part && platform::json::repairedText(*part)) return {};
    // Compares against the full reading cut down by listedPart, so fields the list never reads
    // cannot make the two differ.
    if (listed != listedPart(full))
        return "listed event: the short reading differs from the full one";
    return {};
}

#undef FUZZ_CHECK

} // namespace fuzz_harness
