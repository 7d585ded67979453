/*
 * Joins the account side and the document side of the hosted backend. Account calls go to m_auth;
 * document calls and watches go through client(), which makes the store client on first use and
 * lets it fetch ID tokens from m_auth. A change of account arrives as a signal, whereupon the
 * cache moves to the new uid before the client learns that its credentials changed. The public
 * constructors all end in the private one, which builds the cache and makes that connection.
 */
#include "backend/firebase/firebase_backend.h"

#include "backend/firebase/document_cache.h"
#include "backend/firebase/firebase_auth.h"
#include "backend/firebase/refresh_token_store.h"
#include "backend/firebase/firestore_client.h"

#include <QStandardPaths>

namespace velnora::firebase {

FirebaseBackend::FirebaseBackend(const FirebaseOptions &options, QObject *parent)
    : FirebaseBackend(FirebaseEndpoints::from(options), parent)
{
}

FirebaseBackend::FirebaseBackend(const FirebaseEndpoints &endpoints, QObject *parent)
    : FirebaseBackend(endpoints, std::make_unique<FirebaseAuth>(endpoints), defaultCacheDirectory(), parent)
{
}

FirebaseBackend::FirebaseBackend(const FirebaseEndpoints &endpoints, std::unique_ptr<RefreshTokenStore> tokenStore,
                                 const QString &cacheDirectory, QObject *parent)
    : FirebaseBackend(endpoints, std::make_unique<FirebaseAuth>(endpoints, std::move(tokenStore)), cacheDirectory,
                      parent)
{
}

FirebaseBackend::FirebaseBackend(const FirebaseEndpoints &endpoints, std::unique_ptr<FirebaseAuth> auth,
                                 const QString &cacheDirectory, QObject *parent)
    : Backend(parent), m_endpoints(endpoints), m_auth(std::move(auth)),
      m_cache(std::make_unique<DocumentCache>(cacheDirectory, endpoints.projectId))
{
    // Connected before initialize() can run, so an account change during the restore is not
    // missed.
    connect(m_auth.get(), &FirebaseAuth::accountChanged, this, &FirebaseBackend::accountChanged);
}

QString FirebaseBackend::describe() const
{
    // The project id is public; the API key is never part of this line.
    QString line = QStringLiteral("hosted project %1").arg(m_endpoints.projectId);
    // With both services emulated the line reads, for example, "hosted project demo (emulators:
    // accounts at localhost:9099, documents at localhost:8080)"; with neither, it ends after the
    // project id.
    QStringList emulators;
    if (m_endpoints.authEmulated)
        emulators << QStringLiteral("accounts at %1").arg(m_endpoints.identityToolkit.authority());
    if (!m_endpoints.firestoreUsesTls)
        emulators << QStringLiteral("documents at %1").arg(m_endpoints.firestoreTarget);
    if (!emulators.isEmpty())
        line += QStringLiteral(" (emulators: %1)").arg(emulators.join(QStringLiteral(", ")));
    return line;
}

FirebaseBackend::~FirebaseBackend()
{
    // Reset in the body, while m_uid still exists; left to member destruction, m_uid would go
    // first, being declared last.
    m_client.reset();
    m_cache.reset();
    m_auth.reset();
}

// Static, since a delegating constructor calls it before the object is built.
QString FirebaseBackend::defaultCacheDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/document-cache");
}

FirestoreClient &FirebaseBackend::client()
{
    // No lock guards this creation, so the methods that come here have to be called from one
    // thread.
    if (!m_client) {
        // The callback captures the bare pointer, which stays valid because m_auth is not replaced
        // and outlives the client.
        FirebaseAuth *auth = m_auth.get();
        m_client = std::make_unique<FirestoreClient>(
            m_endpoints, [auth](bool forceRefresh) { return auth->idToken(forceRefresh); }, m_cache.get());
        connect(m_client.get(), &FirestoreClient::reachableChanged, this, &Backend::reachableChanged);
    }
    return *m_client;
}

bool FirebaseBackend::isReachable() const
{
    // Until a client exists no call can have failed, so the store counts as reachable.
    return !m_client || m_client->isReachable();
}

// Runs on the signal and again when the restore ends, so it may see the same account twice;
// comparing uids makes the second run do nothing. Going from account A to B clears A's documents,
// then opens B's cache; going from signed out to A clears nothing, since m_uid was empty.
void FirebaseBackend::accountChanged()
{
    const OptionalAccount account = m_auth->currentAccount();
    const QString uid = account ? account->uid : QString();
    if (uid == m_uid)
        return;
    // Whoever was signed in has left: their kept documents go with them.
    if (!m_uid.isEmpty())
        m_cache->clearAccount();
    // The cache is switched before credentialsChanged(), so whatever the client does in response
    // already finds the new account's cache.
    m_uid = uid;
    m_cache->setAccount(uid);
    if (m_client)
        m_client->credentialsChanged();
}

QFuture<void> FirebaseBackend::initialize()
{
    // Called for its side effect: with the client made first, an account found by the restore
    // reaches it through credentialsChanged().
    client();
    // Passing this as context runs both continuations on this object's thread. The failure handler
    // takes no argument and so catches every exception, which lets the returned future finish
    // normally.
    return m_auth->restoreSession()
        .then(this, [this] { accountChanged(); })
        .onFailed(this, [this] {
            // A session that cannot be restored just means signed out.
            accountChanged();
        });
}

// Nothing is done to the cache here or in the two methods below; the accountChanged signal covers
// all three.
QFuture<void> FirebaseBackend::signInWithEmailAndPassword(const QString &email, const QString &password)
{
    return m_auth->signIn(email, password);
}

QFuture<OptionalAccount> FirebaseBackend::createUserWithEmailAndPassword(const QString &email,
                                                                        const QString &password)
{
    return m_auth->createUser(email, password);
}

QFuture<void> FirebaseBackend::signOut()
{
    return m_auth->signOut();
}

OptionalAccount FirebaseBackend::currentAccount() const
{
    return m_auth->currentAccount();
}

Stream<OptionalAccount> FirebaseBackend::authStateChanges()
{
    return m_auth->authStateChanges();
}

QFuture<DocumentSnapshot> FirebaseBackend::getDocument(const QString &path)
{
    // Going through client() lets a call made before initialize() find a client too.
    return client().getDocument(path);
}

QFuture<void> FirebaseBackend::setDocument(const QString &path, const ValueMap &data)
{
    return client().setDocument(path, data);
}

QFuture<void> FirebaseBackend::updateDocument(const QString &path, const ValueMap &fields)
{
    return client().updateDocument(path, fields);
}

QFuture<void> FirebaseBackend::runTransaction(const QString &path, TransactionUpdate update,
                                              QDeadlineTimer retryUntil, TransactionMode mode)
{
    return client().runTransaction(path, std::move(update), retryUntil, mode);
}

Stream<DocumentSnapshot> FirebaseBackend::watchDocument(const QString &path)
{
    return client().watchDocument(path);
}

Stream<QuerySnapshot> FirebaseBackend::watchCollection(const QString &path, std::optional<OrderBy> orderBy)
{
    return client().watchCollection(path, orderBy);
}

}  // namespace velnora::firebase
