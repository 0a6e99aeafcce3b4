// Linked into a test build of catalogue-sync: a SQLite file system over the default one whose
// writes fail as a full disk does once a byte budget is spent (ECM_TEST_DISK_BYTES), whose
// store files open read-only (ECM_TEST_READONLY_STORE=1), or whose store file is damaged in the
// middle at the run's Nth commit (ECM_TEST_DAMAGE_AT_COMMIT=N, counted as the commits reach the
// log): from then on every page after the first of that file reads as junk, through the handles
// already open and through those opened later, as when another program overwrites the file
// while the store runs; a file that replaces it (a new file at that path) reads as it is.

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sqlite3.h>
#include <string>
#include <sys/stat.h>

namespace {

sqlite3_vfs* realVfs = nullptr;
sqlite3_vfs faultyVfs;
bool limited = false;
std::atomic<long long> budget{0}; // bytes still writable when limited
bool readOnlyStore = false;
long long damageAtCommit = 0;              // the commit that damages the store; 0: none
std::atomic<long long> commits{0};         // commits that reached a log so far
std::atomic<ino_t> damagedFile{0};         // the damaged store file; 0: none
constexpr sqlite3_int64 kFirstPage = 4096; // the schema, left readable
constexpr int kWalHeader = 32, kFrameHeader = 24;

struct FaultyFile {
    sqlite3_file base;  // must come first: SQLite sees this struct as a sqlite3_file
    sqlite3_file* real; // the real file, allocated right after this struct
    bool mainStore;     // a main database file
    bool log;           // the write-ahead log of a main database file
    ino_t file;         // the main database file (of the log), as opened
};

ino_t fileAt(const char* path) {
    struct stat st {};
    return path && ::stat(path, &st) == 0 ? st.st_ino : 0;
}

// A frame header whose "database size after commit" is set ends a commit.
bool endsCommit(const void* buffer, int amount, sqlite3_int64 offset) {
    if (amount != kFrameHeader || offset < kWalHeader) return false;
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    return (bytes[4] | bytes[5] | bytes[6] | bytes[7]) != 0;
}

sqlite3_io_methods methods;

int xClose(sqlite3_file* f) {
    auto* file = reinterpret_cast<FaultyFile*>(f);
    return file->real->pMethods->xClose(file->real);
}
int xRead(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
    auto* file = reinterpret_cast<FaultyFile*>(f);
    int rc = file->real->pMethods->xRead(file->real, buffer, amount, offset);
    if (rc == SQLITE_OK && file->mainStore && file->file != 0 && file->file == damagedFile &&
        offset >= kFirstPage)
        std::memset(buffer, 0x5a, std::size_t(amount));
    return rc;
}
int xWrite(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
    auto* file = reinterpret_cast<FaultyFile*>(f);
    if (limited && budget.fetch_sub(amount) < amount) return SQLITE_FULL;
    if (damageAtCommit > 0 && file->log && endsCommit(buffer, amount, offset) &&
        ++commits == damageAtCommit)
        damagedFile = file->file;
    return file->real->pMethods->xWrite(file->real, buffer, amount, offset);
}
int xTruncate(sqlite3_file* f, sqlite3_int64 size) {
    auto* file = reinterpret_cast<FaultyFile*>(f);
    return file->real->pMethods->xTruncate(file->real, size);
}
int xSync(sqlite3_file* f, int flags) {
    auto* file = reinterpret_cast<FaultyFile*>(f);
    return file->real->pMethods->xSync(file->real, flags);
}
int xFileSize(sqlite3_file* f, sqlite3_int64* size) {
    auto* file = reinterpret_cast<FaultyFile*>(f);
    return file->real->pMethods->xFileSize(file->real, size);
}
int xLock(sqlite3_file* f, int level) {
    auto* file = reinterpret_cast<FaultyFile*>(f);
    return file->real->pMethods->xLock(file->real, level);
}
int xUnlock(sqlite3_file* f, int level) {
    auto* file = reinterpret_cast<FaultyFile*>(f);
    return file->real->pMethods->xUnlock(file->real, level);
}
int xCheckReservedLock(sqlite3_file* f, int* out) {
    auto* file = reinterpret_cast<FaultyFile*>(f);
    return file->real->pMethods->xCheckReservedLock(file->real, out);
}
int xFileControl(sqlite3_file* f, int op, void* arg) {
    auto* file = reinterpret_cast<FaultyFile*>(f);
    return file->real->pMethods->xFileControl(file->real, op, arg);
}
int xSectorSize(sqlite3_file* f) {
    auto* file = reinterpret_cast<FaultyFile*>(f);
    return file->real->pMethods->xSectorSize(file->real);
}
int xDeviceCharacteristics(sqlite3_file* f) {
    auto* file = reinterpret_cast<FaultyFile*>(f);
    return file->real->pMethods->xDeviceCharacteristics(file->real);
}
int xShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
    auto* file = reinterpret_cast<FaultyFile*>(f);
    return file->real->pMethods->xShmMap(file->real, page, size, extend, out);
}
int xShmLock(sqlite3_file* f, int offset, int n, int flags) {
    auto* file = reinterpret_cast<FaultyFile*>(f);
    return file->real->pMethods->xShmLock(file->real, offset, n, flags);
}
void xShmBarrier(sqlite3_file* f) {
    auto* file = reinterpret_cast<FaultyFile*>(f);
    file->real->pMethods->xShmBarrier(file->real);
}
int xShmUnmap(sqlite3_file* f, int deleteFlag) {
    auto* file = reinterpret_cast<FaultyFile*>(f);
    return file->real->pMethods->xShmUnmap(file->real, deleteFlag);
}

void fillMethods(int realVersion);

int xOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    auto* file = reinterpret_cast<FaultyFile*>(f);
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    file->mainStore = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    file->log = (flags & SQLITE_OPEN_WAL) != 0;
    file->file = 0;
    if (readOnlyStore && (flags & SQLITE_OPEN_MAIN_DB) && (flags & SQLITE_OPEN_READWRITE)) {
        flags &= ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        flags |= SQLITE_OPEN_READONLY;
    }
    int rc = realVfs->xOpen(realVfs, name, file->real, flags, outFlags);
    if (file->real->pMethods == nullptr) {
        f->pMethods = nullptr;
        return rc;
    }
    if (file->mainStore) {
        file->file = fileAt(name);
    } else if (file->log && name) {
        std::string store = name;
        if (store.size() > 4) store.resize(store.size() - 4); // "-wal"
        file->file = fileAt(store.c_str());
    }
    static std::once_flag once;
    std::call_once(once, [&] { fillMethods(file->real->pMethods->iVersion); });
    f->pMethods = &methods;
    return rc;
}

void fillMethods(int realVersion) {
    methods = sqlite3_io_methods{};
    methods.iVersion = realVersion < 2 ? realVersion : 2;
    methods.xClose = xClose;
    methods.xRead = xRead;
    methods.xWrite = xWrite;
    methods.xTruncate = xTruncate;
    methods.xSync = xSync;
    methods.xFileSize = xFileSize;
    methods.xLock = xLock;
    methods.xUnlock = xUnlock;
    methods.xCheckReservedLock = xCheckReservedLock;
    methods.xFileControl = xFileControl;
    methods.xSectorSize = xSectorSize;
    methods.xDeviceCharacteristics = xDeviceCharacteristics;
    methods.xShmMap = xShmMap;
    methods.xShmLock = xShmLock;
    methods.xShmBarrier = xShmBarrier;
    methods.xShmUnmap = xShmUnmap;
}

struct Install {
    Install() {
        const char* bytes = std::getenv("ECM_TEST_DISK_BYTES");
        const char* readOnly = std::getenv("ECM_TEST_READONLY_STORE");
        const char* damage = std::getenv("ECM_TEST_DAMAGE_AT_COMMIT");
        if (!bytes && !readOnly && !damage) return;
        if (damage) damageAtCommit = std::atoll(damage);
        if (bytes) {
            limited = true;
            budget = std::atoll(bytes);
        }
        readOnlyStore = readOnly && std::strcmp(readOnly, "1") == 0;
        sqlite3_initialize();
        realVfs = sqlite3_vfs_find(nullptr);
        faultyVfs = *realVfs;
        faultyVfs.zName = "faulty";
        faultyVfs.szOsFile = int(sizeof(FaultyFile)) + realVfs->szOsFile;
        faultyVfs.xOpen = xOpen;
        sqlite3_vfs_register(&faultyVfs, 1);
    }
} install;

} // namespace
