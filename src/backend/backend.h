#pragma once

#include "core/failure.h"
#include "core/stream.h"
#include "core/value.h"

#include <QDeadlineTimer>
#include <QFuture>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace velnora {

// The signed-in account; only its user id matters to the app.
struct Account {
    QString uid;
    QString email;
    friend bool operator==(const Account &a, const Account &b) { return a.uid == b.uid; }
};
using OptionalAccount = std::optional<Account>;

// The failure of an operation asked through a handle (a QPointer) whose
// backend has been destroyed.
inline Failure backendGone()
{
    return Failure::backend(errc::Unavailable, QStringLiteral("the backend is no longer available"));
}

// The failure of an operation on the profile of a user id that cannot name a
// document (see docpath::userProfile).
inline Failure invalidUserId()
{
    return Failure::backend(errc::InvalidArgument, QStringLiteral("invalid user id"));
}

// One document as read: its id (the last path segment), whether it exists,
// and its data.
struct DocumentSnapshot {
    QString path;
    QString id;
    bool exists = false;
    ValueMap data;
    friend bool operator==(const DocumentSnapshot &a, const DocumentSnapshot &b)
    {
        return a.path == b.path && a.exists == b.exists && a.data == b.data;
    }
};

// The documents of a query, in the service's order.
struct QuerySnapshot {
    QList<DocumentSnapshot> docs;
    friend bool operator==(const QuerySnapshot &a, const QuerySnapshot &b) { return a.docs == b.docs; }
};

// Ascending order on one top-level field. Following the hosted document
// store: documents without the field are left out, values of different kinds
// order by kind, ties are broken by document id.
struct OrderBy {
    QString field;
};

// Computes the fields to write from the document as it is now; returning
// nothing writes nothing. Throwing a Failure aborts and fails the whole
// operation. It may run more than once when another writer interferes.
using TransactionUpdate = std::function<std::optional<ValueMap>(const DocumentSnapshot &)>;

// What a transaction does with the fields its update returns for a document
// that did not exist when it was read.
enum class TransactionMode {
    // They are written as by updateDocument, which fails with NOT_FOUND.
    UpdateOnly,
    // They become the whole new document, written only if the document still
    // does not exist at the commit: another writer creating it in between is
    // a conflict like any other, and update runs again on what it wrote.
    CreateIfMissing,
};

// The operations the app needs from its backend: accounts and documents.
// Every operation is asynchronous; completions and stream events arrive on
// the thread that owns the backend object (the UI thread). Paths are
// slash-separated: "users/u1", "courses/c1/lessons/l1" for documents,
// "courses", "courses/c1/lessons" for collections.
class Backend : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Backend() override = default;

    // Must complete before any other operation is used.
    virtual QFuture<void> initialize() = 0;

    // One line for the log saying which backend this is and where its data
    // lives. Never holds a secret.
    virtual QString describe() const { return QString::fromLatin1(metaObject()->className()); }

    // Accounts.
    virtual QFuture<void> signInWithEmailAndPassword(const QString &email, const QString &password) = 0;
    // The new account becomes the signed-in one.
    virtual QFuture<OptionalAccount> createUserWithEmailAndPassword(const QString &email,
                                                                    const QString &password) = 0;
    virtual QFuture<void> signOut() = 0;
    virtual OptionalAccount currentAccount() const = 0;
    // The current account (or none) soon after listening starts, then again at
    // every sign-in and sign-out.
    virtual Stream<OptionalAccount> authStateChanges() = 0;

    // Documents.
    virtual QFuture<DocumentSnapshot> getDocument(const QString &path) = 0;
    // Replaces the whole document, creating it if missing.
    virtual QFuture<void> setDocument(const QString &path, const ValueMap &data) = 0;
    // Replaces each named top-level field; fails with NOT_FOUND when the
    // document does not exist.
    virtual QFuture<void> updateDocument(const QString &path, const ValueMap &fields) = 0;
    // An atomic read-modify-write of one document: the fields that update
    // returns are written as by updateDocument, only if the document has not
    // changed since it was read; otherwise it is read again and update runs
    // again, after a short wait that grows with each conflict, until it
    // commits. A conflict met once retryUntil has passed ends it unwritten
    // with ABORTED, as does any other failure with its own code. mode says
    // whether a missing document may be created (see TransactionMode).
    virtual QFuture<void> runTransaction(const QString &path, TransactionUpdate update,
                                         QDeadlineTimer retryUntil = QDeadlineTimer(QDeadlineTimer::Forever),
                                         TransactionMode mode = TransactionMode::UpdateOnly) = 0;

    // The current snapshot first, then one after each change.
    virtual Stream<DocumentSnapshot> watchDocument(const QString &path) = 0;
    // The whole list first, then the whole list again after each change.
    // Without an order, documents come sorted by id.
    virtual Stream<QuerySnapshot> watchCollection(const QString &path,
                                                  std::optional<OrderBy> orderBy = std::nullopt) = 0;

    // False while the backend's service cannot be reached (what the watches
    // show then is what was last seen). A backend on this machine always is.
    virtual bool isReachable() const { return true; }

signals:
    void reachableChanged();
};

}  // namespace velnora
