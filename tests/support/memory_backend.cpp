/*
 * Answers backend calls from maps in memory, through work queued on the object's thread. One-shot
 * calls go through guarded, which takes an injected failure at once and leaves the path check and
 * the work to a later turn. Watches go through startWatch, which registers a Watcher and sends a
 * first snapshot. Document writes, from calls and tests alike, end in writeDocument, which raises
 * the path's version and refreshes matching watchers; transactions compare that version to notice
 * a conflict. Stream events pass through deliver, which can hold them back; completions of futures
 * do not.
 */
#include "support/memory_backend.h"

#include "backend/document_path.h"
#include "backend/query_order.h"

#include <QMetaObject>
#include <QPointer>

namespace velnora::testing {

namespace {
Failure invalidPath(const QString &path)
{
    return Failure::backend(errc::InvalidArgument, QStringLiteral("invalid path \"%1\"").arg(path));
}

Failure permissionDenied()
{
    return Failure::backend(errc::PermissionDenied,
                            QStringLiteral("Missing or insufficient permissions."));
}

bool isAddressChar(QChar c)
{
    // Refusing '@' catches a second one: addressFault splits at the first, so another ends up in
    // the domain.
    return !c.isSpace() && c.category() != QChar::Other_Control && c != u'@';
}
}  // namespace

MemoryBackend::MemoryBackend(QObject *parent) : Backend(parent) {}

MemoryBackend::~MemoryBackend() = default;

template <class T>
std::shared_ptr<QPromise<T>> MemoryBackend::startPromise()
{
    // QPromise can only be moved, while std::function needs captures it can copy, so the promise
    // is shared. If the last copy goes away unfinished, as with a held call that is dropped, Qt
    // cancels the future.
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    return promise;
}

template <class T>
void MemoryBackend::failPromise(const std::shared_ptr<QPromise<T>> &promise, const Failure &failure)
{
    // A finished promise takes no exception, so it is stored before finish.
    promise->setException(failure);
    promise->finish();
}

void MemoryBackend::post(std::function<void()> work)
{
    // Queued even when called on the owning thread, so a caller has its future before any result
    // arrives. Qt drops the work if this object is destroyed first, which is why the lambdas can
    // capture this.
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

void MemoryBackend::dispatch(Op op, std::function<void()> perform)
{
    // Counted on acceptance, so a stalled call already shows in calls(op) while it waits.
    ++m_calls[op];
    if (m_faults.isStalled(op)) {
        m_faults.hold(op, std::move(perform));
        return;
    }
    post(std::move(perform));
}

template <class T, class Perform>
QFuture<T> MemoryBackend::guarded(Op op, std::optional<QString> path, Perform perform)
{
    auto promise = startPromise<T>();
    // Taken now: the failure belongs to this call, even while op stalls.
    const auto injected = m_faults.takeFailure(op);
    dispatch(op, [this, promise, injected, path = std::move(path), perform = std::move(perform)] {
        // The order decides which failure wins: the injected one, then the path's, then whatever
        // perform finds. A call that fails before perform leaves the read and write counters
        // alone.
        if (injected)
            return failPromise(promise, *injected);
        if (path) {
            // Judged when the call runs, not when it was made, so signing out while it was stalled
            // can still get it refused.
            if (auto refused = refusal(*path, false))
                return failPromise(promise, *refused);
        }
        perform(promise);
    });
    return promise->future();
}

std::optional<Failure> MemoryBackend::refusal(const QString &path, bool collection) const
{
    if (collection ? !docpath::isValidCollection(path) : !docpath::isValidDocument(path))
        return invalidPath(path);
    if (!m_current) {
        // The added slash keeps the match to whole segments: with "users" protected, "users/u1" is
        // refused but "users2/u1" is not.
        for (const QString &prefix : m_protected)
            if (path == prefix || path.startsWith(prefix + u'/'))
                return permissionDenied();
    }
    return std::nullopt;
}

std::optional<Failure> MemoryBackend::addressFault(const QString &email)
{
    // Without an '@', at is -1: local becomes the whole string, domain stays empty and the address
    // is refused. "@b.org" fails because at is 0, "a@b..c" because of the double dot. A domain
    // without a dot, as in "a@host", passes.
    const qsizetype at = email.indexOf(u'@');
    const QString local = email.left(at);
    const QString domain = at < 0 ? QString() : email.mid(at + 1);
    bool ok = at > 0 && !domain.isEmpty() && !domain.startsWith(u'.') && !domain.endsWith(u'.')
        && !domain.contains(QStringLiteral(".."));
    for (QChar c : local + domain)
        ok = ok && isAddressChar(c);
    if (!ok)
        return Failure::backend(errc::InvalidEmail, QStringLiteral("INVALID_EMAIL"));
    return std::nullopt;
}

// --- Accounts ---------------------------------------------------------------

QFuture<void> MemoryBackend::initialize()
{
    return guarded<void>(Op::Initialize, std::nullopt, [](const auto &promise) { promise->finish(); });
}

QFuture<void> MemoryBackend::signInWithEmailAndPassword(const QString &email, const QString &password)
{
    return guarded<void>(Op::SignIn, std::nullopt, [this, email, password](const auto &promise) {
        if (auto fault = addressFault(email))
            return failPromise(promise, *fault);
        if (password.isEmpty())
            return failPromise(promise, Failure::backend(errc::MissingPassword, QStringLiteral("MISSING_PASSWORD")));
        const auto it = m_accounts.constFind(email.toLower());
        // An unknown address and a wrong password give the same failure, so a caller cannot tell
        // them apart.
        if (it == m_accounts.constEnd() || it->password != password)
            return failPromise(promise, Failure::backend(errc::InvalidLoginCredentials,
                                                         QStringLiteral("INVALID_LOGIN_CREDENTIALS")));
        setCurrent(Account{it->uid, it->email});
        promise->finish();
    });
}

QFuture<OptionalAccount> MemoryBackend::createUserWithEmailAndPassword(const QString &email, const QString &password)
{
    return guarded<OptionalAccount>(Op::CreateUser, std::nullopt, [this, email, password](const auto &promise) {
        if (auto fault = addressFault(email))
            return failPromise(promise, *fault);
        if (password.isEmpty())
            return failPromise(promise, Failure::backend(errc::MissingPassword, QStringLiteral("MISSING_PASSWORD")));
        // Comes before the length check, so a taken address with the password "12345" reports
        // EMAIL_EXISTS, not WEAK_PASSWORD.
        if (m_accounts.contains(email.toLower()))
            return failPromise(promise, Failure::backend(errc::EmailExists, QStringLiteral("EMAIL_EXISTS")));
        if (password.size() < 6)
            return failPromise(promise,
                               Failure::backend(errc::WeakPassword,
                                                QStringLiteral("WEAK_PASSWORD : Password should be at least 6 characters")));
        const QString uid = addAccount(email, password);
        const Account account{uid, email};
        // Registration also signs in. currentAccount() has the new account before the future
        // finishes, while the sign-in stream's event is only queued or held here.
        setCurrent(account);
        promise->addResult(OptionalAccount(account));
        promise->finish();
    });
}

QFuture<void> MemoryBackend::signOut()
{
    return guarded<void>(Op::SignOut, std::nullopt, [this](const auto &promise) {
        setCurrent(std::nullopt);
        promise->finish();
    });
}

void MemoryBackend::setCurrent(const OptionalAccount &account)
{
    // The address is compared as well, so a different address on an otherwise equal account is
    // still announced. Setting the same state again, such as a second sign-out, sends nothing.
    const bool changed = account != m_current || (account && account->email != m_current->email);
    m_current = account;
    if (!changed)
        return;
    for (const Sink<OptionalAccount> &sink : std::as_const(m_authSinks))
        deliver([sink, account] { sink.value(account); });
    if (!account && !m_protected.isEmpty()) {
        // Watches of documents that need a signed-in reader end.
        const auto ids = m_watchers.keys();
        // The ids are copied first because the loop removes entries from the map.
        for (quint64 id : ids) {
            const auto it = m_watchers.constFind(id);
            if (it == m_watchers.constEnd())
                continue;
            // m_current is already empty here, so refusal judges the path as for a signed-out
            // reader.
            if (refusal(it->path, it->collection)) {
                // Copied out, since remove destroys the stored Watcher and its fail function with
                // it.
                const Watcher w = it.value();
                m_watchers.remove(id);
                w.fail(permissionDenied());
            }
        }
    }
}

Stream<OptionalAccount> MemoryBackend::authStateChanges()
{
    QPointer<MemoryBackend> self(this);
    return Stream<OptionalAccount>([self](const Sink<OptionalAccount> &sink) {
        if (!self)
            return Subscription();
        const quint64 id = self->m_nextWatchId++;
        self->m_authSinks.insert(id, sink);
        // A new subscriber first gets the state as it is at subscription, also when nobody is
        // signed in.
        self->deliver([sink, account = self->m_current] { sink.value(account); });
        return Subscription([self, id] {
            if (self)
                self->m_authSinks.remove(id);
        });
    });
}

QString MemoryBackend::addAccount(const QString &email, const QString &password)
{
    const QString uid = QStringLiteral("uid%1").arg(m_nextUid++);
    // The key is lower case while the record keeps the given spelling. Adding an address again
    // replaces its record, with a new uid; only registration checks for that.
    m_accounts.insert(email.toLower(), AccountRecord{uid, email, password});
    return uid;
}

bool MemoryBackend::hasAccount(const QString &email) const
{
    return m_accounts.contains(email.toLower());
}

// --- Documents --------------------------------------------------------------

DocumentSnapshot MemoryBackend::snapshotOf(const QString &path) const
{
    DocumentSnapshot s;
    s.path = path;
    s.id = docpath::lastSegment(path);
    const auto it = m_docs.constFind(path);
    // A missing document still gives a snapshot with path and id, with exists false and no data.
    s.exists = it != m_docs.constEnd();
    if (s.exists)
        s.data = it.value();
    return s;
}

QuerySnapshot MemoryBackend::querySnapshotOf(const QString &collection, const std::optional<OrderBy> &orderBy) const
{
    QList<DocumentSnapshot> docs;
    // Documents lie in one flat map by full path, so a collection is found by comparing each one's
    // parent. They are gathered in path order before applyQueryOrder.
    for (auto it = m_docs.constBegin(); it != m_docs.constEnd(); ++it)
        if (docpath::parentOf(it.key()) == collection)
            docs << snapshotOf(it.key());
    return QuerySnapshot{applyQueryOrder(docs, orderBy)};
}

void MemoryBackend::writeDocument(const QString &path, const std::optional<ValueMap> &data)
{
    if (data)
        m_docs.insert(path, *data);
    else
        m_docs.remove(path);
    // Removal raises the version too, and it is never set back. A document created and removed
    // again between a transaction's read and commit goes from 0 to 2, so the conflict is noticed
    // although it is missing both times.
    ++m_versions[path];
    documentChanged(path);
}

void MemoryBackend::documentChanged(const QString &path)
{
    const QString parent = docpath::parentOf(path);
    const auto watchers = m_watchers;  // a refresh never edits the list, but stay safe
    for (const Watcher &w : watchers) {
        // Not forced, so a write that leaves the snapshot equal sends no event.
        if (w.collection ? w.path == parent : w.path == path)
            w.refresh(false);
    }
}

void MemoryBackend::deliver(std::function<void()> event)
{
    // Decided when the event arises: those posted earlier still arrive after holding begins, and
    // ending the hold does not send the held ones, which wait for flush().
    if (m_faults.holdsEvents())
        m_faults.holdEvent(std::move(event));
    else
        post(std::move(event));
}

QFuture<DocumentSnapshot> MemoryBackend::getDocument(const QString &path)
{
    return guarded<DocumentSnapshot>(Op::GetDocument, path, [this, path](const auto &promise) {
        ++m_reads;
        // Reading a missing document succeeds, with exists false in the result.
        promise->addResult(snapshotOf(path));
        promise->finish();
    });
}

QFuture<void> MemoryBackend::setDocument(const QString &path, const ValueMap &data)
{
    return guarded<void>(Op::SetDocument, path, [this, path, data](const auto &promise) {
        ++m_writes;
        m_lastWrite = data;
        m_lastWritePath = path;
        writeDocument(path, data);
        promise->finish();
    });
}

QFuture<void> MemoryBackend::updateDocument(const QString &path, const ValueMap &fields)
{
    return guarded<void>(Op::UpdateDocument, path, [this, path, fields](const auto &promise) {
        const auto it = m_docs.constFind(path);
        if (it == m_docs.constEnd())
            return failPromise(promise, Failure::backend(errc::NotFound, QStringLiteral("No document to update: ") + path));
        // Merged by top-level key: {a: 1, b: 2} updated with {b: 3} becomes {a: 1, b: 3}. The
        // whole merged map is written, but lastWrite keeps only the passed fields.
        ValueMap data = it.value();
        for (const auto &[key, value] : fields)
            data.insert(key, value);
        ++m_writes;
        m_lastWrite = fields;
        m_lastWritePath = path;
        writeDocument(path, data);
        promise->finish();
    });
}

QFuture<void> MemoryBackend::runTransaction(const QString &path, TransactionUpdate update, QDeadlineTimer retryUntil,
                                            TransactionMode mode)
{
    // Each attempt checks the path itself (the reader may sign out between attempts).
    return guarded<void>(Op::Transaction, std::nullopt, [this, path, update, retryUntil, mode](const auto &promise) {
        attemptTransaction(path, update, promise, 1, retryUntil, mode);
    });
}

void MemoryBackend::attemptTransaction(const QString &path, const TransactionUpdate &update,
                                       const std::shared_ptr<QPromise<void>> &promise, int attempt,
                                       QDeadlineTimer retryUntil, TransactionMode mode)
{
    if (auto refused = refusal(path, false))
        return failPromise(promise, *refused);
    ++m_transactionAttempts;
    ++m_reads;
    const DocumentSnapshot read = snapshotOf(path);
    // Taken in the same turn as the read, so version and snapshot belong together. A path never
    // written has version 0.
    const quint64 version = m_versions.value(path);
    std::optional<ValueMap> fields;
    // The callback is the caller's code. What it throws becomes the future's failure instead of
    // escaping into the event loop.
    try {
        fields = update(read);
    } catch (...) {
        return failPromise(promise, failureFrom(std::current_exception()));
    }
    // No fields means nothing to write: the transaction succeeds without a commit, and a pending
    // interference stays for a later one.
    if (!fields) {
        promise->finish();
        return;
    }
    // The commit comes on a later turn, so other work can land in between.
    post([this, path, update, promise, attempt, version, fields, retryUntil, mode] {
        // Must run before the version check to count as a conflict. If it raises the version from
        // 3 to 4, this attempt is void and the next reads version 4; take has removed the write by
        // then, so it does not strike again.
        if (auto write = m_interference.take(path))
            write();
        if (m_versions.value(path) != version) {
            // Without a deadline the fifth conflicting attempt gives up. With one, the number of
            // attempts does not matter, and an expired deadline counts only at a conflict: an
            // undisturbed commit still goes through.
            const bool givesUp = retryUntil.isForever() ? attempt >= kMaxTransactionAttempts : retryUntil.hasExpired();
            if (givesUp)
                return failPromise(promise, Failure::backend(errc::Aborted, QStringLiteral("Transaction failed: too much contention")));
            return attemptTransaction(path, update, promise, attempt + 1, retryUntil, mode);
        }
        // Unchanged since the read: missing now if it was missing then.
        const auto it = m_docs.constFind(path);
        // Found out only at commit, so update has already been called with a snapshot whose exists
        // is false.
        if (it == m_docs.constEnd() && mode != TransactionMode::CreateIfMissing)
            return failPromise(promise, Failure::backend(errc::NotFound, QStringLiteral("No document to update: ") + path));
        ValueMap data = it == m_docs.constEnd() ? ValueMap() : it.value();
        for (const auto &[key, value] : *fields)
            data.insert(key, value);
        ++m_writes;
        m_lastWrite = *fields;
        m_lastWritePath = path;
        writeDocument(path, data);
        promise->finish();
    });
}

template <class Snap>
Subscription MemoryBackend::startWatch(Op op, const QString &path, bool collection, std::optional<OrderBy> orderBy,
                                       const Sink<Snap> &sink)
{
    // Watches bypass dispatch, so stall does not delay them; holding events does. The failure is
    // taken and the path judged at once, and only the report is queued.
    ++m_calls[op];
    std::optional<Failure> refused = m_faults.takeFailure(op);
    if (!refused)
        refused = refusal(path, collection);
    if (refused) {
        deliver([sink, f = *refused] { sink.error(f); });
        return Subscription([] {});
    }
    const quint64 id = m_nextWatchId++;
    // Shared because documentChanged works on copies of the watchers, and each copy must know what
    // was last sent.
    auto last = std::make_shared<std::optional<Snap>>();
    Watcher w;
    w.path = path;
    w.collection = collection;
    w.refresh = [this, sink, last, path, orderBy](bool force) {
        Snap now;
        if constexpr (std::is_same_v<Snap, QuerySnapshot>)
            now = querySnapshotOf(path, orderBy);
        else
            now = snapshotOf(path);
        // Compared with the last snapshot handed to deliver, not the last one received. While
        // events are held, a change from A to B and back to A therefore keeps both events.
        if (!force && *last && **last == now)
            return;
        *last = now;
        deliver([sink, now] { sink.value(now); });
    };
    w.fail = [this, sink](const Failure &f) { deliver([sink, f] { sink.error(f); }); };
    m_watchers.insert(id, w);
    w.refresh(true);
    // The subscription may outlive the backend, so it must not rely on a plain pointer.
    QPointer<MemoryBackend> self(this);
    return Subscription([self, id] {
        if (self)
            self->m_watchers.remove(id);
    });
}

Stream<DocumentSnapshot> MemoryBackend::watchDocument(const QString &path)
{
    QPointer<MemoryBackend> self(this);
    return Stream<DocumentSnapshot>([self, path](const Sink<DocumentSnapshot> &sink) {
        // The work sits in the lambda, so the call is counted and its failure taken at
        // subscription, not when watchDocument is called.
        return self ? self->startWatch(Op::WatchDocument, path, false, std::nullopt, sink) : Subscription();
    });
}

Stream<QuerySnapshot> MemoryBackend::watchCollection(const QString &path, std::optional<OrderBy> orderBy)
{
    QPointer<MemoryBackend> self(this);
    return Stream<QuerySnapshot>([self, path, orderBy](const Sink<QuerySnapshot> &sink) {
        return self ? self->startWatch(Op::WatchCollection, path, true, orderBy, sink) : Subscription();
    });
}

// --- Test controls ----------------------------------------------------------

void MemoryBackend::failWatches(const QString &path, const Failure &failure)
{
    const auto ids = m_watchers.keys();
    for (quint64 id : ids) {
        const auto it = m_watchers.constFind(id);
        if (it == m_watchers.constEnd() || it->path != path)
            continue;
        const Watcher w = it.value();
        // Removed before failing, so no later write can add an event after the failure.
        m_watchers.remove(id);
        w.fail(failure);
    }
}

void MemoryBackend::requireSignIn(const QString &collection)
{
    // Affects checks from now on. Watches already running are left alone until a change to signed
    // out.
    m_protected.insert(collection);
}

void MemoryBackend::release(Op op)
{
    const auto held = m_faults.release(op);
    // Posted directly, not dispatched again, so the calls are not counted twice.
    for (const auto &perform : held)
        post(perform);
}

void MemoryBackend::flush()
{
    const auto events = m_faults.takeHeldEvents();
    // Posted past deliver, so these go out even while holding stays on; later events are still
    // held.
    for (const auto &event : events)
        post(event);
}

void MemoryBackend::interfereWithNextTransaction(const QString &path, std::function<void()> write)
{
    // One write per path: a second replaces the first if no commit has used it yet.
    m_interference.insert(path, std::move(write));
}

void MemoryBackend::resetCounters()
{
    // Leaves lastWrite, its path, the faults and the document versions as they are.
    m_calls.clear();
    m_writes = 0;
    m_reads = 0;
    m_transactionAttempts = 0;
}

void MemoryBackend::putDocument(const QString &path, const ValueMap &data)
{
    Q_ASSERT(docpath::isValidDocument(path));
    // Needs no sign-in and touches neither the counters nor lastWrite. The document is changed on
    // return, while events to its watches are still queued or held.
    writeDocument(path, data);
}

void MemoryBackend::removeDocument(const QString &path)
{
    // Removing a missing document still raises its version, so a running transaction on it meets a
    // conflict, but watches see no difference and stay silent.
    writeDocument(path, std::nullopt);
}

std::optional<ValueMap> MemoryBackend::document(const QString &path) const
{
    // Looks straight into the store, so it does not count as a read.
    const auto it = m_docs.constFind(path);
    if (it == m_docs.constEnd())
        return std::nullopt;
    return it.value();
}

}  // namespace velnora::testing
