#pragma once

#include "platform/GenericError.h"
#include "platform/http/HttpClient.h"
#include "platform/rtdb/DatabaseReference.h"
#include "sync/MyNetworkDataHandler.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class MyConstantsNetworkManager;
class MyEventTypeNetworkManager;
class MyEventLeadersNetworkManager;
class MyEventsNetworkManager;
class MyNewsNetworkManager;

// Owns the five synchronising managers, the listener registry operations they all use, and the
// two download entry points.
class MyNetworkManager {
public:
    using Bytes = platform::http::Bytes;
    using DownloadCompletion =
        std::function<void(std::optional<Bytes> data, std::optional<platform::GenericError> error)>;
    using DownloadProgress = std::function<void(std::optional<int> percent)>;

    // Creates the constants, event-type, event-leaders, events and news managers and starts
    // them in that order: every cloud listener is attached here.
    void initialize();

    // The first record of the list for (path, kind); null when there is none.
    std::shared_ptr<MyNetworkDataHandler> getHandlerFromList(const MyNetworkDataHandlerList& list,
                                                             const std::string& path,
                                                             const std::string& type) const;
    // Records a listener under (reference text, kind); an existing record for that key is
    // answered instead and the new handle is not recorded.
    std::shared_ptr<MyNetworkDataHandler>
    addHandlerToList(MyNetworkDataHandlerList& list, platform::rtdb::Handle handle,
                     const platform::rtdb::DatabaseReference& ref, const std::string& type) const;
    // Removes the record and detaches its listener.
    void removeHandlerFromList(MyNetworkDataHandlerList& list, const std::string& path,
                               const std::string& type) const;
    // The same for the three kinds.
    void removeHandlerFromList(MyNetworkDataHandlerList& list, const std::string& path) const;
    void removeAllHandlers(MyNetworkDataHandlerList& list) const;
    // Detaches every listener of the five managers.
    void removeAllHandlers();
    // Detaches every listener and attaches them again, so that the database reports every
    // record afresh (the store was replaced by an empty one). Main thread.
    void resynchronise();

    // Remembers the first live listener that the database cancelled, as "<operation> with
    // error: <reason>"; the first update cannot complete without it.
    void listenerCancelled(const std::string& text);
    std::optional<std::string> cancelledListener() const;
    // Why the first update cannot complete, when it cannot: a cancelled listener, or (when
    // `expectAllLoaded`) listeners that have not yet received what they watch.
    std::optional<std::string> firstUpdateProblem(bool expectAllLoaded) const;

    std::shared_ptr<MyConstantsNetworkManager> constantsNetworkManager() const;
    std::shared_ptr<MyEventTypeNetworkManager> eventTypeNetworkManager() const;
    std::shared_ptr<MyEventLeadersNetworkManager> eventLeadersNetworkManager() const;
    std::shared_ptr<MyEventsNetworkManager> eventsNetworkManager() const;
    std::shared_ptr<MyNewsNetworkManager> newsNetworkManager() const;
    void setConstantsNetworkManager(std::shared_ptr<MyConstantsNetworkManager> m);
    void setEventTypeNetworkManager(std::shared_ptr<MyEventTypeNetworkManager> m);
    void setEventLeadersNetworkManager(std::shared_ptr<MyEventLeadersNetworkManager> m);
    void setEventsNetworkManager(std::shared_ptr<MyEventsNetworkManager> m);
    void setNewsNetworkManager(std::shared_ptr<MyNewsNetworkManager> m);

    // Downloads through a fresh downloader; callbacks on the main loop. No address, or a text
    // that is no URL, answers the generic error at once.
    void downloadDataFromUrl(const std::string& url, DownloadCompletion completion,
                             DownloadProgress progress);
    // Reads all bytes on the background queue and answers on the main loop (null on failure).
    void downloadDataFromUrl(const std::string& url,
                             std::function<void(std::optional<Bytes> data)> completion);

private:
    mutable std::mutex mutex_;
    std::shared_ptr<MyConstantsNetworkManager> constants_;
    std::shared_ptr<MyEventTypeNetworkManager> eventTypes_;
    std::shared_ptr<MyEventLeadersNetworkManager> eventLeaders_;
    std::shared_ptr<MyEventsNetworkManager> events_;
    std::shared_ptr<MyNewsNetworkManager> news_;
    std::optional<std::string> cancelled_;
};
