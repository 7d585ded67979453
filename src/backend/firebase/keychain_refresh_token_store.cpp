#include "backend/firebase/keychain_refresh_token_store.h"

#include <QTimer>

#include <qt6keychain/keychain.h>

#include <memory>

namespace velnora::firebase {

namespace {

// What a finished job left: whether it succeeded, and the text it read.
struct JobResult {
    bool ok = false;
    QString text;
};

// Runs job and calls done exactly once, always on a later turn of the event
// loop: with the job's result when it finished, with a failed result when it
// did not finish within timeout. Nothing is called once context is gone. The
// job deletes itself when it finishes, even after the store has stopped
// waiting for it.
void runJob(QKeychain::Job *job, QObject *context, std::chrono::milliseconds timeout,
            std::function<void(const JobResult &)> done)
{
    auto answered = std::make_shared<bool>(false);
    auto answer = [answered, context, done = std::move(done)](const JobResult &result) {
        if (std::exchange(*answered, true))
            return;
        QTimer::singleShot(0, context, [done, result] {
            if (done)
                done(result);
        });
    };
    job->setAutoDelete(true);
    job->setInsecureFallback(false);  // never a plain file
    QObject::connect(job, &QKeychain::Job::finished, context, [answer](QKeychain::Job *finished) {
        JobResult result;
        result.ok = finished->error() == QKeychain::NoError;
        // Nothing to delete is as good as deleted.
        if (qobject_cast<QKeychain::DeletePasswordJob *>(finished) && finished->error() == QKeychain::EntryNotFound)
            result.ok = true;
        if (auto *reader = qobject_cast<QKeychain::ReadPasswordJob *>(finished); reader && result.ok)
            result.text = reader->textData();
        answer(result);
    });
    QTimer::singleShot(timeout, context, [answer] { answer(JobResult{}); });
    job->start();
}

}  // namespace

KeychainRefreshTokenStore::KeychainRefreshTokenStore(QString key) : m_key(std::move(key)) {}

KeychainRefreshTokenStore::~KeychainRefreshTokenStore() = default;

QString KeychainRefreshTokenStore::serviceName()
{
    return QStringLiteral("Velnora");
}

void KeychainRefreshTokenStore::read(std::function<void(const QString &)> done)
{
    auto *job = new QKeychain::ReadPasswordJob(serviceName());
    job->setKey(m_key);
    runJob(job, &m_context, m_jobTimeout, [done = std::move(done)](const JobResult &result) {
        if (done)
            done(result.ok ? result.text : QString());
    });
}

void KeychainRefreshTokenStore::write(const QString &token, std::function<void(bool)> done)
{
    auto *job = new QKeychain::WritePasswordJob(serviceName());
    job->setKey(m_key);
    job->setTextData(token);
    runJob(job, &m_context, m_jobTimeout, [done = std::move(done)](const JobResult &result) {
        if (done)
            done(result.ok);
    });
}

void KeychainRefreshTokenStore::remove(std::function<void(bool)> done)
{
    auto *job = new QKeychain::DeletePasswordJob(serviceName());
    job->setKey(m_key);
    runJob(job, &m_context, m_jobTimeout, [done = std::move(done)](const JobResult &result) {
        if (done)
            done(result.ok);
    });
}

}  // namespace velnora::firebase
