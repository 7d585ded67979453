#pragma once

#include "models/course_data_model.h"
#include "models/video_model.h"
#include "backend/backend.h"
#include "services/completion_outbox.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>

namespace velnora {

Q_DECLARE_LOGGING_CATEGORY(lcCourse)

// The course catalogue as live streams of records, and the student's
// progress: finished lessons, per-course percentage and started flags in the
// profile document users/{uid}. The profile itself belongs to AuthService,
// which creates and watches it; this service only updates those three maps.
//
// No finished lesson is lost to a store that cannot be reached: with an
// outbox directory set, a completion whose write failed for a reason that
// may pass (the service unavailable, a deadline, conflicts that went on for
// the whole conflict budget, any failure that is not a refusal) is kept in
// the account's
// CompletionOutbox and written later, in the order the lessons were
// finished: after the next write that succeeds, on a retry timer that backs
// off from retryFirstDelayMs to retryMaxDelayMs, and when the account signs
// in again (in this run or a later one). A completion leaves the outbox once
// its write committed or the store refused it for good (INVALID_ARGUMENT,
// NOT_FOUND, a value of the wrong kind); one refused with PERMISSION_DENIED
// is set aside instead (see setAsideCompletions). While earlier
// completions of the account wait, a new one queues behind them. A
// completion is on file from the start of its write, so that one whose run
// ends before the write does is written in the next run. Writing a
// completion again is harmless: a lesson already recorded is skipped.
class CourseService : public QObject {
    Q_OBJECT
public:
    static constexpr int kRetryFirstDelayMs = 5000;
    static constexpr int kRetryMaxDelayMs = 5 * 60 * 1000;
    // How long the write of one completion goes on meeting conflicts (the
    // profile changed between its read and its commit) before it gives up.
    // The completion then waits in the outbox, the failure is logged, and
    // the retry timer takes over: a profile that keeps changing, or a store
    // that keeps aborting, holds up neither the caller nor the completions
    // queued behind it. As long as one call to the hosted store may take;
    // real contention (another device of the account) is over within a few
    // attempts.
    static constexpr int kConflictBudgetMs = 15000;

    explicit CourseService(Backend *backend, QObject *parent = nullptr);
    ~CourseService() override;

    // The signed-in account's user id, at once; none when signed out.
    std::optional<QString> currentUserId() const;

    // One list per snapshot of "courses". A document that does not decode
    // turns its whole snapshot into a failure event; the stream goes on.
    Stream<QList<CourseData>> getCourses();
    // One list per snapshot of "courses/{courseId}/lessons", ascending by
    // "order". An id that cannot name a course gives one empty list.
    Stream<QList<VideoModel>> getCourseVideos(const QString &courseId);

    // Records lessonId as finished in courseId and recomputes the course's
    // progress (count ÷ totalLessons × 100, at most 100; 0 when totalLessons
    // ≤ 0) and started flag, by applyCompletion (course_progress.h). Does
    // nothing when nobody is signed in, the profile does not exist or the
    // lesson is already recorded. The read and the write form one atomic read-modify-write, so overlapping calls (or
    // another client of the same account) never lose a lesson. Failures are
    // logged as "Hata: <text form>"; the future always completes normally:
    // once the write is done, refused, or kept in the outbox for later.
    QFuture<void> markLessonAsCompleted(const QString &courseId, const QString &lessonId, qint64 totalLessons);

    // Where the accounts' outboxes live; empty (the default) keeps none, and
    // a failed write is then only logged. Setting one starts listening to
    // the sign-in state, so that an account's waiting completions are
    // written when it signs in.
    void setOutboxDirectory(const QString &directory);
    QString outboxDirectory() const { return m_outboxDirectory; }
    // The retry timer's first delay, doubled after each failed pass up to
    // maxMs.
    void setRetryDelays(int firstMs, int maxMs);
    bool retryScheduled() const { return m_retryTimer.isActive(); }
    // The conflict budget of each write from now on (0: the first conflict
    // ends it).
    void setConflictBudget(int ms) { m_conflictBudgetMs = qMax(0, ms); }
    int conflictBudget() const { return m_conflictBudgetMs; }

    // The completions of uid still waiting to be written, in order.
    QList<PendingCompletion> pendingCompletions(const QString &uid);
    // Those whose write is under way, then those waiting: every completion
    // of uid that the profile may not hold yet.
    QList<PendingCompletion> unsavedCompletions(const QString &uid);
    // The completions of uid that the store refused with PERMISSION_DENIED
    // while uid was signed in: kept (and logged as a "Hata: " line) rather
    // than dropped, since that refusal comes from the access rules, and put
    // back into the queue at the account's next sign-in.
    QList<PendingCompletion> setAsideCompletions(const QString &uid);
    // Writes the signed-in account's waiting completions now, one after
    // another in order, until they are all written or one meets a failure
    // that may pass (the retry timer then takes over). The future finishes
    // when that pass ends.
    QFuture<void> replayPending();

signals:
    // The waiting completions of an account, or those being written,
    // changed.
    void pendingChanged();

private:
    // The outbox of uid, read on first use; null without a directory.
    CompletionOutbox *outboxFor(const QString &uid);
    // Queues completion behind the completions of uid that wait.
    void keep(const QString &uid, const PendingCompletion &completion);
    static void reportOutboxProblem(const CompletionOutbox &outbox);
    // The write of one completion as a transaction on users/{uid}, which
    // gives up meeting conflicts once retryUntil has passed.
    QFuture<void> write(const QString &uid, const PendingCompletion &completion, QDeadlineTimer retryUntil);
    // Whether the store refused a completion of uid for good, so that trying
    // again cannot help.
    bool refusedForGood(const Failure &failure, const QString &uid) const;
    // PERMISSION_DENIED for the signed-in account's own profile.
    bool isPermissionRefusal(const Failure &failure, const QString &uid) const;
    // The completions of uid that the access rules refused, kept apart in
    // a second outbox ("set-aside" under the outbox directory).
    CompletionOutbox *setAsideFor(const QString &uid);
    void setAside(const QString &uid, const PendingCompletion &completion);
    void replayNext();
    void endPass(bool failed);
    void accountChanged(const OptionalAccount &account);

    QPointer<Backend> m_backend;

    QString m_outboxDirectory;
    QHash<QString, std::shared_ptr<CompletionOutbox>> m_outboxes;
    QHash<QString, std::shared_ptr<CompletionOutbox>> m_setAside;
    Subscription m_authSubscription;
    bool m_replaying = false;
    QList<std::shared_ptr<QPromise<void>>> m_passWaiters;
    QTimer m_retryTimer;
    int m_retryFirstDelayMs = kRetryFirstDelayMs;
    int m_retryMaxDelayMs = kRetryMaxDelayMs;
    int m_retryDelayMs = kRetryFirstDelayMs;
    int m_conflictBudgetMs = kConflictBudgetMs;
};

}  // namespace velnora
