// Linked into a test build of catalogue-sync: a SQLite file system over the default one whose
// writes fail as a full disk does once a byte budget is spent (ECM_TEST_DISK_BYTES), whose
// store files open read-only (ECM_TEST_READONLY_STORE=1), or whose store file is damaged in the
// middle once that many bytes were written (ECM_TEST_DAMAGE_AFTER_BYTES): every page after the
// first then reads as junk through the handles already open, as when another program overwrites
// the file while the store runs; a file opened later (the store that replaces it) reads as it is.

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sqlite3.h>

namespace {

sqlite3_vfs* realVfs = nullptr;
sqlite3_vfs faultyVfs;
bool limited = false;
std::atomic<long long> budget{0}; // bytes still writable when limited
bool readOnlyStore = false;
long long damageAfter = -1;        // bytes written before the damage; negative: none
std::atomic<long long> written{0}; // bytes written to every file so far
std::atomic<bool> damaged{false};
constexpr sqlite3_int64 kFirstPage = 4096; // the schema, left readable

struct FaultyFile {
    sqlite3_file base;  // must come first: SQLite sees this struct as a sqlite3_file
    sqlite3_file* real; // the real file, allocated right after this struct
    bool mainStore;     // a main database file opened before the damage
};

sqlite3_io_methods methods;

int xClose(sqlite3_file* f) {
    auto* file = reinterpret_cast<FaultyFile*>(f);
    return file->real->pMethods->xClose(file->real);
}
int xRead(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
    auto* file = reinterpret_cast<FaultyFile*>(f);
    int rc = file->real->pMethods->xRead(file->real, buffer, amount, offset);
    if (rc == SQLITE_OK && file->mainStore && damaged && offset >= kFirstPage)
        std::memset(buffer, 0x5a, std::size_t(amount));
    return rc;
}
int xWrite(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
    auto* file = reinterpret_cast<FaultyFile*>(f);
    if (limited && budget.fetch_sub(amount) < amount) return SQLITE_FULL;
    if (damageAfter >= 0 && written.fetch_add(amount) + amount > damageAfter) damaged = true;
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
    file->mainStore = (flags & SQLITE_OPEN_MAIN_DB) != 0 && !damaged;
    if (readOnlyStore && (flags & SQLITE_OPEN_MAIN_DB) && (flags & SQLITE_OPEN_READWRITE)) {
        flags &= ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        flags |= SQLITE_OPEN_READONLY;
    }
    int rc = realVfs->xOpen(realVfs, name, file->real, flags, outFlags);
    if (file->real->pMethods == nullptr) {
        f->pMethods = nullptr;
        return rc;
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
        const char* damage = std::getenv("ECM_TEST_DAMAGE_AFTER_BYTES");
        if (!bytes && !readOnly && !damage) return;
        if (damage) damageAfter = std::atoll(damage);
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
