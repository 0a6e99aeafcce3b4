/*
 * Runs one SQLite file as the object store. It opens the file writable in WAL mode, or read-only
 * when it cannot be written, and migrate brings its tables and indexes up to the model. The writer
 * connection db_ serves select, write and the explicit transaction, with statements cached by
 * their SQL text. Reads beside the writer go through a small pool of query-only connections lent
 * by borrowReader and handed back through Lent. A Checkpointer thread with a connection of its own
 * copies the log into the file after large commits, woken from SQLite's WAL hook, and attributes
 * with piece indexes get side tables that every write keeps in step.
 */
#include "store/PersistentStoreCoordinator.h"

#include "platform/Log.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <sqlite3.h>
#include <unistd.h>

namespace store {

namespace {

// Maps an attribute type to the column type used by CREATE TABLE and ADD COLUMN; dates are stored
// as 64-bit integers.
const char* columnType(AttributeType type) {
    switch (type) {
    case AttributeType::String:
        return "TEXT";
    case AttributeType::Date:
    case AttributeType::Integer64:
        return "INTEGER";
    case AttributeType::Bytes:
        return "BLOB";
    }
    return "";
}

// Index names take the form "<entity>_<attribute>"; migrate relies on that prefix to find the
// indexes it may drop.
std::string indexName(const EntityDescription& e, std::size_t attribute) {
    return e.name() + "_" + e.attributes()[attribute].name;
}

// Binds one value at 1-based position i. SQLITE_STATIC means the string or buffer must stay alive
// until the statement is reset.
int bindValue(sqlite3_stmt* st, int i, const Value& v) {
    if (auto* s = std::get_if<std::string>(&v))
        return sqlite3_bind_text(st, i, s->data(), static_cast<int>(s->size()), SQLITE_STATIC);
    if (auto* n = std::get_if<std::int64_t>(&v)) return sqlite3_bind_int64(st, i, *n);
    if (auto* b = std::get_if<Bytes>(&v)) {
        // A null pointer would bind NULL; an empty buffer is a present, empty value.
        if (b->empty()) return sqlite3_bind_zeroblob(st, i, 0);
        return sqlite3_bind_blob(st, i, b->data(), static_cast<int>(b->size()), SQLITE_STATIC);
    }
    // Any other alternative, such as an empty Value, binds NULL.
    return sqlite3_bind_null(st, i);
}

Value columnValue(sqlite3_stmt* st, int i, AttributeType type) {
    // A NULL column gives an empty Value whatever the declared type, so a read can tell an absent
    // value from an empty one.
    if (sqlite3_column_type(st, i) == SQLITE_NULL) return Value();
    switch (type) {
    case AttributeType::String: {
        // column_text is called before column_bytes, so the length is that of the text SQLite
        // produced.
        auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        return std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(st, i)));
    }
    case AttributeType::Date:
    case AttributeType::Integer64:
        return Value(std::int64_t{sqlite3_column_int64(st, i)});
    case AttributeType::Bytes: {
        auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(st, i));
        auto size = static_cast<std::size_t>(sqlite3_column_bytes(st, i));
        // A zero-length blob comes back as a null pointer; it reads as a present, empty buffer.
        return data ? Bytes(data, data + size) : Bytes();
    }
    }
    return Value();
}

// Resets a statement when it goes out of scope, so it can be used again.
struct Reset {
    sqlite3_stmt* st;
    // clear_bindings also drops pointers bound with SQLITE_STATIC, so a cached statement keeps no
    // reference to a value that has gone.
    ~Reset() {
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
    }
};

} // namespace

PersistentStoreCoordinator::PersistentStoreCoordinator(
    std::shared_ptr<const ManagedObjectModel> model)
    : model_(std::move(model)) {}

// Everything is closed through removeStore, including the checkpoint thread and any lent readers.
PersistentStoreCoordinator::~PersistentStoreCoordinator() {
    removeStore();
}

// writeStatements_ holds pointers into statements_, so it must be cleared whenever those
// statements are finalized.
void PersistentStoreCoordinator::clearStatements() {
    for (auto& [sql, st] : statements_)
        sqlite3_finalize(st);
    statements_.clear();
    writeStatements_.clear();
}

void PersistentStoreCoordinator::removeStore() {
    // Its connection goes first: the file may be moved aside once this returns.
    if (checkpointer_) checkpointer_->stop();
    checkpointer_.reset();
    // closeReader blocks until every lent read connection is closed, so no read keeps the file
    // open once this returns.
    closeReader();
    clearStatements();
    inTransaction_ = false;
    // An open transaction and its noted loss are forgotten along with the connection.
    lost_.reset();
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
    readOnly_ = false;
}

// Only the primary code, the low 8 bits of an extended code, is compared. For example,
// SQLITE_CONSTRAINT_UNIQUE & 0xff is SQLITE_CONSTRAINT, so it counts as unusable.
bool PersistentStoreCoordinator::isUnusableFile(const StoreError& error) {
    switch (error.code & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_FORMAT:
    case SQLITE_ERROR:
    case SQLITE_SCHEMA:
    case SQLITE_MISMATCH:
    case SQLITE_CONSTRAINT:
        return true;
    default:
        return false;
    }
}

// The message names the context, SQLite's text and the extended code; with no connection it
// reports SQLITE_MISUSE.
StoreError PersistentStoreCoordinator::lastError(const std::string& context) const {
    if (!db_) return StoreError{SQLITE_MISUSE, context + ": no store"};
    return StoreError{sqlite3_extended_errcode(db_),
                      context + ": " + sqlite3_errmsg(db_) + " (" +
                          std::to_string(sqlite3_extended_errcode(db_)) + ")"};
}

sqlite3_stmt* PersistentStoreCoordinator::statement(const std::string& sql, StoreError& error) {
    if (!db_) {
        error = StoreError{SQLITE_MISUSE, "no persistent store"};
        return nullptr;
    }
    return prepare(db_, statements_, sql, error);
}

// Prepares sql once per connection and cache, and later calls with the same text get the same
// statement. Callers must reset it after use, which Reset does. On failure the cache is left
// unchanged and error carries SQLite's message.
sqlite3_stmt* PersistentStoreCoordinator::prepare(sqlite3* db, Statements& cache,
                                                  const std::string& sql, StoreError& error) {
    auto it = cache.find(sql);
    if (it != cache.end()) return it->second;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                           &st, nullptr) != SQLITE_OK) {
        error = StoreError{sqlite3_extended_errcode(db),
                           std::string("prepare: ") + sqlite3_errmsg(db) + " (" +
                               std::to_string(sqlite3_extended_errcode(db)) + ")"};
        // Finalizing a null statement does nothing, and prepare may leave st null.
        sqlite3_finalize(st);
        return nullptr;
    }
    cache.emplace(sql, st);
    return st;
}

// A reader owns its connection and the statements cached on it; both are released together.
PersistentStoreCoordinator::Reader::~Reader() {
    for (auto& [sql, st] : statements)
        sqlite3_finalize(st);
    if (db) sqlite3_close_v2(db);
}

// Clearing readPath_ makes new borrows fail, and raising readGeneration_ makes returnReader close
// connections lent earlier instead of keeping them. The wait ends only when every lent connection
// is back and closed; then the idle ones are dropped.
void PersistentStoreCoordinator::closeReader() {
    std::unique_lock lock(readMutex_);
    readPath_.reset();
    ++readGeneration_;
    readersBack_.wait(lock, [this] { return readersLent_ == 0; });
    idleReaders_.clear();
}

std::optional<StoreError> PersistentStoreCoordinator::exec(const std::string& sql) {
    StoreError error;
    sqlite3_stmt* st = statement(sql, error);
    if (!st) return error;
    Reset reset{st};
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) return lastError(sql);
    return std::nullopt;
}

// Tries writable first. Only a read-only fault on an existing regular file falls back to a
// read-only open; any other error is returned as it is.
std::optional<StoreError>
PersistentStoreCoordinator::addSQLiteStore(const std::filesystem::path& path) {
    auto error = openWritable(path);
    // SQLite opens a file it may not write read-only without a word.
    if (!error && sqlite3_db_readonly(db_, "main") == 1)
        error = StoreError{SQLITE_READONLY, path.string() + " cannot be written"};
    // A corrupt file (Fault::Corrupt), for example, returns here with its error untouched.
    if (!error || faultOf(*error) != Fault::ReadOnly) return error;
    std::error_code ec;
    // When the path is not a regular file, or cannot be checked, there is nothing to read and the
    // read-only error stands.
    if (!std::filesystem::is_regular_file(path, ec)) return error;
    // A store in a folder (or a file) that cannot be written still holds the catalogue: it is
    // read as it is, and every write is refused with the reason.
    if (auto failed = openReadOnly(path)) {
        platform::log("Object store: " + failed->message);
        return error;
    }
    // The store can now be read only; the reason is logged and the call succeeds.
    platform::log("Object store: " + readOnlyReason());
    return std::nullopt;
}

// Says whether the folder or the file itself cannot be written; a bare file name is checked
// against the current folder.
std::string PersistentStoreCoordinator::readOnlyReason() const {
    const auto folder =
        path_.parent_path().empty() ? std::filesystem::path(".") : path_.parent_path();
    if (::access(folder.c_str(), W_OK) != 0)
        return "the folder " + folder.string() + " is read-only: the store " +
               path_.filename().string() + " is read but nothing can be saved";
    return "the store " + path_.string() + " is read-only: it is read but nothing can be saved";
}

namespace {

// A "file:" URI of a path, every byte that could read as part of the URI's syntax escaped.
std::string fileUri(const std::filesystem::path& path, const char* query) {
    // Bytes outside letters, digits and "/-_.~" become %XX in upper-case hex; a space becomes %20
    // and '?' becomes %3F. That keeps the appended query the only one the URI holds.
    static const char* hex = "0123456789ABCDEF";
    std::string out = "file:";
    for (unsigned char c : path.string()) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out + "?" + query;
}

} // namespace

std::optional<StoreError>
PersistentStoreCoordinator::openReadOnly(const std::filesystem::path& path) {
    // Any earlier connection, reader pool and transaction are dropped first.
    removeStore();
    path_ = path;
    // A log left by a process that ended without closing is read with the file when its
    // shared-memory index can be read; else (a clean close leaves neither) the file is all there
    // is, and nothing can change it while nobody may write the folder.
    std::string lastError;
    // Two tries in order, the plain path and then the immutable URI; the first that opens and can
    // read the schema wins.
    for (const auto& [target, flags] :
         {std::pair{path.string(), SQLITE_OPEN_READONLY},
          std::pair{fileUri(path, "immutable=1"), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI}}) {
        int rc = sqlite3_open_v2(target.c_str(), &db_, flags, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_extended_result_codes(db_, 1);
            sqlite3_busy_timeout(db_, 5000);
            // Opening defers the file read; this query makes an unreadable file fail here rather
            // than at the first real query.
            rc = sqlite3_exec(db_, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        }
        if (rc == SQLITE_OK) {
            readOnly_ = true;
            // Records which try worked, so read connections open the file the same way.
            readTarget_ = target;
            readFlags_ = flags;
            break;
        }
        // Keeps the last failure's message for the error returned when both tries fail.
        lastError = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        if (db_) sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    if (!db_) return StoreError{SQLITE_CANTOPEN, "cannot read " + path.string() + ": " + lastError};
    // No upgrade can be written: an older file is of no use to this model.
    int version = 0;
    StoreError error;
    // A failed or empty read leaves version 0, which is older than any positive model version.
    if (sqlite3_stmt* st = statement("PRAGMA user_version", error)) {
        Reset reset{st};
        if (sqlite3_step(st) == SQLITE_ROW) version = sqlite3_column_int(st, 0);
    }
    // A file at version 3 opened by a version 4 model, for example, cannot have its missing
    // columns added, so the store is closed again.
    if (version < model_->version()) {
        removeStore();
        return StoreError{SQLITE_READONLY,
                          path.string() + " is read-only and older than this version"};
    }
    // Reads may borrow connections only from here on; readPath_ is guarded by readMutex_.
    std::lock_guard lock(readMutex_);
    readPath_ = path;
    return std::nullopt;
}

std::optional<StoreError>
PersistentStoreCoordinator::openWritable(const std::filesystem::path& path) {
    removeStore();
    path_ = path;
    // CREATE makes an empty file when none exists, and migrate then builds its tables.
    int rc =
        sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        StoreError e{rc, std::string("cannot open ") + path.string() + ": " +
                             (db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc))};
        // Also closes a handle SQLite may have allocated despite the failure.
        removeStore();
        return e;
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, 5000);
    // WAL keeps readers and the writer apart and a killed process leaves a consistent file;
    // NORMAL syncs at checkpoints, which a process crash cannot undo.
    for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL"}) {
        if (auto e = exec(pragma)) {
            e->message = path.string() + ": " + e->message;
            removeStore();
            return e;
        }
    }
    if (auto e = migrate()) {
        // migrate runs inside its own BEGIN IMMEDIATE; this undoes whatever part of it ran, and
        // its own error is ignored when no transaction is open.
        exec("ROLLBACK");
        e->message = path.string() + ": " + e->message;
        removeStore();
        return e;
    }
    // Reads beside the writer need the log: without it they would wait for the writer.
    bool logged = false;
    {
        StoreError error;
        // The journal mode is read back rather than assumed, since the WAL request above may not
        // have taken effect.
        if (sqlite3_stmt* st = statement("PRAGMA journal_mode", error)) {
            Reset reset{st};
            if (sqlite3_step(st) == SQLITE_ROW) {
                auto* mode = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
                logged = mode && std::string(mode) == "wal";
            }
        }
    }
    // Without WAL, readPath_ stays empty, and every read beside the writer fails with "no
    // persistent store".
    if (logged) {
        std::lock_guard lock(readMutex_);
        readPath_ = path;
        readTarget_ = path.string();
        readFlags_ = SQLITE_OPEN_READWRITE;
    }
    // Replaces SQLite's own checkpoint at commit.
    checkpointer_ = std::make_shared<Checkpointer>(path);
    // The hook receives this coordinator as its argument, so the coordinator must outlive the
    // connection; removeStore closes the connection before anything else goes.
    sqlite3_wal_hook(db_, &PersistentStoreCoordinator::walCommitted, this);
    return std::nullopt;
}

// SQLite calls this after each commit with the number of pages now in the log. The count is stored
// for waitWhileBehind, and the thread is woken once it reaches kCheckpointPages. Returning
// SQLITE_OK keeps the commit from being reported as failed.
int PersistentStoreCoordinator::walCommitted(void* self, sqlite3*, const char*, int pages) {
    auto* coordinator = static_cast<PersistentStoreCoordinator*>(self);
    if (auto& checkpointer = coordinator->checkpointer_) {
        checkpointer->logPages_ = pages;
        if (pages >= kCheckpointPages) checkpointer->request();
    }
    return SQLITE_OK;
}

// The worker thread starts here and waits for its first request.
PersistentStoreCoordinator::Checkpointer::Checkpointer(std::filesystem::path path)
    : path_(std::move(path)), thread_([this] { run(); }) {}

PersistentStoreCoordinator::Checkpointer::~Checkpointer() {
    stop();
}

// stopping_ is set under the mutex so neither wait can miss it, and both the worker and any caller
// in waitWhileBehind are woken. The worker itself is never joined from its own thread, and a
// second call finds nothing left to join.
void PersistentStoreCoordinator::Checkpointer::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    cv_.notify_all();
    ended_.notify_all();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

// A caller waits only once the log has grown to kBehindPages. It waits at most patience for a pass
// that starts after this call to finish.
void PersistentStoreCoordinator::Checkpointer::waitWhileBehind(std::chrono::milliseconds patience) {
    if (logPages_.load() < kBehindPages) return;
    std::unique_lock lock(mutex_);
    if (stopping_) return;
    requested_ = true;
    cv_.notify_all();
    // The pass under way, if any, began while the writer was still writing.
    const std::size_t wanted = started_ + 1;
    ended_.wait_for(lock, patience, [&] { return finished_ >= wanted || stopping_; });
}

// The flag is set under the mutex before notifying, so a worker about to wait still sees it.
void PersistentStoreCoordinator::Checkpointer::request() {
    {
        std::lock_guard lock(mutex_);
        requested_ = true;
    }
    cv_.notify_all();
}

// Counts the passes whose checkpoint succeeded.
std::size_t PersistentStoreCoordinator::Checkpointer::count() const {
    std::lock_guard lock(mutex_);
    return count_;
}

// One pass runs per wake-up. requested_ is a flag rather than a count, so requests made during a
// pass merge into one more pass. The mutex is released during the checkpoint, so request and
// waitWhileBehind never block on it.
void PersistentStoreCoordinator::Checkpointer::run() {
    sqlite3* db = nullptr;
    std::unique_lock lock(mutex_);
    for (;;) {
        cv_.wait(lock, [this] { return requested_ || stopping_; });
        if (stopping_) break;
        requested_ = false;
        // Counts passes begun; waitWhileBehind compares finished_ against it.
        ++started_;
        lock.unlock();
        // A connection knows that the file is in WAL mode only once it has read from it; until
        // then a checkpoint does nothing and reports success.
        if (!db &&
            (sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
             sqlite3_exec(db, "SELECT 1 FROM sqlite_master LIMIT 1", nullptr, nullptr, nullptr) !=
                 SQLITE_OK)) {
            // A connection that failed to open or read is closed and tried again on the next pass.
            sqlite3_close_v2(db);
            db = nullptr;
        }
        bool done = false;
        if (db) {
            int logged = -1, copied = -1;
            // PASSIVE copies what it can without waiting for readers or the writer; pages still in
            // use stay in the log.
            int rc =
                sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_PASSIVE, &logged, &copied);
            // logged is -1 when the file is not in WAL mode, and such a pass is not counted as
            // done.
            done = rc == SQLITE_OK && logged >= 0;
            // A failure leaves the log as it is, for a later checkpoint or the one at close.
            if (rc != SQLITE_OK && rc != SQLITE_BUSY)
                platform::log("Object store: checkpoint of " + path_.filename().string() +
                              " failed: " + sqlite3_errmsg(db));
        }
        lock.lock();
        // finished_ rises even after a failed pass, so waiters are released either way.
        if (done) ++count_;
        ++finished_;
        ended_.notify_all();
    }
    lock.unlock();
    // The worker's connection is closed on its own thread once the loop ends.
    sqlite3_close_v2(db);
}

// Works inside one BEGIN IMMEDIATE transaction. For each entity it creates the table or adds
// missing columns, makes the key unique, creates declared indexes, drops stale ones and builds
// piece tables. It then raises user_version. Columns are only ever added. An error returns with
// the transaction still open for the caller to roll back.
std::optional<StoreError> PersistentStoreCoordinator::migrate() {
    if (auto e = exec("BEGIN IMMEDIATE")) return e;
    StoreError error;
    int version = 0;
    {
        sqlite3_stmt* st = statement("PRAGMA user_version", error);
        if (!st) return error;
        Reset reset{st};
        if (sqlite3_step(st) != SQLITE_ROW) return lastError("PRAGMA user_version");
        version = sqlite3_column_int(st, 0);
    }
    std::vector<std::string> added, dropped;
    bool existing = false; // the file already held some of the model's tables
    for (const EntityDescription* e : model_->entities()) {
        std::set<std::string> columns;
        {
            sqlite3_stmt* st = statement("PRAGMA table_info(" + quoted(e->name()) + ")", error);
            if (!st) return error;
            Reset reset{st};
            int rc;
            while ((rc = sqlite3_step(st)) == SQLITE_ROW)
                columns.insert(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
            if (rc != SQLITE_DONE) return lastError("PRAGMA table_info");
        }
        // A table that already had columns means the file held data before; only then is the
        // upgrade logged.
        existing = existing || !columns.empty();
        // A new table gets every attribute as a column of its mapped type with no constraint;
        // rowid identifies the row.
        if (columns.empty()) {
            std::string sql = "CREATE TABLE " + quoted(e->name()) + " (";
            for (std::size_t i = 0; i < e->attributes().size(); ++i) {
                const auto& a = e->attributes()[i];
                sql += (i ? ", " : "") + quoted(a.name) + " " + columnType(a.type);
            }
            if (auto err = exec(sql + ")")) return err;
            added.push_back(e->name());
        } else {
            for (const auto& a : e->attributes()) {
                if (columns.count(a.name)) continue;
                if (auto err = exec("ALTER TABLE " + quoted(e->name()) + " ADD COLUMN " +
                                    quoted(a.name) + " " + columnType(a.type)))
                    return err;
                added.push_back(e->name() + "." + a.name);
            }
        }
        // Older files had no unique key and may hold several rows for one id; keep the first,
        // the one their lookups found.
        const std::string table = quoted(e->name());
        const std::string key = quoted(e->attributes()[e->keyIndex()].name);
        const std::string keyIndex = indexName(*e, e->keyIndex());
        bool hasKeyIndex = false;
        {
            sqlite3_stmt* st =
                statement("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?", error);
            if (!st) return error;
            Reset reset{st};
            sqlite3_bind_text(st, 1, keyIndex.c_str(), -1, SQLITE_TRANSIENT);
            int rc = sqlite3_step(st);
            if (rc != SQLITE_ROW && rc != SQLITE_DONE) return lastError("sqlite_master");
            hasKeyIndex = rc == SQLITE_ROW;
        }
        // The unique key index doubles as a marker: once it exists, deduplication is not run
        // again.
        if (!hasKeyIndex) {
            // Keeps the row with the smallest rowid for each non-null key; rows 4, 9 and 12
            // sharing one id leave only row 4. Rows with a null key stay, since NULLs do not clash
            // in a unique index.
            if (auto err = exec("DELETE FROM " + table + " WHERE " + key +
                                " IS NOT NULL AND rowid NOT IN (SELECT MIN(rowid) FROM " + table +
                                " WHERE " + key + " IS NOT NULL GROUP BY " + key + ")"))
                return err;
            if (auto err = exec("CREATE UNIQUE INDEX " + quoted(keyIndex) + " ON " + table + " (" +
                                key + ")"))
                return err;
        }
        // Collects every index this model wants, so the sweep below drops only the others.
        std::set<std::string> declared{keyIndex};
        for (std::size_t i : e->indexedAttributes()) {
            declared.insert(indexName(*e, i));
            if (auto err = exec("CREATE INDEX IF NOT EXISTS " + quoted(indexName(*e, i)) + " ON " +
                                table + " (" + quoted(e->attributes()[i].name) + ")"))
                return err;
        }
        for (const auto& index : e->compoundIndexes()) {
            // A compound index is named by joining its attributes' names; entity E with attributes
            // a and b gives "E_a_b".
            std::string name = e->name(), columns;
            for (std::size_t i : index) {
                name += "_" + e->attributes()[i].name;
                columns += (columns.empty() ? "" : ", ") + quoted(e->attributes()[i].name);
            }
            declared.insert(name);
            // Qualified: std::quoted would take a name that is not const.
            if (auto err = exec("CREATE INDEX IF NOT EXISTS " + store::quoted(name) + " ON " +
                                table + " (" + columns + ")"))
                return err;
        }
        // An index an older model declared and this one does not only slows the writes down.
        std::vector<std::string> stale;
        {
            // sql IS NOT NULL leaves out the indexes SQLite makes for its own constraints, which
            // cannot be dropped.
            sqlite3_stmt* st = statement("SELECT name FROM sqlite_master WHERE type = 'index' AND "
                                         "tbl_name = ? AND sql IS NOT NULL",
                                         error);
            if (!st) return error;
            Reset reset{st};
            sqlite3_bind_text(st, 1, e->name().c_str(), -1, SQLITE_TRANSIENT);
            int rc;
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
                std::string name = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
                // Only names with this entity's prefix are considered, so indexes named otherwise
                // stay.
                if (name.rfind(e->name() + "_", 0) == 0 && !declared.count(name))
                    stale.push_back(std::move(name));
            }
            if (rc != SQLITE_DONE) return lastError("sqlite_master");
        }
        for (const auto& name : stale) {
            if (auto err = exec("DROP INDEX " + store::quoted(name))) return err;
            dropped.push_back(name);
        }
        // For each listed attribute, a pieces table holds one (piece, owner rowid) pair per
        // comma-separated part, and a names table holds each distinct piece once.
        for (std::size_t i : e->pieceIndexes()) {
            const std::string pieces = quoted(e->piecesTable(i));
            bool made = false;
            {
                sqlite3_stmt* st = statement(
                    "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", error);
                if (!st) return error;
                Reset reset{st};
                const std::string name = e->piecesTable(i);
                sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
                int rc = sqlite3_step(st);
                if (rc != SQLITE_ROW && rc != SQLITE_DONE) return lastError("sqlite_master");
                made = rc == SQLITE_ROW;
            }
            // A pieces table that exists was filled when made and is kept current by runChange, so
            // it is not rebuilt.
            if (made) continue;
            // These three statements run only when the pieces table is first made.
            for (const std::string& sql :
                 {"CREATE TABLE " + pieces +
                      " (piece TEXT NOT NULL, owner INTEGER NOT NULL, PRIMARY KEY (piece, owner))"
                      " WITHOUT ROWID",
                  "CREATE INDEX " + quoted(e->piecesTable(i) + "_owner") + " ON " + pieces +
                      " (owner)",
                  "CREATE TABLE IF NOT EXISTS " + quoted(e->pieceNamesTable(i)) +
                      " (piece TEXT PRIMARY KEY) WITHOUT ROWID"})
                if (auto err = exec(sql)) return err;
            // The rows stored before the index existed.
            std::vector<std::pair<std::int64_t, std::string>> lists;
            {
                sqlite3_stmt* st = statement("SELECT rowid, " + quoted(e->attributes()[i].name) +
                                                 " FROM " + table + " WHERE " +
                                                 quoted(e->attributes()[i].name) + " IS NOT NULL",
                                             error);
                if (!st) return error;
                Reset reset{st};
                int rc;
                while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
                    auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
                    lists.emplace_back(
                        sqlite3_column_int64(st, 0),
                        std::string(text ? text : "",
                                    static_cast<std::size_t>(sqlite3_column_bytes(st, 1))));
                }
                if (rc != SQLITE_DONE) return lastError("read " + e->name());
            }
            // Fills the new tables from each stored row's list, in the same transaction that
            // created them.
            for (auto& [owner, list] : lists) {
                const Value value(std::move(list));
                if (auto err = writePieces(*e, i, owner, &value)) return err;
            }
            added.push_back(e->piecesTable(i));
        }
    }
    // The version only rises; a file newer than the model keeps its number.
    if (version < model_->version()) {
        if (auto err = exec("PRAGMA user_version = " + std::to_string(model_->version())))
            return err;
    }
    if (auto err = exec("COMMIT")) return err;
    // A new file, whose tables all count as added, is not logged as an upgrade.
    if (existing && (!added.empty() || !dropped.empty())) {
        auto joined = [](const std::vector<std::string>& names) {
            std::string list;
            for (const auto& a : names)
                list += (list.empty() ? "" : ", ") + a;
            return list;
        };
        platform::log("Object store: " + path_.filename().string() + " upgraded from version " +
                      std::to_string(version) + " to " + std::to_string(model_->version()) +
                      (added.empty() ? "" : ", added " + joined(added)) +
                      (dropped.empty() ? "" : ", dropped " + joined(dropped)));
    }
    // Statements prepared against the old schema are not needed again.
    clearStatements();
    return std::nullopt;
}

// Reads through the writer connection, so it sees the writer's own uncommitted changes. A limit of
// 0 means all rows.
std::optional<StoreError>
PersistentStoreCoordinator::select(const EntityDescription& entity,
                                   const std::optional<Predicate>& predicate,
                                   std::optional<std::size_t> sortAttribute, bool ascending,
                                   std::size_t limit, const RowHandler& onRow) {
    if (!db_) return StoreError{SQLITE_MISUSE, "no persistent store"};
    return selectOn(db_, statements_, entity, predicate, sortAttribute, ascending, limit, onRow);
}

// A cancelled read's error code therefore reads as an interruption.
static_assert(PersistentStoreCoordinator::kCancelled == SQLITE_INTERRUPT);

// Hands a borrowed connection back however the read ends.
struct PersistentStoreCoordinator::Lent {
    PersistentStoreCoordinator& owner;
    std::unique_ptr<Reader> reader;
    ~Lent() {
        if (reader) owner.returnReader(std::move(reader));
    }
};

// The loan is counted before a connection is handed out, so closeReader waits for it. An idle
// connection is reused when there is one; otherwise a new one opens with the store's target and
// flags and is tagged with the current generation.
std::unique_ptr<PersistentStoreCoordinator::Reader>
PersistentStoreCoordinator::borrowReader(StoreError& error) {
    std::filesystem::path path;
    std::string target;
    int flags = 0;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(readMutex_);
        if (!readPath_) {
            error = StoreError{SQLITE_MISUSE, "no persistent store"};
            return nullptr;
        }
        // Counted even when the open below fails; that path gives the count back through
        // returnReader(nullptr).
        ++readersLent_;
        if (!idleReaders_.empty()) {
            auto reader = std::move(idleReaders_.back());
            idleReaders_.pop_back();
            return reader;
        }
        path = *readPath_;
        target = readTarget_;
        flags = readFlags_;
        generation = readGeneration_;
    }
    // Opened without the mutex: a read that starts meanwhile need not wait for it.
    auto reader = std::make_unique<Reader>();
    reader->generation = generation;
    int rc = sqlite3_open_v2(target.c_str(), &reader->db, flags, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_extended_result_codes(reader->db, 1);
        sqlite3_busy_timeout(reader->db, 5000);
        // query_only makes any write through this connection fail, even one opened read-write.
        rc = sqlite3_exec(reader->db, "PRAGMA query_only = 1", nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK) {
        error = StoreError{rc, "cannot open " + path.string() + " to read: " +
                                   (reader->db ? sqlite3_errmsg(reader->db) : sqlite3_errstr(rc))};
        reader.reset();
        // A null return takes the loan back out of readersLent_ and wakes closeReader.
        returnReader(nullptr);
        return nullptr;
    }
    return reader;
}

// Keeps at most kIdleKept connections of the current generation idle; any other is closed outside
// the mutex and only then uncounted. Every path wakes closeReader.
void PersistentStoreCoordinator::returnReader(std::unique_ptr<Reader> reader) {
    // Few connections are kept: reads at the same time are rare, each holds a page cache.
    constexpr std::size_t kIdleKept = 2;
    bool kept = false;
    {
        std::lock_guard lock(readMutex_);
        // A reader from before a closeReader, with an older generation, or one beyond kIdleKept is
        // not kept.
        if (reader && reader->generation == readGeneration_ && idleReaders_.size() < kIdleKept) {
            idleReaders_.push_back(std::move(reader));
            --readersLent_;
            kept = true;
        }
    }
    if (!kept) {
        // Closed outside the lock but still counted as lent: closeReader, after which the files
        // may be moved aside, waits until the connection is closed, not only handed back.
        reader.reset();
        std::lock_guard lock(readMutex_);
        --readersLent_;
    }
    readersBack_.notify_all();
}

// Connections lent out at this moment, including ones still opening.
std::size_t PersistentStoreCoordinator::readsUnderWay() {
    std::lock_guard lock(readMutex_);
    return readersLent_;
}

// The same read as select, but on a borrowed reader: it sees only committed data and does not wait
// for the writer. The reader goes back when lent leaves scope, even on an early return.
std::optional<StoreError> PersistentStoreCoordinator::selectCommitted(
    const EntityDescription& entity, const std::optional<Predicate>& predicate,
    std::optional<std::size_t> sortAttribute, bool ascending, std::size_t limit,
    const RowHandler& onRow) {
    StoreError error;
    Lent lent{*this, borrowReader(error)};
    if (!lent.reader) return error;
    return selectOn(lent.reader->db, lent.reader->statements, entity, predicate, sortAttribute,
                    ascending, limit, onRow);
}

// Reads only the chosen columns, as text views into SQLite's row that are valid only during the
// call to onRow. orderBy sorts by those columns, then by rowid, ascending. Column indexes are
// checked before any connection is borrowed.
std::optional<StoreError> PersistentStoreCoordinator::selectCommittedTexts(
    const EntityDescription& entity, const std::vector<std::size_t>& columns,
    const std::optional<Predicate>& predicate, std::size_t limit, const TextsHandler& onRow,
    std::stop_token stop, const std::vector<std::size_t>& orderBy) {
    for (auto c : orderBy)
        if (c >= entity.attributes().size())
            return StoreError{SQLITE_MISUSE,
                              "entity " + entity.name() + " has no column " + std::to_string(c)};
    for (auto c : columns)
        if (c >= entity.attributes().size())
            return StoreError{SQLITE_MISUSE,
                              "entity " + entity.name() + " has no column " + std::to_string(c)};
    StoreError error;
    Lent lent{*this, borrowReader(error)};
    if (!lent.reader) return error;
    // One vector of views is reused for every row, and onRow gets a span over it.
    std::vector<std::optional<std::string_view>> texts(columns.size());
    return stepSelect(
        lent.reader->db, lent.reader->statements, entity, columns, predicate, std::nullopt, true,
        limit,
        [&](sqlite3_stmt* st) {
            for (std::size_t c = 0; c < columns.size(); ++c) {
                const int at = static_cast<int>(c) + 1;
                // A NULL column gives nullopt; an empty text gives an empty view.
                if (sqlite3_column_type(st, at) == SQLITE_NULL) {
                    texts[c].reset();
                    continue;
                }
                // The text first, then its length: SQLite measures what it made.
                auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, at));
                const auto size = static_cast<std::size_t>(sqlite3_column_bytes(st, at));
                texts[c] = text ? std::string_view(text, size) : std::string_view();
            }
            onRow(std::span<const std::optional<std::string_view>>(texts));
        },
        stop, orderBy);
}

// Counts the (piece, owner) pairs whose piece contains part as a substring, so one row with pieces
// "cardiology" and "cardiac" counts 2 for "card". A part with a comma can match no stored piece,
// since pieces are split at commas, and it gives 0 without a read, as does an empty part.
std::optional<std::size_t>
PersistentStoreCoordinator::countCommittedPieces(const EntityDescription& entity,
                                                 std::size_t attribute, const std::string& part,
                                                 std::size_t limit, StoreError& error) {
    if (!entity.hasPieceIndex(attribute)) {
        error = StoreError{SQLITE_MISUSE, "entity " + entity.name() + " has no piece index"};
        return std::nullopt;
    }
    if (part.empty() || part.find(',') != std::string::npos) return 0;
    Lent lent{*this, borrowReader(error)};
    if (!lent.reader) return std::nullopt;
    sqlite3_stmt* st = prepare(
        lent.reader->db, lent.reader->statements,
        "SELECT count(*) FROM (SELECT 1 FROM " + quoted(entity.piecesTable(attribute)) +
            " WHERE piece IN (SELECT piece FROM " + quoted(entity.pieceNamesTable(attribute)) +
            " WHERE instr(piece, ?) > 0) LIMIT ?)",
        error);
    if (!st) return std::nullopt;
    Reset reset{st};
    sqlite3_bind_text(st, 1, part.data(), static_cast<int>(part.size()), SQLITE_STATIC);
    // Binding -1 means no limit to SQLite, so limit 0 counts every match. With limit 50 the count
    // stops at 50, so a result equal to limit means at least that many.
    sqlite3_bind_int64(st, 2, limit ? static_cast<sqlite3_int64>(limit) : -1);
    if (sqlite3_step(st) != SQLITE_ROW) {
        error = StoreError{sqlite3_extended_errcode(lent.reader->db),
                           "count " + entity.piecesTable(attribute) + ": " +
                               sqlite3_errmsg(lent.reader->db)};
        return std::nullopt;
    }
    return static_cast<std::size_t>(sqlite3_column_int64(st, 0));
}

// Selects every attribute and hands onRow the rowid and one Value per column, typed by the model.
std::optional<StoreError> PersistentStoreCoordinator::selectOn(
    sqlite3* db, Statements& cache, const EntityDescription& entity,
    const std::optional<Predicate>& predicate, std::optional<std::size_t> sortAttribute,
    bool ascending, std::size_t limit, const RowHandler& onRow) {
    const auto& attributes = entity.attributes();
    std::vector<std::size_t> all(attributes.size());
    for (std::size_t c = 0; c < all.size(); ++c)
        all[c] = c;
    return stepSelect(
        db, cache, entity, all, predicate, sortAttribute, ascending, limit, [&](sqlite3_stmt* st) {
            std::vector<Value> values;
            values.reserve(attributes.size());
            for (std::size_t c = 0; c < attributes.size(); ++c)
                values.push_back(columnValue(st, static_cast<int>(c) + 1, attributes[c].type));
            onRow(sqlite3_column_int64(st, 0), std::move(values));
        });
}

// Builds the SQL from the columns, predicate, sort and limit, and prepares it through the cache,
// so each distinct text is prepared once. The predicate's values are bound in order, and onStep is
// called per row. The rowid is always column 0, so requested columns start at 1.
std::optional<StoreError> PersistentStoreCoordinator::stepSelect(
    sqlite3* db, Statements& cache, const EntityDescription& entity,
    const std::vector<std::size_t>& columns, const std::optional<Predicate>& predicate,
    std::optional<std::size_t> sortAttribute, bool ascending, std::size_t limit,
    const std::function<void(sqlite3_stmt*)>& onStep, const std::stop_token& stop,
    const std::vector<std::size_t>& orderBy) {
    std::string sql = "SELECT rowid";
    for (auto c : columns)
        sql += ", " + quoted(entity.attributes().at(c).name);
    sql += " FROM " + quoted(entity.name());
    std::vector<Value> bindings;
    if (predicate) {
        sql += " WHERE ";
        if (auto e = predicate->compile(entity, sql, bindings, orderBy.empty()))
            return StoreError{SQLITE_ERROR, *e};
    }
    // sortAttribute takes precedence over orderBy; with neither, the order is left to SQLite.
    if (sortAttribute)
        sql += " ORDER BY " + quoted(entity.attributes().at(*sortAttribute).name) +
               (ascending ? " ASC" : " DESC");
    else if (!orderBy.empty()) {
        sql += " ORDER BY ";
        for (auto c : orderBy)
            sql += quoted(entity.attributes().at(c).name) + " ASC, ";
        // rowid last breaks ties, so rows with equal sort values come in rowid order.
        sql += "rowid ASC";
    }
    // The limit is bound as a parameter, so the SQL text and its cached statement do not change
    // with the number.
    if (limit > 0) sql += " LIMIT ?";

    StoreError error;
    sqlite3_stmt* st = prepare(db, cache, sql, error);
    if (!st) return error;
    Reset reset{st};
    int i = 1;
    for (const auto& v : bindings)
        bindValue(st, i++, v);
    if (limit > 0) sqlite3_bind_int64(st, i, static_cast<sqlite3_int64>(limit));
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        // The stop is checked after each row is fetched and before it is handed on.
        if (stop.stop_requested())
            return StoreError{kCancelled, "fetch " + entity.name() + ": cancelled"};
        onStep(st);
    }
    if (rc != SQLITE_DONE)
        return StoreError{sqlite3_extended_errcode(db),
                          "fetch " + entity.name() + ": " + sqlite3_errmsg(db) + " (" +
                              std::to_string(sqlite3_extended_errcode(db)) + ")"};
    return std::nullopt;
}

// Caches by entity, kind, upsert flag and the mask of columns written. An update of attributes 0
// and 3 has mask 0b1001 and gets "UPDATE t SET a = ?, d = ? WHERE rowid = ?". Columns follow
// attribute order, as runRowChange binds them, and the 64-bit mask allows one bit per attribute.
sqlite3_stmt* PersistentStoreCoordinator::writeStatement(const Change& c, bool upsert,
                                                         StoreError& error) {
    // Doubling the kind and adding the upsert flag gives each kind two distinct codes, keeping the
    // plain and upsert inserts apart.
    const WriteKey key{c.entity, static_cast<int>(c.kind) * 2 + (upsert ? 1 : 0), c.attributes};
    if (auto it = writeStatements_.find(key); it != writeStatements_.end()) return it->second;

    const EntityDescription& e = *c.entity;
    const std::string table = quoted(e.name());
    std::vector<std::string> columns;
    // Column i is written when bit i of the mask is set; a delete ignores the mask.
    for (std::size_t i = 0; i < e.attributes().size(); ++i)
        if (c.attributes & (std::uint64_t{1} << i))
            columns.push_back(quoted(e.attributes()[i].name));

    std::string sql;
    switch (c.kind) {
    case Change::Kind::Delete:
        sql = "DELETE FROM " + table + " WHERE rowid = ?";
        break;
    case Change::Kind::Update:
        sql = "UPDATE " + table + " SET ";
        for (std::size_t k = 0; k < columns.size(); ++k)
            sql += (k ? ", " : "") + columns[k] + " = ?";
        sql += " WHERE rowid = ?";
        break;
    case Change::Kind::Insert:
        if (columns.empty()) {
            // An insert that sets no column still makes a row, with every column NULL.
            sql = "INSERT INTO " + table + " DEFAULT VALUES";
            break;
        }
        sql = "INSERT INTO " + table + " (";
        for (std::size_t k = 0; k < columns.size(); ++k)
            sql += (k ? ", " : "") + columns[k];
        sql += ") VALUES (";
        for (std::size_t k = 0; k < columns.size(); ++k)
            sql += k ? ", ?" : "?";
        sql += ")";
        if (!upsert) break;
        // The key's row takes the values instead: one row per key. Columns this row did not
        // set keep what the stored row holds.
        sql += " ON CONFLICT (" + quoted(e.attributes()[e.keyIndex()].name) + ") DO UPDATE SET ";
        for (std::size_t k = 0; k < columns.size(); ++k)
            sql += (k ? ", " : "") + columns[k] + " = excluded." + columns[k];
        // An upsert that updates inserts no row, so the affected rowid comes back through
        // RETURNING.
        sql += " RETURNING rowid";
        break;
    }
    sqlite3_stmt* st = statement(sql, error);
    if (st) writeStatements_.emplace(key, st);
    return st;
}

// Replaces the owner's pairs: all are deleted, and when list holds a string, one pair is inserted
// per non-empty comma-separated piece and each name is recorded. "a,,b,a" gives pairs for a and b:
// the empty piece is skipped and the repeated one ignored. A null list leaves the owner no pairs.
// Names are not removed here.
std::optional<StoreError> PersistentStoreCoordinator::writePieces(const EntityDescription& e,
                                                                  std::size_t attribute,
                                                                  std::int64_t owner,
                                                                  const Value* list) {
    StoreError error;
    const std::string pieces = quoted(e.piecesTable(attribute));
    {
        sqlite3_stmt* st = statement("DELETE FROM " + pieces + " WHERE owner = ?", error);
        if (!st) return error;
        Reset reset{st};
        sqlite3_bind_int64(st, 1, owner);
        if (sqlite3_step(st) != SQLITE_DONE) return lastError("write " + e.piecesTable(attribute));
    }
    const auto* text = list ? std::get_if<std::string>(list) : nullptr;
    if (!text) return std::nullopt;
    sqlite3_stmt* add =
        statement("INSERT OR IGNORE INTO " + pieces + " (piece, owner) VALUES (?, ?)", error);
    if (!add) return error;
    sqlite3_stmt* name = statement("INSERT OR IGNORE INTO " + quoted(e.pieceNamesTable(attribute)) +
                                       " (piece) VALUES (?)",
                                   error);
    if (!name) return error;
    // Piece views point into the list's text and are bound with SQLITE_STATIC; Reset clears them
    // after each step.
    std::string_view rest = *text;
    while (true) {
        const auto comma = rest.find(',');
        const std::string_view piece = rest.substr(0, comma);
        // An empty piece holds no part a read looks for.
        if (!piece.empty()) {
            {
                Reset reset{add};
                sqlite3_bind_text(add, 1, piece.data(), static_cast<int>(piece.size()),
                                  SQLITE_STATIC);
                sqlite3_bind_int64(add, 2, owner);
                if (sqlite3_step(add) != SQLITE_DONE)
                    return lastError("write " + e.piecesTable(attribute));
            }
            Reset reset{name};
            sqlite3_bind_text(name, 1, piece.data(), static_cast<int>(piece.size()), SQLITE_STATIC);
            if (sqlite3_step(name) != SQLITE_DONE)
                return lastError("write " + e.pieceNamesTable(attribute));
        }
        // A trailing comma yields one last empty piece, which was skipped above.
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return std::nullopt;
}

// Writes the row, then keeps each piece index in step, in the same transaction.
std::optional<StoreError> PersistentStoreCoordinator::runChange(const Change& c,
                                                                std::vector<std::int64_t>& rowIds) {
    if (auto e = runRowChange(c, rowIds)) return e;
    // The piece indexes follow the row, in the same transaction.
    for (std::size_t attribute : c.entity->pieceIndexes()) {
        const bool written = c.attributes & (std::uint64_t{1} << attribute);
        std::optional<StoreError> e;
        // A delete drops the row's pairs; an insert or update rewrites them only when that
        // attribute was written, using the rowid just pushed for an insert.
        if (c.kind == Change::Kind::Delete)
            e = writePieces(*c.entity, attribute, c.rowId, nullptr);
        else if (written)
            e = writePieces(*c.entity, attribute,
                            c.kind == Change::Kind::Insert ? rowIds.back() : c.rowId,
                            &(*c.values)[attribute]);
        if (e) return e;
    }
    return std::nullopt;
}

// An update that writes no column does nothing. Values are bound in attribute order for the
// columns in the mask, followed by the rowid for updates and deletes.
std::optional<StoreError>
PersistentStoreCoordinator::runRowChange(const Change& c, std::vector<std::int64_t>& rowIds) {
    if (c.kind == Change::Kind::Update && c.attributes == 0) return std::nullopt;
    auto run = [&](bool upsert) -> int {
        StoreError error;
        sqlite3_stmt* st = writeStatement(c, upsert, error);
        if (!st) return -1;
        Reset reset{st};
        int i = 1;
        for (std::size_t col = 0; col < c.entity->attributes().size(); ++col)
            if (c.attributes & (std::uint64_t{1} << col)) bindValue(st, i++, (*c.values)[col]);
        // The rowid is the last parameter, after the SET values.
        if (c.kind != Change::Kind::Insert) sqlite3_bind_int64(st, i, c.rowId);
        int rc = sqlite3_step(st);
        // The RETURNING row is read, then the statement is stepped once more to finish it.
        if (upsert && rc == SQLITE_ROW) {
            rowIds.push_back(sqlite3_column_int64(st, 0));
            rc = sqlite3_step(st);
        }
        return rc;
    };
    // Updates and deletes report their step's error; an update of a rowid that is not stored
    // changes nothing and still returns no error.
    if (c.kind != Change::Kind::Insert) {
        int rc = run(false);
        if (rc == SQLITE_DONE) return std::nullopt;
        return lastError(rc < 0 ? "prepare" : "write " + c.entity->name());
    }
    // Most inserts are new keys: a plain insert, which SQLite runs without the work a RETURNING
    // clause needs. A key that is stored already (a lookup that failed) takes the upsert.
    const std::size_t before = rowIds.size();
    // before records the size of rowIds, so the upsert below must add exactly one id.
    int rc = run(false);
    if (rc == SQLITE_DONE) {
        rowIds.push_back(sqlite3_last_insert_rowid(db_));
        return std::nullopt;
    }
    if (rc < 0) return lastError("prepare");
    // Only a unique-key clash moves on to the upsert; any other failure is returned.
    if (sqlite3_extended_errcode(db_) != SQLITE_CONSTRAINT_UNIQUE)
        return lastError("insert into " + c.entity->name());
    rc = run(true);
    // Anything but exactly one new rowid is reported as a failed insert.
    if (rc == SQLITE_DONE && rowIds.size() == before + 1) return std::nullopt;
    return lastError("insert into " + c.entity->name());
}

// Applies all the changes as one unit, either in a transaction of its own or in a savepoint inside
// a transaction opened by beginTransaction. insertedRowIds gets one id per insert, in order, and
// is cleared on failure. A read-only store refuses every write with its reason.
std::optional<StoreError>
PersistentStoreCoordinator::write(const std::vector<Change>& changes,
                                  std::vector<std::int64_t>& insertedRowIds) {
    if (!db_) return StoreError{SQLITE_MISUSE, "no persistent store"};
    insertedRowIds.clear();
    if (readOnly_) return StoreError{SQLITE_READONLY, readOnlyReason()};
    // Inside an open transaction a savepoint keeps this write all or nothing. A transaction
    // that SQLite rolled back on its own is joined no more: each write then commits alone.
    if (inTransaction() && sqlite3_get_autocommit(db_))
        noteTransactionLost(StoreError{SQLITE_ABORT, "SQLite ended it"});
    const bool joined = inTransaction();
    const char* begin = joined ? "SAVEPOINT write" : "BEGIN IMMEDIATE";
    const char* commit = joined ? "RELEASE write" : "COMMIT";
    // Rolls back only what this write did; with a savepoint, the enclosing transaction stays open
    // unless SQLite already ended it.
    auto undo = [&](StoreError error) {
        insertedRowIds.clear();
        if (sqlite3_get_autocommit(db_)) {
            // SQLite ended the transaction itself (a full disk, an I/O error): whatever the
            // enclosing transaction held is gone with it.
            if (joined) noteTransactionLost(error);
        } else if (joined) {
            exec("ROLLBACK TO write");
            exec("RELEASE write");
        } else {
            exec("ROLLBACK");
        }
        return error;
    };
    // A failed BEGIN IMMEDIATE started nothing to undo; a failed SAVEPOINT goes through undo in
    // case SQLite ended the enclosing transaction.
    if (auto e = exec(begin)) return joined ? undo(*e) : *e;
    for (const auto& c : changes) {
        if (auto e = runChange(c, insertedRowIds)) return undo(*e);
    }
    if (auto e = exec(commit)) return undo(*e);
    return std::nullopt;
}

// Only the first loss is kept; commitTransaction returns it so the caller learns the whole
// transaction is gone.
void PersistentStoreCoordinator::noteTransactionLost(const StoreError& error) {
    if (lost_) return;
    lost_ = StoreError{error.code, "the transaction was rolled back: " + error.message};
    platform::log("Object store: " + lost_->message);
}

// Opens one explicit write transaction and refuses to nest. Each write joins it through a
// savepoint until commitTransaction.
std::optional<StoreError> PersistentStoreCoordinator::beginTransaction() {
    if (!db_) return StoreError{SQLITE_MISUSE, "no persistent store"};
    if (inTransaction_) return StoreError{SQLITE_MISUSE, "a transaction is already open"};
    if (readOnly_) return StoreError{SQLITE_READONLY, readOnlyReason()};
    if (auto e = exec("BEGIN IMMEDIATE")) return e;
    inTransaction_ = true;
    lost_.reset();
    return std::nullopt;
}

std::optional<StoreError> PersistentStoreCoordinator::commitTransaction() {
    if (!inTransaction_) return StoreError{SQLITE_MISUSE, "no transaction is open"};
    // The transaction counts as closed from here, whatever the outcome.
    inTransaction_ = false;
    // A loss noted during the transaction is returned instead of a commit, because its earlier
    // writes were already rolled back.
    if (auto lost = std::move(lost_)) {
        lost_.reset();
        return lost;
    }
    if (!db_) return StoreError{SQLITE_MISUSE, "no persistent store"};
    // Autocommit back on means SQLite ended the transaction without a loss being noted.
    if (sqlite3_get_autocommit(db_))
        return StoreError{SQLITE_ABORT, "the transaction was rolled back: SQLite ended it"};
    if (auto e = exec("COMMIT")) {
        // A failed COMMIT may leave the transaction open (busy) or end it (full disk).
        if (!sqlite3_get_autocommit(db_)) exec("ROLLBACK");
        return e;
    }
    return std::nullopt;
}

namespace {

// Reads a store file through a connection of its own, read-only; errors name the step.
class FileReader {
public:
    // Opens the file read-only. When that fails and the folder cannot be written, it retries
    // through the immutable URI. Once an error is held every later step is skipped, so the first
    // failure is the one reported.
    explicit FileReader(const std::filesystem::path& path) {
        rc_ = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr);
        if (rc_ == SQLITE_OK)
            rc_ =
                sqlite3_exec(db_, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        const auto folder =
            path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
        if (rc_ != SQLITE_OK && ::access(folder.c_str(), W_OK) != 0) {
            // A folder nobody may write: no log can be made or be under way, the file is whole.
            sqlite3_close_v2(db_);
            db_ = nullptr;
            rc_ = sqlite3_open_v2(fileUri(path, "immutable=1").c_str(), &db_,
                                  SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
        }
        if (rc_ != SQLITE_OK) {
            fail("cannot open " + path.string());
            return;
        }
        sqlite3_busy_timeout(db_, 5000);
    }
    ~FileReader() { sqlite3_close_v2(db_); }
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    const std::optional<StoreError>& error() const { return error_; }

    void exec(const char* sql) {
        if (error_) return;
        rc_ = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
        if (rc_ != SQLITE_OK) fail(std::string("cannot run ") + sql);
    }

    // Damage when quick_check finds a problem; the first one it finds is told.
    void check() {
        if (error_) return;
        sqlite3_stmt* st = nullptr;
        rc_ = sqlite3_prepare_v2(db_, "PRAGMA quick_check(1)", -1, &st, nullptr);
        if (rc_ == SQLITE_OK) rc_ = sqlite3_step(st);
        std::string verdict;
        if (rc_ == SQLITE_ROW)
            if (auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0)))
                verdict = text;
        sqlite3_finalize(st);
        // A failure to run the check, as opposed to a damaged verdict, is reported as such.
        if (rc_ != SQLITE_ROW) {
            fail("cannot check the file");
            return;
        }
        // Problems come one a line; an error is told on one.
        std::replace(verdict.begin(), verdict.end(), '\n', ' ');
        // quick_check(1) reports at most one problem; any answer other than "ok" is corruption.
        if (verdict != "ok")
            error_ = StoreError{SQLITE_CORRUPT, std::string("the file is damaged: ") +
                                                    sqlite3_errstr(SQLITE_CORRUPT) + " (" +
                                                    verdict + ")"};
    }

    std::optional<std::int64_t> count(const std::string& table) {
        if (error_) return std::nullopt;
        sqlite3_stmt* st = nullptr;
        // The table name is quoted, so it is read as a name, not as SQL.
        const std::string sql = "SELECT COUNT(*) FROM " + quoted(table);
        rc_ = sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr);
        if (rc_ == SQLITE_OK) rc_ = sqlite3_step(st);
        const std::int64_t rows = rc_ == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
        sqlite3_finalize(st);
        if (rc_ != SQLITE_ROW) {
            fail("cannot count " + table);
            return std::nullopt;
        }
        return rows;
    }

private:
    void fail(const std::string& what) {
        error_ = StoreError{rc_, what + ": " + (db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc_))};
    }

    sqlite3* db_ = nullptr;
    int rc_ = SQLITE_OK;
    std::optional<StoreError> error_;
};

} // namespace

// Counts one table through a connection of its own, not the coordinator's. On failure, error (when
// given) receives the failed step and SQLite's message.
std::optional<std::int64_t>
PersistentStoreCoordinator::countRowsInFile(const std::filesystem::path& path,
                                            const std::string& table, StoreError* error) {
    FileReader reader(path);
    auto rows = reader.count(table);
    if (!rows && error) *error = *reader.error();
    return rows;
}

// Checks the file and counts each table within one read transaction; the counts follow the order
// of tables. Any failure, damage included, gives nullopt and no counts.
std::optional<std::vector<std::int64_t>> PersistentStoreCoordinator::countRowsInCheckedFile(
    const std::filesystem::path& path, const std::vector<std::string>& tables, StoreError* error) {
    FileReader reader(path);
    // One read transaction: a commit landing between the check and the counts is not counted.
    reader.exec("BEGIN");
    reader.check();
    std::vector<std::int64_t> counts;
    // After a failure count adds nothing, and reader.error() below reports it.
    for (const auto& table : tables)
        if (auto rows = reader.count(table)) counts.push_back(*rows);
    reader.exec("COMMIT");
    if (reader.error()) {
        if (error) *error = *reader.error();
        return std::nullopt;
    }
    return counts;
}

// Classifies by primary code. SQLITE_CANTOPEN counts as ReadOnly, so addSQLiteStore falls back to
// a read-only open when an existing file cannot be opened for writing.
PersistentStoreCoordinator::Fault PersistentStoreCoordinator::faultOf(const StoreError& error) {
    switch (error.code & 0xff) {
    case SQLITE_FULL:
        return Fault::DiskFull;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN:
        return Fault::ReadOnly;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return Fault::Corrupt;
    default:
        return Fault::Other;
    }
}

} // namespace store
