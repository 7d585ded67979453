#pragma once

#include "backend/embedded/store_worker.h"

#include <QMetaObject>
#include <QSemaphore>
#include <QThread>

namespace velnora {

// The embedded store's worker thread. It runs a StoreWorker for its whole
// lifetime: the worker is made and destroyed on the thread itself, together
// with its database connection and timers, and runs the jobs posted to it
// one at a time, in order.
class StoreThread : public QThread {
public:
    StoreThread(QString directory, StoreWorker::Listeners listeners);
    ~StoreThread() override;

    // Starts the thread and returns its worker once it is made.
    StoreWorker *startWorker();
    // The worker; null before startWorker() and after stop().
    StoreWorker *worker() const { return m_worker; }
    // Stops the thread: jobs still queued are dropped, the one running
    // finishes first.
    void stop();

    // Runs job(worker) on the thread after the jobs posted before it.
    template <class Job>
    void post(Job job)
    {
        StoreWorker *worker = m_worker;
        QMetaObject::invokeMethod(
            worker, [worker, job = std::move(job)]() mutable { job(*worker); }, Qt::QueuedConnection);
    }

protected:
    void run() override;

private:
    QString m_directory;
    StoreWorker::Listeners m_listeners;
    QSemaphore m_ready;
    StoreWorker *m_worker = nullptr;
};

// The failure of calls the store can no longer carry out: UNAVAILABLE.
Failure storeClosed();

}  // namespace velnora
