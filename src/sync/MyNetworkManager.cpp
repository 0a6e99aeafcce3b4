/*
 * Holds the five synchronising managers behind a mutex, keeps the listener registry that each
 * manager's list of MyNetworkDataHandler records goes through, keeps the first cancelled listener
 * for the first-update check, and offers two downloads. initialize creates and installs the
 * managers, then starts each one. resynchronise detaches every listener through the current
 * managers before initialize replaces them. Registry records are keyed by the reference's text
 * plus the listener kind, and removing a record also detaches its listener.
 */
#include "sync/MyNetworkManager.h"

#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/http/HttpClient.h"
#include "platform/rtdb/Database.h"
#include "sync/MyConstantsNetworkManager.h"
#include "sync/MyDataDownloader.h"
#include "sync/MyEventLeadersNetworkManager.h"
#include "sync/MyEventTypeNetworkManager.h"
#include "sync/MyEventsNetworkManager.h"
#include "sync/MyNewsNetworkManager.h"
#include "util/MyUtils.h"

#include <algorithm>
#include <cctype>

namespace {

// "scheme:rest" with a scheme of a letter then letters, digits, "+", "-" or ".".
bool formsUrl(const std::string& text) {
    auto colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return false;
    if (!std::isalpha(static_cast<unsigned char>(text[0]))) return false;
    for (std::size_t i = 1; i < colon; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    // The whole text, scheme included, may hold no space, control byte or DEL; bytes above 0x7f
    // are accepted.
    return std::none_of(text.begin(), text.end(),
                        [](unsigned char c) { return c <= 0x20 || c == 0x7f; });
}

} // namespace

void MyNetworkManager::initialize() {
    MyUtils::logCurrentMethod("MyNetworkManager:initialize");
    // All five managers are installed before any of them is started, so while they start every
    // accessor already returns a manager.
    setConstantsNetworkManager(std::make_shared<MyConstantsNetworkManager>());
    setEventTypeNetworkManager(std::make_shared<MyEventTypeNetworkManager>());
    setEventLeadersNetworkManager(std::make_shared<MyEventLeadersNetworkManager>());
    setEventsNetworkManager(std::make_shared<MyEventsNetworkManager>());
    setNewsNetworkManager(std::make_shared<MyNewsNetworkManager>());
    constantsNetworkManager()->initialize();
    eventTypeNetworkManager()->initialize();
    eventLeadersNetworkManager()->initialize();
    eventsNetworkManager()->initialize();
    newsNetworkManager()->initialize();
}

std::shared_ptr<MyNetworkDataHandler>
MyNetworkManager::getHandlerFromList(const MyNetworkDataHandlerList& list, const std::string& path,
                                     const std::string& type) const {
    MyUtils::logCurrentMethod("MyNetworkManager:getHandlerFromList");
    for (const auto& record : list) {
        if (record->absolutePath == path && record->handlerType == type) return record;
    }
    return nullptr;
}

std::shared_ptr<MyNetworkDataHandler>
MyNetworkManager::addHandlerToList(MyNetworkDataHandlerList& list, platform::rtdb::Handle handle,
                                   const platform::rtdb::DatabaseReference& ref,
                                   const std::string& type) const {
    MyUtils::logCurrentMethod("MyNetworkManager:addHandlerToList");
    // The key is the reference's text, so two references that print the same share one record per
    // kind.
    std::string path = ref.toString();
    if (auto existing = getHandlerFromList(list, path, type)) return existing;
    auto record = std::make_shared<MyNetworkDataHandler>(type, std::move(path), ref, handle);
    list.push_back(record);
    return record;
}

void MyNetworkManager::removeHandlerFromList(MyNetworkDataHandlerList& list,
                                             const std::string& path,
                                             const std::string& type) const {
    MyUtils::logCurrentMethod("MyNetworkManager:removeHandlerFromList");
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& record) {
        return record->absolutePath == path && record->handlerType == type;
    });
    // An unknown (path, kind) is ignored, so removing twice does nothing the second time.
    if (it == list.end()) return;
    // The record is copied before the erase, so it outlives its slot in the list while its
    // listener is detached.
    auto record = *it;
    list.erase(it);
    record->refPath.removeObserver(record->handler);
}

void MyNetworkManager::removeHandlerFromList(MyNetworkDataHandlerList& list,
                                             const std::string& path) const {
    removeHandlerFromList(list, path, MyNetworkDataHandler::HANDLER_TYPE_ADDED);
    removeHandlerFromList(list, path, MyNetworkDataHandler::HANDLER_TYPE_REMOVE);
    removeHandlerFromList(list, path, MyNetworkDataHandler::HANDLER_TYPE_UPDATE);
}

void MyNetworkManager::removeAllHandlers(MyNetworkDataHandlerList& list) const {
    MyUtils::logCurrentMethod("MyNetworkManager:removeAllHandlers");
    // Each listener is detached through its own record's reference and handle; the list is emptied
    // afterwards.
    for (const auto& record : list)
        record->refPath.removeObserver(record->handler);
    list.clear();
}

void MyNetworkManager::removeAllHandlers() {
    MyUtils::logCurrentMethod("MyNetworkManager:removeAllHandlers");
    // A manager not yet created is skipped, so this also works before initialize.
    if (auto m = constantsNetworkManager()) m->removeAllHandlers();
    if (auto m = eventTypeNetworkManager()) m->removeAllHandlers();
    if (auto m = eventLeadersNetworkManager()) m->removeAllHandlers();
    if (auto m = eventsNetworkManager()) m->removeAllHandlers();
    if (auto m = newsNetworkManager()) m->removeAllHandlers();
}

void MyNetworkManager::listenerCancelled(const std::string& text) {
    std::lock_guard lock(mutex_);
    // Only the first cancellation is kept: "A" followed by "B" leaves "A".
    if (!cancelled_) cancelled_ = text;
}

std::optional<std::string> MyNetworkManager::cancelledListener() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

std::optional<std::string> MyNetworkManager::firstUpdateProblem(bool expectAllLoaded) const {
    // A cancelled listener is reported first, whatever expectAllLoaded says.
    if (auto cancelled = cancelledListener()) return "a listener was cancelled: " + *cancelled;
    if (!expectAllLoaded) return std::nullopt;
    auto waiting = platform::rtdb::Database::instance()->waitingLocations();
    if (waiting.empty()) return std::nullopt;
    std::string list;
    // Example: waiting locations {"a", "b"} give "no answer yet from a, b".
    for (const auto& location : waiting)
        list += (list.empty() ? "" : ", ") + location;
    return "no answer yet from " + list;
}

void MyNetworkManager::resynchronise() {
    MyUtils::logCurrentMethod("MyNetworkManager:resynchronise");
    // The order matters. initialize installs new managers and drops the old ones, and only the old
    // managers hold the records of the listeners they attached, so those listeners must be
    // detached first.
    removeAllHandlers();
    initialize();
}

// Each getter returns a copy of the pointer taken under the mutex, so the caller keeps its manager
// alive even if a setter replaces it meanwhile.
#define MY_NETWORK_ACCESSORS(Type, getter, setter, member)                                         \
    std::shared_ptr<Type> MyNetworkManager::getter() const {                                       \
        std::lock_guard lock(mutex_);                                                              \
        return member;                                                                             \
    }                                                                                              \
    void MyNetworkManager::setter(std::shared_ptr<Type> m) {                                       \
        std::lock_guard lock(mutex_);                                                              \
        member = std::move(m);                                                                     \
    }

MY_NETWORK_ACCESSORS(MyConstantsNetworkManager, constantsNetworkManager, setConstantsNetworkManager,
                     constants_)
MY_NETWORK_ACCESSORS(MyEventTypeNetworkManager, eventTypeNetworkManager, setEventTypeNetworkManager,
                     eventTypes_)
MY_NETWORK_ACCESSORS(MyEventLeadersNetworkManager, eventLeadersNetworkManager,
                     setEventLeadersNetworkManager, eventLeaders_)
MY_NETWORK_ACCESSORS(MyEventsNetworkManager, eventsNetworkManager, setEventsNetworkManager, events_)
MY_NETWORK_ACCESSORS(MyNewsNetworkManager, newsNetworkManager, setNewsNetworkManager, news_)

#undef MY_NETWORK_ACCESSORS

void MyNetworkManager::downloadDataFromUrl(const std::string& url, DownloadCompletion completion,
                                           DownloadProgress progress) {
    // Any text that formsUrl rejects, empty ones included, gets the generic error synchronously on
    // the calling thread; the logged "url NULL" covers every such text.
    MyUtils::logCurrentMethod("MyNetworkManager:downloadDataFromUrl");
    if (!formsUrl(url)) {
        platform::log("downloadDataFromUrl: url NULL");
        if (completion) completion(std::nullopt, MyUtils::createGenericErrorWithCode(0));
        return;
    }
    // Each call creates its own downloader, so concurrent downloads never share one.
    MyDataDownloader::create()->downloadDataFromUrl(url, std::move(completion),
                                                    std::move(progress));
}

void MyNetworkManager::downloadDataFromUrl(const std::string& url,
                                           std::function<void(std::optional<Bytes>)> completion) {
    MyUtils::logCurrentMethod("MyNetworkManager:downloadDataFromUrl");
    // An empty address answers null at once on the calling thread; any other text goes to the HTTP
    // client unchecked.
    if (url.empty()) {
        if (completion) completion(std::nullopt);
        return;
    }
    // The loop is taken on the calling side, before the hop to the background queue, so the answer
    // returns to that loop.
    auto loop = platform::current().mainLoop;
    platform::current().background->post([url, loop, completion = std::move(completion)] {
        auto result = platform::http::HttpClient::shared()->readAll(url);
        std::optional<Bytes> bytes;
        // A failed read leaves bytes empty, and the completion receives it as nullopt.
        if (result.ok()) bytes = std::move(result).value();
        loop->post([bytes = std::move(bytes), completion] {
            if (completion) completion(bytes);
        });
    });
}
