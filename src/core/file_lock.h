#pragma once

#include <QString>

namespace velnora {

// An advisory lock on a file or a folder (flock; on Windows a byte-range
// lock, LockFileEx). The system lets it go when the process ends, however
// it ends, so a lock is never left over by a crashed or killed process and
// no guess about staleness is needed. Two FileLocks on one path exclude
// each other also within one process.
//
// Windows cannot lock a folder itself: there the lock of a folder is the
// lock of the file ".lock" inside it, made when missing. Files are opened
// there so that others may still read, write and remove them.
class FileLock {
public:
    enum class Open { Existing, CreateOwnerOnly };

    // Opens path (a folder, or a file; CreateOwnerOnly makes a missing file
    // readable by the owner alone). Takes no lock yet.
    explicit FileLock(const QString &path, Open open = Open::Existing);
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    // Whether the path could be opened (it exists and may be read).
    bool isOpen() const;
    // Takes the lock exclusively, waiting at most timeoutMs for whoever
    // holds it (0: one attempt). False when it is still held elsewhere then,
    // or the path is not open.
    bool lock(int timeoutMs);
    bool isLocked() const { return m_locked; }
    void unlock();

private:
    // One attempt; false when held elsewhere (*busy) or on another fault.
    bool tryLock(bool *busy);

#ifdef Q_OS_WIN
    void *m_handle = nullptr;  // a HANDLE; null when not open
#else
    int m_fd = -1;
#endif
    bool m_locked = false;
};

}  // namespace velnora
