/*
 * Runs an event loop around a worker that lives on the stack of run(), so the worker goes when the
 * loop ends.
 */
#include "backend/embedded/store_thread.h"

namespace velnora {

StoreThread::StoreThread(QString directory, StoreWorker::Listeners listeners)
    : m_directory(std::move(directory)), m_listeners(std::move(listeners))
{
    setObjectName(QStringLiteral("velnora-store"));
}

StoreThread::~StoreThread()
{
    stop();
}

StoreWorker *StoreThread::startWorker()
{
    start();
    // Blocks until run() has set m_worker; the semaphore also makes that write visible to the
    // calling thread.
    m_ready.acquire();
    return m_worker;
}

void StoreThread::stop()
{
    quit();
    wait();
    m_worker = nullptr;
}

void StoreThread::run()
{
    StoreWorker worker(m_directory, m_listeners);
    m_worker = &worker;
    m_ready.release();
    exec();
}

Failure storeClosed()
{
    return Failure::backend(errc::Unavailable, QStringLiteral("The local store has been closed."));
}

}  // namespace velnora
