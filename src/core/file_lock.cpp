/*
 * Implements the lock twice, over a Windows handle and over a POSIX descriptor, with one waiting
 * loop shared by both. The constructor only opens the target; lock() then repeats the platform's
 * tryLock(), whose busy flag separates a lock held elsewhere from a fault that waiting would not
 * cure. m_locked records whether this object holds the lock, and unlock() asks the system for a
 * release only when it is set.
 */
#include "core/file_lock.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace velnora {

#ifdef Q_OS_WIN

FileLock::FileLock(const QString &path, Open open)
{
    const bool folder = QFileInfo(path).isDir();
    const QString target = QDir::toNativeSeparators(folder ? QDir(path).filePath(QStringLiteral(".lock")) : path);
    // A folder's ".lock" file is made even under Open::Existing; OPEN_ALWAYS leaves the content of
    // a present file alone.
    const DWORD disposition = folder || open == Open::CreateOwnerOnly ? OPEN_ALWAYS : OPEN_EXISTING;
    // The user's own profile folder is the owner's alone already.
    HANDLE handle = ::CreateFileW(reinterpret_cast<LPCWSTR>(target.utf16()), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    // CreateFileW reports failure as INVALID_HANDLE_VALUE, not null.
    m_handle = handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

FileLock::~FileLock()
{
    if (m_handle)
        ::CloseHandle(m_handle);  // lets the lock go as well
}

bool FileLock::isOpen() const
{
    return m_handle != nullptr;
}

bool FileLock::tryLock(bool *busy)
{
    // The zeroed offset and a length of 1 lock byte 0, even in an empty file; unlock() must name
    // the same range.
    OVERLAPPED at{};
    if (::LockFileEx(m_handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
        return true;
    *busy = ::GetLastError() == ERROR_LOCK_VIOLATION;
    return false;
}

void FileLock::unlock()
{
    if (m_locked) {
        OVERLAPPED at{};
        ::UnlockFileEx(m_handle, 0, 1, 0, &at);
    }
    m_locked = false;
}

#else

FileLock::FileLock(const QString &path, Open open)
{
    const QByteArray name = QFile::encodeName(path);
    do {
        // The mode 0600 applies only when the file is made; an existing file keeps its
        // permissions.
        m_fd = open == Open::CreateOwnerOnly ? ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)
                                             : ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    } while (m_fd < 0 && errno == EINTR);
}

FileLock::~FileLock()
{
    if (m_fd >= 0)
        ::close(m_fd);  // lets the lock go as well
}

bool FileLock::isOpen() const
{
    return m_fd >= 0;
}

bool FileLock::tryLock(bool *busy)
{
    for (;;) {
        if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EINTR)
            break;
    }
    *busy = errno == EWOULDBLOCK;
    return false;
}

void FileLock::unlock()
{
    if (m_locked)
        ::flock(m_fd, LOCK_UN);
    m_locked = false;
}

#endif

bool FileLock::lock(int timeoutMs)
{
    if (!isOpen())
        return false;
    // Calls are not counted: after two lock() calls a single unlock() releases.
    if (m_locked)
        return true;
    QElapsedTimer waited;
    waited.start();
    // Short naps at first: a holder keeps the lock for a change of a few
    // milliseconds.
    int napMs = 1;
    for (;;) {
        bool busy = false;
        if (tryLock(&busy)) {
            m_locked = true;
            return true;
        }
        // Tested after the attempt, so a timeout of 0 still gets one try.
        if (!busy || waited.elapsed() >= timeoutMs)
            return false;
        QThread::msleep(std::min<qint64>(napMs, timeoutMs - waited.elapsed() + 1));
        // Naps grow 1, 2, 4, 8, 16, 32, then stay at 50 ms.
        napMs = std::min(napMs * 2, 50);
    }
}

}  // namespace velnora
