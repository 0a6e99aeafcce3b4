#pragma once

#include "platform/GenericError.h"
#include "platform/Json.h"
#include "platform/rtdb/DatabaseReference.h"
#include "platform/rtdb/Query.h"
#include "sync/MyNetworkDataHandler.h"

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// What every synchronising manager shares: its own listener registry and lock, the attaching of
// a child-changed and a child-added listener, the child callback (moved to the background
// queue, stored through the kind's store manager, announced), and the one-shot reads.
class MySynchManager : public std::enable_shared_from_this<MySynchManager> {
public:
    // The names a kind uses in its logs and notifications.
    struct Texts {
        std::string className;      // "MyConstantsNetworkManager"
        std::string synchOperation; // "synchConstants"
        std::string addedNotification;
        std::string updatedNotification;
        std::string getAllOperation;   // "getAllConstants"
        std::string checkOperation;    // "checkConstant"
        std::string checkLogClassName; // the class name as the one-record read logs it
    };

    // The most child reports stored between two commits.
    static constexpr std::size_t kRunLength = 64;

    explicit MySynchManager(Texts texts);
    virtual ~MySynchManager() = default;

    virtual void initialize() = 0;
    // The kind's node under the root "prod".
    virtual platform::rtdb::DatabaseReference node() const = 0;

    // The registry of this manager, through the network manager.
    std::shared_ptr<MyNetworkDataHandler> getHandlerForPath(const std::string& path,
                                                            const std::string& type);
    std::shared_ptr<MyNetworkDataHandler> addHandler(platform::rtdb::Handle handle,
                                                     const platform::rtdb::DatabaseReference& ref,
                                                     const std::string& type);
    void removeHandlerForPath(const std::string& path);
    void removeHandlerForPath(const std::string& path, const std::string& type);
    void removeAllHandlers();
    std::size_t handlerCount() const;

    // The root reference "prod" of the process's database.
    static platform::rtdb::DatabaseReference root();

protected:
    enum class Change { Added, Updated };

    // Stores one record (a dictionary) under its key; runs on the background queue.
    virtual void store(const std::string& key, const platform::Json& value, bool live) = 0;
    // Work on a reported record that needs no store, done on another thread while earlier
    // reports are stored, then handed to storePrepared with the report. Only a record is
    // prepared: a report with a preparation is one. By default none is, and the report's value
    // is only read there, so that the thread that stores finds it read.
    virtual std::shared_ptr<const void> prepare(const platform::rtdb::DataSnapshot& snapshot);
    // Stores a reported record; its value is read only if the store needs it.
    virtual void storePrepared(const platform::rtdb::DataSnapshot& snapshot, bool live,
                               const std::shared_ptr<const void>& prepared);
    // After a run of stored reports is committed, without the store lock, before the run is
    // announced.
    virtual void runStored() {}

    // Attaches child-changed then child-added to `query`, recorded under `node`, unless a
    // child-changed listener is recorded for the node already.
    void attachOnce(const platform::rtdb::Query& query);
    // Attaches the pair to `query` and records it under the node with no lookup first.
    void attachPair(const platform::rtdb::Query& query, const std::string& logText);
    platform::rtdb::Handle attach(const platform::rtdb::Query& query, Change change);

    // One read of the whole node: every record stored, the added notification posted once.
    void readAll();

    // One read of one record, stored with `storeFn` and handed to the completion; a missing
    // record answers the generic error; a cancelled read is only logged.
    template <class Record>
    void readOne(const std::string& id,
                 std::function<Record(const std::string&, const platform::Json&)> storeFn,
                 std::function<void(std::optional<Record>, std::optional<platform::GenericError>)>
                     completion) {
        logMethod(texts_.checkLogClassName + ":" + texts_.checkOperation);
        auto ref = node().child(id);
        auto texts = texts_;
        ref.observeSingleValue(
            [texts, id, storeFn, completion](const platform::rtdb::DataSnapshot& snapshot) {
                onBackground([texts, id, storeFn, completion, snapshot] {
                    logMethod(texts.checkLogClassName + ":" + texts.checkOperation + ":response");
                    if (!isRecord(snapshot.value())) {
                        if (!snapshot.value().is_null()) logSkipped(texts, id);
                        if (completion) completion(std::nullopt, genericError());
                        return;
                    }
                    Record record = storeFn(id, snapshot.value());
                    if (completion) completion(std::move(record), std::nullopt);
                });
            },
            [texts, id](const platform::rtdb::DatabaseError& error) {
                logError(texts.checkLogClassName + ":" + texts.checkOperation + " " + id, error);
            });
    }

    void post(const std::string& name) const;
    static bool isRecord(const platform::Json& value);
    static void onBackground(std::function<void()> task);
    static void logMethod(const std::string& text);
    static void logError(const std::string& operation, const platform::rtdb::DatabaseError& error);
    static void logSkipped(const Texts& texts, const std::string& key);
    static platform::GenericError genericError();

    Texts texts_;
    mutable std::recursive_mutex synchObject_;
    MyNetworkDataHandlerList handlers_;

private:
    // A child report waiting for the background queue.
    struct Report {
        platform::rtdb::DataSnapshot snapshot;
        bool added = false;
        std::shared_ptr<const void> prepared;
    };
    void receive(Report report);
    void prepareAhead();
    void drain();
    // Starts prepareAhead unless it runs or has prepared enough; under inboxLock_.
    void schedulePreparingLocked();

    // Reports are stored in the order they arrived, a run a commit, at most kLookahead
    // prepared ahead: the path of a report is drawn in docs/code-map.md.
    static constexpr std::size_t kLookahead = 2 * kRunLength;
    std::mutex inboxLock_;
    std::deque<Report> inbox_; // received, not prepared
    std::deque<Report> ready_; // prepared, not stored
    bool preparing_ = false;
    bool draining_ = false;
    // Set when every listener is detached: reports still waiting are dropped, so a manager
    // replaced by a new one stores nothing more (nor moves a stamp the new one starts from).
    std::atomic<bool> detached_{false};
};
