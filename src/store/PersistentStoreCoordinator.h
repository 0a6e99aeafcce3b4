#pragma once

#include "store/ManagedObjectModel.h"
#include "store/Predicate.h"
#include "store/StoreValue.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace store {

// The connection between a model and its SQLite file: opening with the upgrade of older files,
// reading rows and writing a batch of changes in one transaction. Not thread-safe: one thread at
// a time (the holder of the store lock).
class PersistentStoreCoordinator {
public:
    explicit PersistentStoreCoordinator(std::shared_ptr<const ManagedObjectModel> model);
    ~PersistentStoreCoordinator();
    PersistentStoreCoordinator(const PersistentStoreCoordinator&) = delete;
    PersistentStoreCoordinator& operator=(const PersistentStoreCoordinator&) = delete;

    const ManagedObjectModel& model() const { return *model_; }

    // Opens the file (created when missing) in WAL mode and brings it up to the model: missing
    // tables and columns are added, key attributes get a unique index (older files may hold
    // several rows under one key; the first one is kept), and PRAGMA user_version is raised to
    // the model's version. On failure nothing stays open.
    // A file that exists but cannot be written to, or whose folder cannot be (WAL needs both),
    // is opened read-only instead: its rows can be read and every write fails with the reason.
    std::optional<StoreError> addSQLiteStore(const std::filesystem::path& path);
    bool hasStore() const { return db_ != nullptr; }
    bool isReadOnly() const { return readOnly_; }
    void removeStore();
    // An error that says the file itself is unusable (not a database, damaged, or a schema that
    // cannot be brought up to the model), as opposed to a busy, full or unwritable disk.
    static bool isUnusableFile(const StoreError& error);

    // What a failed operation says about the store.
    enum class Fault { DiskFull, ReadOnly, Corrupt, Other };
    static Fault faultOf(const StoreError& error);

    using RowHandler = std::function<void(std::int64_t rowId, std::vector<Value>&& values)>;
    // The stored rows of an entity matching the predicate, sorted on the attribute when given,
    // at most `limit` rows when above 0.
    std::optional<StoreError> select(const EntityDescription& entity,
                                     const std::optional<Predicate>& predicate,
                                     std::optional<std::size_t> sortAttribute, bool ascending,
                                     std::size_t limit, const RowHandler& onRow);

    // The same read from what the file holds committed, through a connection of its own that
    // waits for no writer (WAL: it reads the last commit while a transaction is under way).
    // Thread-safe, without the store lock; reads at the same time each get a connection, so a
    // short read never waits behind a long one.
    std::optional<StoreError> selectCommitted(const EntityDescription& entity,
                                              const std::optional<Predicate>& predicate,
                                              std::optional<std::size_t> sortAttribute,
                                              bool ascending, std::size_t limit,
                                              const RowHandler& onRow);
    // Some columns of the committed rows as the texts SQLite holds (null for NULL), for reads
    // that only scan them: the views last until the handler returns. Columns are attribute
    // indexes, in the order the handler gets them. A stop asked for ends the read before the
    // next row, with kCancelled. Rows are sorted ascending on the `orderBy` attributes when
    // given, equal ones in the order they were stored (so that a limited read is a first page).
    using TextsHandler = std::function<void(std::span<const std::optional<std::string_view>>)>;
    std::optional<StoreError> selectCommittedTexts(const EntityDescription& entity,
                                                   const std::vector<std::size_t>& columns,
                                                   const std::optional<Predicate>& predicate,
                                                   std::size_t limit, const TextsHandler& onRow,
                                                   std::stop_token stop = {},
                                                   const std::vector<std::size_t>& orderBy = {});
    // How many pieces of the attribute's piece index hold `part` (what Predicate::pieceContains
    // tests), counted up to `limit` when above 0, from what the file holds committed: the rows
    // that read can find are at most that many. Null on failure.
    std::optional<std::size_t> countCommittedPieces(const EntityDescription& entity,
                                                    std::size_t attribute, const std::string& part,
                                                    std::size_t limit, StoreError& error);
    // The code of a read ended by its stop token.
    static constexpr int kCancelled = 9; // SQLITE_INTERRUPT
    // Committed reads running now (tests).
    std::size_t readsUnderWay();

    struct Change {
        enum class Kind { Insert, Update, Delete } kind = Kind::Insert;
        const EntityDescription* entity = nullptr;
        std::int64_t rowId = 0;                     // Update, Delete
        const std::vector<Value>* values = nullptr; // Insert, Update
        std::uint64_t attributes = 0;               // which values to write, one bit each
    };
    // Applies the changes in one transaction: all or nothing. An insert whose key is already
    // stored updates that row instead, so a key never has two rows. Gives the row id of each
    // insert, in order.
    std::optional<StoreError> write(const std::vector<Change>& changes,
                                    std::vector<std::int64_t>& insertedRowIds);

    // A transaction that the following writes join, each still all or nothing, until
    // commitTransaction(): many small writes then reach the file with one commit. Reads on this
    // connection see the joined writes at once. A failed commit rolls all of them back, and so
    // does SQLite itself on some failures of a joined write (a full disk): the transaction is
    // then lost, later writes commit alone, and commitTransaction reports the loss instead of
    // committing.
    std::optional<StoreError> beginTransaction();
    std::optional<StoreError> commitTransaction();
    // Writes join the transaction (begun and not lost).
    bool inTransaction() const { return inTransaction_ && !lost_; }
    // Begun and not yet committed, lost or not.
    bool holdsTransaction() const { return inTransaction_; }
    // The rows of a table as the file holds them, read through a connection of its own: what a
    // later start will find, whatever the connection of the store has pending.
    static std::optional<std::int64_t> countRowsInFile(const std::filesystem::path& path,
                                                       const std::string& table,
                                                       StoreError* error = nullptr);
    // The same for several tables once the whole file has been checked (every page of every
    // table and index, PRAGMA quick_check), in one read, so that the counts are of the file
    // checked: a count alone may be answered from an index and miss a damaged table. Damage found
    // is an error whose fault is Corrupt.
    static std::optional<std::vector<std::int64_t>>
    countRowsInCheckedFile(const std::filesystem::path& path,
                           const std::vector<std::string>& tables, StoreError* error = nullptr);
    // The SQLite connection, for what the model does not cover (checks in tests).
    sqlite3* connection() const { return db_; }

    // The log is checkpointed by a thread of its own, never inside a commit, once it holds this
    // many pages; a log kBehindPages long makes a busy writer wait for one (waitWhileBehind).
    static constexpr int kCheckpointPages = 1000;
    static constexpr int kBehindPages = 4 * kCheckpointPages;

    // Runs PASSIVE checkpoints on request on a connection of its own. Thread-safe; stopped
    // before the store closes. Threads and locks: docs/code-map.md.
    class Checkpointer {
    public:
        explicit Checkpointer(std::filesystem::path path);
        ~Checkpointer();
        Checkpointer(const Checkpointer&) = delete;
        Checkpointer& operator=(const Checkpointer&) = delete;
        void request();
        // Called without the store lock by a writer between its transactions: when the log is
        // far behind, waits (at most `patience`) until a checkpoint started now has ended.
        void waitWhileBehind(std::chrono::milliseconds patience);
        // Checkpoints that copied the log into the file (tests).
        std::size_t count() const;
        void stop();

    private:
        friend class PersistentStoreCoordinator;
        void run();
        const std::filesystem::path path_;
        std::atomic<int> logPages_{0}; // the log's length at the last commit
        mutable std::mutex mutex_;
        std::condition_variable cv_;
        std::condition_variable ended_;
        bool requested_ = false;
        bool stopping_ = false;
        std::size_t started_ = 0, finished_ = 0, count_ = 0;
        std::thread thread_;
    };
    // The checkpoints of the open store; null when none is open.
    std::shared_ptr<Checkpointer> checkpointer() const { return checkpointer_; }

private:
    using Statements = std::unordered_map<std::string, sqlite3_stmt*>;
    sqlite3_stmt* statement(const std::string& sql, StoreError& error);
    static sqlite3_stmt* prepare(sqlite3* db, Statements& cache, const std::string& sql,
                                 StoreError& error);
    static std::optional<StoreError>
    selectOn(sqlite3* db, Statements& cache, const EntityDescription& entity,
             const std::optional<Predicate>& predicate, std::optional<std::size_t> sortAttribute,
             bool ascending, std::size_t limit, const RowHandler& onRow);
    static std::optional<StoreError>
    stepSelect(sqlite3* db, Statements& cache, const EntityDescription& entity,
               const std::vector<std::size_t>& columns, const std::optional<Predicate>& predicate,
               std::optional<std::size_t> sortAttribute, bool ascending, std::size_t limit,
               const std::function<void(sqlite3_stmt*)>& onStep, const std::stop_token& stop = {},
               const std::vector<std::size_t>& orderBy = {});
    // A read-only connection with its statements, lent to one committed read at a time.
    struct Reader {
        sqlite3* db = nullptr;
        Statements statements;
        std::uint64_t generation = 0;
        ~Reader();
    };
    struct Lent;
    // A connection for one read: an idle one, or a new one when all are in use.
    std::unique_ptr<Reader> borrowReader(StoreError& error);
    void returnReader(std::unique_ptr<Reader> reader);
    void closeReader();
    std::optional<StoreError> openWritable(const std::filesystem::path& path);
    std::optional<StoreError> openReadOnly(const std::filesystem::path& path);
    std::string readOnlyReason() const;
    StoreError lastError(const std::string& context) const;
    std::optional<StoreError> exec(const std::string& sql);
    std::optional<StoreError> migrate();
    std::optional<StoreError> runChange(const Change& change, std::vector<std::int64_t>& rowIds);
    std::optional<StoreError> runRowChange(const Change& change, std::vector<std::int64_t>& rowIds);
    // Replaces the pieces of the owner's list (none when null or not a text).
    std::optional<StoreError> writePieces(const EntityDescription& entity, std::size_t attribute,
                                          std::int64_t owner, const Value* list);
    sqlite3_stmt* writeStatement(const Change& change, bool upsert, StoreError& error);
    void clearStatements();
    void noteTransactionLost(const StoreError& error);
    static int walCommitted(void* self, sqlite3* db, const char* name, int pages);

    std::shared_ptr<const ManagedObjectModel> model_;
    sqlite3* db_ = nullptr;
    std::filesystem::path path_;
    Statements statements_;
    // The write statements by entity, kind and written columns, so that their text is built once.
    using WriteKey = std::tuple<const EntityDescription*, int, std::uint64_t>;
    std::map<WriteKey, sqlite3_stmt*> writeStatements_;
    bool inTransaction_ = false;
    bool readOnly_ = false;
    std::optional<StoreError> lost_; // why SQLite ended the open transaction on its own
    std::shared_ptr<Checkpointer> checkpointer_;

    // The connections of committed reads and the file they open; guarded by readMutex_. Closing
    // waits until every lent connection is back (the file may be moved aside afterwards).
    std::mutex readMutex_;
    std::condition_variable readersBack_;
    std::optional<std::filesystem::path> readPath_;
    std::string readTarget_; // the file name or URI read connections open, with these flags
    int readFlags_ = 0;
    std::uint64_t readGeneration_ = 0;
    std::vector<std::unique_ptr<Reader>> idleReaders_;
    std::size_t readersLent_ = 0;
};

} // namespace store
