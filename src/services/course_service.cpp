#include "services/course_service.h"

#include "backend/document_path.h"
#include "models/course_progress.h"

#include <QDir>

namespace velnora {

Q_LOGGING_CATEGORY(lcCourse, "velnora.course")

namespace {
const QString kLessons = QStringLiteral("lessons");

// The failure a finished future ended with, if any.
std::optional<Failure> failureOf(QFuture<void> &done)
{
    try {
        done.waitForFinished();
    } catch (...) {
        return failureFrom(std::current_exception());
    }
    return std::nullopt;
}

void logFailure(const Failure &failure)
{
    qCWarning(lcCourse).noquote() << QStringLiteral("Hata: ") + failure.toString();
}

// Whether a write ended because it met conflicts for its whole budget.
bool ranOutOfTime(const Failure &failure, const QDeadlineTimer &retryUntil)
{
    return failure.kind() == Failure::Kind::Backend && failure.code() == errc::Aborted && retryUntil.hasExpired();
}

}  // namespace

CourseService::CourseService(Backend *backend, QObject *parent) : QObject(parent), m_backend(backend)
{
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, [this] { replayPending(); });
}

CourseService::~CourseService()
{
    m_authSubscription.cancel();
    // Whoever waits for a pass learns that it is over.
    for (const auto &waiter : std::exchange(m_passWaiters, {}))
        waiter->finish();
}

std::optional<QString> CourseService::currentUserId() const
{
    if (!m_backend)
        return std::nullopt;
    const OptionalAccount account = m_backend->currentAccount();
    if (!account)
        return std::nullopt;
    return account->uid;
}

Stream<QList<CourseData>> CourseService::getCourses()
{
    if (!m_backend)
        return Stream<QList<CourseData>>::failing(backendGone());
    return m_backend->watchCollection(docpath::kCourses).map([](const QuerySnapshot &snapshot) {
        QList<CourseData> courses;
        courses.reserve(snapshot.docs.size());
        for (const DocumentSnapshot &doc : snapshot.docs)
            courses << CourseData::fromMap(doc.data, doc.id);
        return courses;
    });
}

Stream<QList<VideoModel>> CourseService::getCourseVideos(const QString &courseId)
{
    const QString collection = docpath::kCourses + u'/' + courseId + u'/' + kLessons;
    // A course id is a single path segment; anything else (empty, with a
    // slash, "." or "..") names no course and must not reach other paths.
    if (courseId.contains(u'/') || !docpath::isValidCollection(collection))
        return Stream<QList<VideoModel>>::single({});
    if (!m_backend)
        return Stream<QList<VideoModel>>::failing(backendGone());
    return m_backend->watchCollection(collection, OrderBy{QStringLiteral("order")})
        .map([](const QuerySnapshot &snapshot) {
            QList<VideoModel> lessons;
            lessons.reserve(snapshot.docs.size());
            for (const DocumentSnapshot &doc : snapshot.docs)
                lessons << VideoModel::fromMap(doc.data, doc.id);
            return lessons;
        });
}

QFuture<void> CourseService::write(const QString &uid, const PendingCompletion &completion,
                                   QDeadlineTimer retryUntil)
{
    const QString path = docpath::userProfile(uid);
    if (!docpath::isValidDocument(path))
        return QtFuture::makeExceptionalFuture(invalidUserId());
    if (!m_backend)
        return QtFuture::makeExceptionalFuture(backendGone());
    // The update runs again on the fresh document whenever another write
    // lands between its read and its commit, until retryUntil.
    return m_backend->runTransaction(
        path,
        [completion](const DocumentSnapshot &profile) -> std::optional<ValueMap> {
            if (!profile.exists)
                return std::nullopt;
            return applyCompletion(profile.data, completion.courseId, completion.lessonId, completion.totalLessons);
        },
        retryUntil);
}

QFuture<void> CourseService::markLessonAsCompleted(const QString &courseId, const QString &lessonId,
                                                   qint64 totalLessons)
{
    const std::optional<QString> uid = currentUserId();
    if (!uid)
        return QtFuture::makeReadyFuture();
    const PendingCompletion completion{courseId, lessonId, totalLessons};

    // Earlier completions of this account still wait: this one goes after
    // them, so that they reach the profile in the order they were finished.
    CompletionOutbox *outbox = outboxFor(*uid);
    if (outbox && (m_replaying || !outbox->isEmpty()) && docpath::isValidDocument(docpath::userProfile(*uid))) {
        keep(*uid, completion);
        return replayPending();
    }

    // On file while it is written: a run that ends before the write does
    // leaves it waiting for the next one.
    if (outbox && !outbox->begin(completion))
        reportOutboxProblem(*outbox);
    if (outbox)
        emit pendingChanged();

    return write(*uid, completion, QDeadlineTimer(m_conflictBudgetMs))
        .then(this,
              [this, uid = *uid, completion](QFuture<void> done) {
                  const std::optional<Failure> failure = failureOf(done);
                  if (failure)
                      logFailure(*failure);
                  CompletionOutbox *outbox = outboxFor(uid);
                  if (!outbox)
                      return;
                  if (failure && isPermissionRefusal(*failure, uid))
                      setAside(uid, completion);
                  if (failure && !refusedForGood(*failure, uid)) {
                      if (!outbox->postpone(completion))
                          reportOutboxProblem(*outbox);
                      emit pendingChanged();
                      if (!m_replaying && !m_retryTimer.isActive())
                          m_retryTimer.start(m_retryDelayMs);
                      return;
                  }
                  if (!outbox->finish(completion))
                      reportOutboxProblem(*outbox);
                  emit pendingChanged();
                  // The store answers again: what waits goes now.
                  if (!failure && !outbox->isEmpty())
                      replayPending();
              })
        .onCanceled(this, [] {});
}

// ------------------------------------------------------------------ the outbox

void CourseService::setOutboxDirectory(const QString &directory)
{
    if (directory == m_outboxDirectory)
        return;
    m_outboxDirectory = directory;
    m_outboxes.clear();
    m_setAside.clear();
    m_authSubscription.cancel();
    if (m_outboxDirectory.isEmpty() || !m_backend)
        return;
    m_authSubscription = m_backend->authStateChanges().listen(
        this, [this](const OptionalAccount &account) { accountChanged(account); }, [](const Failure &) {});
}

void CourseService::setRetryDelays(int firstMs, int maxMs)
{
    m_retryFirstDelayMs = qMax(0, firstMs);
    m_retryMaxDelayMs = qMax(m_retryFirstDelayMs, maxMs);
    m_retryDelayMs = m_retryFirstDelayMs;
}

CompletionOutbox *CourseService::outboxFor(const QString &uid)
{
    if (m_outboxDirectory.isEmpty() || uid.isEmpty())
        return nullptr;
    auto it = m_outboxes.find(uid);
    if (it == m_outboxes.end()) {
        auto outbox = std::make_shared<CompletionOutbox>(m_outboxDirectory, uid);
        if (!outbox->problem().isEmpty())
            reportOutboxProblem(*outbox);
        it = m_outboxes.insert(uid, outbox);
    }
    return it->get();
}

QList<PendingCompletion> CourseService::pendingCompletions(const QString &uid)
{
    CompletionOutbox *outbox = outboxFor(uid);
    return outbox ? outbox->entries() : QList<PendingCompletion>();
}

QList<PendingCompletion> CourseService::unsavedCompletions(const QString &uid)
{
    CompletionOutbox *outbox = outboxFor(uid);
    return outbox ? outbox->writing() + outbox->entries() : QList<PendingCompletion>();
}

void CourseService::reportOutboxProblem(const CompletionOutbox &outbox)
{
    qCWarning(lcCourse).noquote() << QStringLiteral("Hata: ") + outbox.problem();
}

void CourseService::keep(const QString &uid, const PendingCompletion &completion)
{
    CompletionOutbox *outbox = outboxFor(uid);
    if (!outbox)
        return;
    if (!outbox->append(completion))
        reportOutboxProblem(*outbox);
    emit pendingChanged();
}

bool CourseService::refusedForGood(const Failure &failure, const QString &uid) const
{
    if (failure.kind() != Failure::Kind::Backend)
        return true;
    // Signed out (or another account) while the write ran: the refusal says
    // nothing about the completion itself.
    if (failure.code() == errc::PermissionDenied)
        return currentUserId() == uid;
    return failure.code() == errc::InvalidArgument || failure.code() == errc::NotFound;
}

QFuture<void> CourseService::replayPending()
{
    auto waiter = std::make_shared<QPromise<void>>();
    waiter->start();
    m_passWaiters.append(waiter);
    if (!m_replaying) {
        m_replaying = true;
        m_retryTimer.stop();
        replayNext();
    }
    return waiter->future();
}

void CourseService::replayNext()
{
    const std::optional<QString> uid = currentUserId();
    CompletionOutbox *outbox = uid ? outboxFor(*uid) : nullptr;
    if (!outbox || outbox->isEmpty())
        return endPass(false);
    const PendingCompletion completion = outbox->entries().constFirst();
    const QDeadlineTimer retryUntil(m_conflictBudgetMs);
    write(*uid, completion, retryUntil)
        .then(this,
              [this, uid = *uid, completion, retryUntil](QFuture<void> done) {
                  const std::optional<Failure> failure = failureOf(done);
                  if (failure && !refusedForGood(*failure, uid)) {
                      // It stays first in the outbox and the pass ends, so
                      // that those behind it wait no longer than the pass.
                      // Retries of a store that cannot be reached stay
                      // quiet; a budget used up is worth a line each time.
                      if (ranOutOfTime(*failure, retryUntil))
                          logFailure(*failure);
                      return endPass(true);
                  }
                  if (failure)
                      logFailure(*failure);
                  if (failure && isPermissionRefusal(*failure, uid))
                      setAside(uid, completion);
                  // Written, or refused for good: it waits no longer.
                  CompletionOutbox *outbox = outboxFor(uid);
                  if (outbox && !outbox->isEmpty() && outbox->entries().constFirst() == completion) {
                      if (!outbox->removeFirst())
                          reportOutboxProblem(*outbox);
                      emit pendingChanged();
                  }
                  if (!failure)
                      m_retryDelayMs = m_retryFirstDelayMs;
                  replayNext();
              })
        .onCanceled(this, [this] { endPass(true); });
}

void CourseService::endPass(bool failed)
{
    m_replaying = false;
    if (failed) {
        m_retryTimer.start(m_retryDelayMs);
        m_retryDelayMs = qMin(m_retryDelayMs * 2, m_retryMaxDelayMs);
    }
    for (const auto &waiter : std::exchange(m_passWaiters, {}))
        waiter->finish();
}

bool CourseService::isPermissionRefusal(const Failure &failure, const QString &uid) const
{
    return failure.kind() == Failure::Kind::Backend && failure.code() == errc::PermissionDenied
           && currentUserId() == uid;
}

CompletionOutbox *CourseService::setAsideFor(const QString &uid)
{
    if (m_outboxDirectory.isEmpty() || uid.isEmpty())
        return nullptr;
    auto it = m_setAside.find(uid);
    if (it == m_setAside.end()) {
        auto outbox = std::make_shared<CompletionOutbox>(m_outboxDirectory + QStringLiteral("/set-aside"), uid);
        if (!outbox->problem().isEmpty())
            reportOutboxProblem(*outbox);
        it = m_setAside.insert(uid, outbox);
    }
    return it->get();
}

void CourseService::setAside(const QString &uid, const PendingCompletion &completion)
{
    CompletionOutbox *aside = setAsideFor(uid);
    if (!aside)
        return;
    // The access rules refused a completion of the signed-in account's own
    // profile: a mistake in the rules rather than in the completion. It is
    // kept apart, so that it holds up nothing behind it, and tried again at
    // the account's next sign-in.
    if (!aside->append(completion))
        reportOutboxProblem(*aside);
    qCWarning(lcCourse).noquote()
        << QStringLiteral("Hata: %1 / %2 dersi kaydedilmedi, sonraki oturum açılışında yeniden denenecek: %3")
               .arg(completion.courseId, completion.lessonId, QDir::toNativeSeparators(aside->filePath()));
}

QList<PendingCompletion> CourseService::setAsideCompletions(const QString &uid)
{
    CompletionOutbox *aside = setAsideFor(uid);
    return aside ? aside->entries() : QList<PendingCompletion>();
}

void CourseService::accountChanged(const OptionalAccount &account)
{
    if (!account)
        return;
    // What the rules refused before goes back into the queue once per
    // sign-in.
    CompletionOutbox *aside = setAsideFor(account->uid);
    CompletionOutbox *queue = outboxFor(account->uid);
    if (aside && queue && !aside->isEmpty()) {
        for (const PendingCompletion &completion : aside->entries()) {
            if (!queue->append(completion))
                reportOutboxProblem(*queue);
        }
        while (!aside->isEmpty()) {
            if (!aside->removeFirst()) {
                reportOutboxProblem(*aside);
                break;
            }
        }
        emit pendingChanged();
    }
    if (CompletionOutbox *outbox = outboxFor(account->uid); outbox && !outbox->isEmpty())
        replayPending();
}

}  // namespace velnora
