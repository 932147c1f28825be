#pragma once

#include "core/ErrorInfo.h"

#include <string>

namespace PxaUtils {

// One writer at a time for the user's contact data. Every change to the
// contact list and the certificate store (add, remove, update, first run,
// restore, repair) runs under this lock, from the program, the command-line
// tool or a second instance alike, and re-reads the files it changes once it
// holds the lock. It is an exclusive flock on ".lock" in the data folder,
// always taken before the certificate store's and the key folder's own
// locks, and held only for the read-modify-write itself: never while a
// dialog waits for the user.
//
// Within one process the lock is re-entrant (a change may call another that
// locks too) and threads take turns. Readers that only look take it as well,
// so they never see one half of a change.
class DataLock {
public:
    // Waits for the lock on `folder` (the data folder, with or without a
    // trailing slash). A folder that is missing is not made: the lock then
    // fails, as every write into that folder would.
    explicit DataLock(const std::u16string& folder);
    // The data folder of the current data home.
    DataLock();
    ~DataLock();
    DataLock(const DataLock&) = delete;
    DataLock& operator=(const DataLock&) = delete;

    // False when the lock file could not be opened or locked (a read-only
    // data home, a lock file that is not a regular file); error() says why.
    // Changes must then fail; reading may go on.
    [[nodiscard]] bool held() const { return m_held; }
    [[nodiscard]] const ErrorInfo& error() const { return m_error; }

    // The per-folder state behind the lock (DataLock.cpp).
    struct Slot;

private:
    void acquire(const std::string& folder);

    Slot* m_slot = nullptr;
    bool m_held = false;
    ErrorInfo m_error;
};

// The folder part of a file path ("/a/b/c.xml" gives "/a/b"), as UTF-16.
[[nodiscard]] std::u16string folderOfPath(const std::u16string& path);

} // namespace PxaUtils
