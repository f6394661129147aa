/*
 * Puts a file system layer between SQLite and its default one that forwards file work but refuses
 * writes while a switch is on. Each open file is a ShimFile with the real file behind it, and the
 * shim functions pass their calls on to that one. The switch and the counter belong to the
 * process, so all FullDisk objects share them. The layer is registered by the first FullDisk and
 * stays the default, so a database must be opened after that to be affected.
 */
#include "support/full_disk.h"

#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace veltra::test {

namespace {

// SQLite calls in on its worker thread; the test flips the switch on its own.
std::atomic<bool> full{false};
std::atomic<int> refused{0};
// Set once by install(), before SQLite can call any shim function.
sqlite3_vfs *real = nullptr;

// Our file: the real file's methods are called on the real file that follows it in memory.
struct ShimFile {
    // Must stay the first member: SQLite handles the block as a plain sqlite3_file, and innerOf()
    // casts that pointer back.
    sqlite3_file base;
    sqlite3_file *inner;
};

sqlite3_file *innerOf(sqlite3_file *f) { return reinterpret_cast<ShimFile *>(f)->inner; }

int shimClose(sqlite3_file *f) {
    sqlite3_file *inner = innerOf(f);
    return inner->pMethods ? inner->pMethods->xClose(inner) : SQLITE_OK;
}
int shimRead(sqlite3_file *f, void *buffer, int amount, sqlite3_int64 offset) {
    return innerOf(f)->pMethods->xRead(innerOf(f), buffer, amount, offset);
}
int shimWrite(sqlite3_file *f, const void *buffer, int amount, sqlite3_int64 offset) {
    // The refusal comes before the real file is touched, so its content stays as it was. Reads,
    // truncation, syncs and locks keep working while the disk is full.
    if (full) {
        ++refused;
        return SQLITE_FULL;
    }
    return innerOf(f)->pMethods->xWrite(innerOf(f), buffer, amount, offset);
}
int shimTruncate(sqlite3_file *f, sqlite3_int64 size) { return innerOf(f)->pMethods->xTruncate(innerOf(f), size); }
int shimSync(sqlite3_file *f, int flags) { return innerOf(f)->pMethods->xSync(innerOf(f), flags); }
int shimFileSize(sqlite3_file *f, sqlite3_int64 *size) { return innerOf(f)->pMethods->xFileSize(innerOf(f), size); }
int shimLock(sqlite3_file *f, int level) { return innerOf(f)->pMethods->xLock(innerOf(f), level); }
int shimUnlock(sqlite3_file *f, int level) { return innerOf(f)->pMethods->xUnlock(innerOf(f), level); }
int shimCheckReservedLock(sqlite3_file *f, int *out) {
    return innerOf(f)->pMethods->xCheckReservedLock(innerOf(f), out);
}
int shimFileControl(sqlite3_file *f, int op, void *arg) {
    return innerOf(f)->pMethods->xFileControl(innerOf(f), op, arg);
}
int shimSectorSize(sqlite3_file *f) { return innerOf(f)->pMethods->xSectorSize(innerOf(f)); }
int shimDeviceCharacteristics(sqlite3_file *f) {
    return innerOf(f)->pMethods->xDeviceCharacteristics(innerOf(f));
}
// The shared memory calls serve the write-ahead log's index. They do not pass through shimWrite,
// so the switch has no effect on them.
int shimShmMap(sqlite3_file *f, int region, int size, int extend, void volatile **out) {
    return innerOf(f)->pMethods->xShmMap(innerOf(f), region, size, extend, out);
}
int shimShmLock(sqlite3_file *f, int offset, int n, int flags) {
    return innerOf(f)->pMethods->xShmLock(innerOf(f), offset, n, flags);
}
void shimShmBarrier(sqlite3_file *f) { innerOf(f)->pMethods->xShmBarrier(innerOf(f)); }
int shimShmUnmap(sqlite3_file *f, int deleteFlag) { return innerOf(f)->pMethods->xShmUnmap(innerOf(f), deleteFlag); }
// No memory-mapped pages: every read goes through xRead.
int shimFetch(sqlite3_file *, sqlite3_int64, int, void **out) {
    *out = nullptr;
    return SQLITE_OK;
}
// shimFetch hands out no pages, so there is nothing to give back.
int shimUnfetch(sqlite3_file *, sqlite3_int64, void *) { return SQLITE_OK; }

// The entries are positional and must follow the member order of sqlite3_io_methods. The leading 3
// is the interface version, which tells SQLite that the shared memory and fetch members are
// present.
const sqlite3_io_methods shimMethods = {
    3,           shimClose,       shimRead,           shimWrite,   shimTruncate,
    shimSync,    shimFileSize,    shimLock,           shimUnlock,  shimCheckReservedLock,
    shimFileControl, shimSectorSize, shimDeviceCharacteristics, shimShmMap, shimShmLock,
    shimShmBarrier, shimShmUnmap, shimFetch,         shimUnfetch,
};

int shimOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags) {
    auto *shim = reinterpret_cast<ShimFile *>(file);
    // The real file starts right after the ShimFile, in the space szOsFile reserves. If ShimFile
    // takes 16 bytes and the real file 120, SQLite allocates 136 and inner points at offset 16.
    shim->inner = reinterpret_cast<sqlite3_file *>(shim + 1);
    // Zeroed so that pMethods reads as null below if the real open fails without setting it.
    std::memset(shim->inner, 0, static_cast<size_t>(real->szOsFile));
    shim->base.pMethods = nullptr;
    const int rc = real->xOpen(real, name, shim->inner, flags, outFlags);
    // SQLite calls xClose only when pMethods is set, also after a failed open.
    if (shim->inner->pMethods) shim->base.pMethods = &shimMethods;
    return rc;
}
// These calls pass real instead of the shim's own sqlite3_vfs, because a file system may keep
// private data in its structure.
int shimDelete(sqlite3_vfs *, const char *name, int syncDir) { return real->xDelete(real, name, syncDir); }
int shimAccess(sqlite3_vfs *, const char *name, int flags, int *out) { return real->xAccess(real, name, flags, out); }
int shimFullPathname(sqlite3_vfs *, const char *name, int n, char *out) {
    return real->xFullPathname(real, name, n, out);
}
void *shimDlOpen(sqlite3_vfs *, const char *name) { return real->xDlOpen(real, name); }
void shimDlError(sqlite3_vfs *, int n, char *out) { real->xDlError(real, n, out); }
void (*shimDlSym(sqlite3_vfs *, void *handle, const char *symbol))() { return real->xDlSym(real, handle, symbol); }
void shimDlClose(sqlite3_vfs *, void *handle) { real->xDlClose(real, handle); }
int shimRandomness(sqlite3_vfs *, int n, char *out) { return real->xRandomness(real, n, out); }
int shimSleep(sqlite3_vfs *, int micros) { return real->xSleep(real, micros); }
int shimCurrentTime(sqlite3_vfs *, double *out) { return real->xCurrentTime(real, out); }
int shimGetLastError(sqlite3_vfs *, int n, char *out) { return real->xGetLastError(real, n, out); }
int shimCurrentTimeInt64(sqlite3_vfs *, sqlite3_int64 *out) { return real->xCurrentTimeInt64(real, out); }

sqlite3_vfs shimVfs;

void install() {
    // If the setup throws, the flag stays unset and the next call tries again.
    static std::once_flag once;
    std::call_once(once, [] {
        // Has to come before the registration below; afterwards the default would be the shim
        // itself and each call would recurse.
        real = sqlite3_vfs_find(nullptr);
        if (!real) throw std::runtime_error("no SQLite file system");
        shimVfs = {};
        // Version 2 is the first with xCurrentTimeInt64; SQLite does not look for the later
        // members.
        shimVfs.iVersion = 2;
        shimVfs.szOsFile = static_cast<int>(sizeof(ShimFile)) + real->szOsFile;
        shimVfs.mxPathname = real->mxPathname;
        shimVfs.zName = "veltra-full-disk";
        shimVfs.xOpen = shimOpen;
        shimVfs.xDelete = shimDelete;
        shimVfs.xAccess = shimAccess;
        shimVfs.xFullPathname = shimFullPathname;
        shimVfs.xDlOpen = shimDlOpen;
        shimVfs.xDlError = shimDlError;
        shimVfs.xDlSym = shimDlSym;
        shimVfs.xDlClose = shimDlClose;
        shimVfs.xRandomness = shimRandomness;
        shimVfs.xSleep = shimSleep;
        shimVfs.xCurrentTime = shimCurrentTime;
        shimVfs.xGetLastError = shimGetLastError;
        shimVfs.xCurrentTimeInt64 = shimCurrentTimeInt64;
        // The 1 makes this the default, so code that names no file system gets it too. SQLite
        // keeps the pointer, which is why shimVfs is static.
        if (sqlite3_vfs_register(&shimVfs, 1) != SQLITE_OK) throw std::runtime_error("cannot register the file system");
    });
}

}  // namespace

// Starts from a working disk and a zero count, also for any other FullDisk alive at the time.
FullDisk::FullDisk() {
    install();
    full = false;
    refused = 0;
}

// The layer outlives this object, so the switch must go off or later writes would still be
// refused.
FullDisk::~FullDisk() { full = false; }

// Takes effect from the next write, also on files that are already open.
void FullDisk::setFull(bool on) { full = on; }

int FullDisk::refusedWrites() const { return refused; }

}  // namespace veltra::test
