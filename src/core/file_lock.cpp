#include "core/file_lock.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace velnora {

FileLock::FileLock(const QString &path, Open open)
{
    const QByteArray name = QFile::encodeName(path);
    do {
        m_fd = open == Open::CreateOwnerOnly ? ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)
                                             : ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    } while (m_fd < 0 && errno == EINTR);
}

FileLock::~FileLock()
{
    if (m_fd >= 0)
        ::close(m_fd);  // lets the lock go as well
}

bool FileLock::lock(int timeoutMs)
{
    if (m_fd < 0)
        return false;
    if (m_locked)
        return true;
    QElapsedTimer waited;
    waited.start();
    // Short naps at first: a holder keeps the lock for a change of a few
    // milliseconds.
    int napMs = 1;
    for (;;) {
        if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
            m_locked = true;
            return true;
        }
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK || waited.elapsed() >= timeoutMs)
            return false;
        QThread::msleep(std::min<qint64>(napMs, timeoutMs - waited.elapsed() + 1));
        napMs = std::min(napMs * 2, 50);
    }
}

void FileLock::unlock()
{
    if (m_locked)
        ::flock(m_fd, LOCK_UN);
    m_locked = false;
}

}  // namespace velnora
