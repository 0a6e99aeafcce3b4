#pragma once

#include "model/MyEvent.h"
#include "platform/Clock.h"
#include "platform/Json.h"
#include "store/DB_Events.h"
#include "store/Predicate.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Events in DB_Events: the three parts as JSON texts plus the columns the lists query. Reads
// never sort. Which operations hold the store lock and which read beside the writer:
// docs/code-map.md.
class MyEventsDBManager {
public:
    std::shared_ptr<DB_Events> getDBEventsById(const std::string& eventId);
    MyEvent eventsFromDB(const DB_Events& row);
    // eventsFromDB for a row that no one else holds, without the store lock.
    static MyEvent eventFromRow(const DB_Events& row);
    std::optional<MyEvent> getEventById(const std::string& eventId);
    // The row's event as eventFromRow reads it but for its description (the details' content),
    // which stays empty: its text is passed over, not parsed, so a long description costs little.
    static MyEvent eventWithoutContentFromRow(const DB_Events& row);
    std::optional<MyEvent> getEventByIdWithoutContent(const std::string& eventId);
    // The event's description alone, read on any thread: the store lock is held only to copy
    // the stored text, which is read after. Only its first `atMost` bytes are read and given (the
    // last character may be cut): a view that shows a description's beginning pays for no more.
    std::optional<std::string> getEventContentById(const std::string& eventId,
                                                   std::size_t atMost = std::string::npos);

    // Rows starting or ending from the start of today on.
    std::vector<std::shared_ptr<DB_Events>> getAllDBEventsAvailable();
    // Those rows' events with the status "publish" or "future".
    std::vector<MyEvent> getAllEventsAvailable();
    // The same events in their list form (listedEventFromRow), in the lists' order: by start
    // date, then end date, then as stored (a date that does not read first). A stop asked for
    // ends the read early, with no events.
    MyEventList getListedEventsAvailable(std::stop_token stop = {});
    // The same when at most `atMost` rows match (a read that small costs little on any
    // thread); none when more do.
    std::optional<MyEventList> getListedEventsAvailable(std::size_t atMost);
    // The same restricted in the query to the events whose kind holds `eventTypeId`, as the
    // list's kind selection tests it (none for an empty id): a kind's list reads its own rows,
    // found through the kinds' index.
    MyEventList getListedEventsAvailableOfKind(const std::string& eventTypeId,
                                               std::stop_token stop = {});
    // None also when the kind has more than `atMost` courses stored, past ones included: that
    // is told from the index alone.
    std::optional<MyEventList> getListedEventsAvailableOfKind(const std::string& eventTypeId,
                                                              std::size_t atMost);
    // The first `count` events of the full read of the kind, read as such: the first page of a
    // long kind's list. None when the store cannot be read beside a writer, or when the page
    // holds a start date that does not read (the list sorts it by its text).
    std::optional<MyEventList> getListedEventsAvailableOfKindFirst(const std::string& eventTypeId,
                                                                   std::size_t count);
    // What a list shows, filters and sorts of the row's event, read without the rest of its
    // texts: the id, title and status; the place, kind, credits, dates, professions,
    // specializations and province; the medium-large picture. Each field holds what
    // eventFromRow gives; the others stay empty.
    static MyEvent listedEventFromRow(const DB_Events& row);
    // The same from the row's three JSON texts as stored (details, custom fields, images).
    static MyEvent listedEventFromTexts(std::optional<std::string_view> details,
                                        std::optional<std::string_view> fields,
                                        std::optional<std::string_view> images);
    // Rows whose start day lies in the year.
    std::vector<std::shared_ptr<DB_Events>> getAllDBEventsByYear(int year);
    // Those rows' events with the status "publish" or "future" that are over.
    std::vector<MyEvent> getAllEventsByYear(int year);
    // The same events in their list form, as getListedEventsAvailable reads them.
    MyEventList getListedEventsByYear(int year, std::stop_token stop = {});
    std::optional<MyEventList> getListedEventsByYear(int year, std::size_t atMost);
    // The events of the first `count` rows of that read whose kind holds `eventTypeId` (all
    // kinds for an empty id), read as such (fewer: those not over, or not listed, are left
    // out); none as getListedEventsAvailableOfKindFirst.
    std::optional<MyEventList> getListedEventsByYearFirst(int year, const std::string& eventTypeId,
                                                          std::size_t count);
    // Over from 00:00 of its last day (its start day without an end date); never when that date
    // does not read.
    static bool isOver(const MyEvent& event, platform::TimePoint now);

    // What insertUpdateEvent writes for a post whose event is not stored yet, worked out
    // without the store: a synchronisation prepares the next posts while it stores earlier ones.
    struct PreparedPost {
        std::string eventId;
        std::size_t digest = 0;              // of the post, as holdsPost compares it
        std::optional<MyEvent> event;        // laid over a new event, when it was prepared in full
        std::string details, fields, images; // the stored texts of `event`
    };
    // The digest alone when `full` is false.
    static PreparedPost preparePost(const std::string& eventId, const platform::Json& dictionary,
                                    bool full);

    // The stored event (or a new one) with the cloud post laid over it, saved. A prepared post
    // of the same id spares the work it holds; it is used only where it gives the same result.
    MyEvent insertUpdateEvent(const std::string& eventId, const platform::Json& dictionary,
                              const PreparedPost* prepared = nullptr);
    // Writes the event's row; an event without an id is not stored.
    void save(const MyEvent& event);

    static bool isListedStatus(const std::string& status);

    // Whether the last post laid over the event's row by insertUpdateEvent was this one and
    // nothing has written the row since: laying it over again would change nothing.
    bool holdsPost(const std::string& eventId, const platform::Json& dictionary);
    bool holdsPost(const std::string& eventId, std::size_t digest);

private:
    // The listed events of the matching rows that `keep` (when given) keeps, in the lists'
    // order: all of them (atMost 0), or none when more than atMost rows match. The store sorts
    // them when `inStoreOrder` (walking its dates' index), else they are sorted once read.
    std::optional<MyEventList> listed(const store::Predicate& predicate,
                                      const std::function<bool(const MyEvent&)>& keep,
                                      std::size_t atMost, std::stop_token stop, bool inStoreOrder);
    // The listed events of the first `limit` matching rows in the lists' order; none when the
    // rows cannot be read beside a writer.
    std::optional<MyEventList> listedFirst(const store::Predicate& predicate, std::size_t limit);
    // The lists' order by the texts of the dates, for rows read in another.
    static void sortInListOrder(MyEventList& events);

    // Digests of the last post laid over each row of the store of postsGeneration_ (a store
    // replaced since holds none of them); guarded by the store lock.
    std::unordered_map<std::string, std::size_t> posts_;
    std::uint64_t postsGeneration_ = 0;
    // posts_ for the store there is now; under the store lock.
    std::unordered_map<std::string, std::size_t>& currentPosts();
    // Remembers the post laid over the row, unless the store was replaced since `generation`
    // (the row went with it).
    void rememberPost(const std::string& eventId, std::size_t digest, std::uint64_t generation);

    // Writes the stored form into the row (a new one when null) and saves; the texts of the
    // three parts are made here unless given.
    void write(std::shared_ptr<DB_Events> row, const MyEvent& event,
               const PreparedPost* texts = nullptr);
    static std::size_t digestOf(const platform::Json& dictionary);
};
