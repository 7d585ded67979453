#include "backend/firebase/firebase_auth.h"

#include "backend/firebase/identity_toolkit_client.h"
#include "backend/firebase/keychain_refresh_token_store.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

namespace velnora::firebase {

Q_LOGGING_CATEGORY(lcFirebaseAuth, "velnora.firebase.auth")

namespace {

// An ID token with less than this left is refreshed before it is handed out.
constexpr std::chrono::minutes kRefreshMargin{5};

template <class T>
std::shared_ptr<QPromise<T>> startedPromise()
{
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    return promise;
}

template <class T>
void fail(QPromise<T> &promise, const Failure &failure)
{
    promise.setException(failure);
    promise.finish();
}

}  // namespace

FirebaseAuth::FirebaseAuth(FirebaseEndpoints endpoints, QObject *parent)
    : FirebaseAuth(endpoints, std::make_unique<KeychainRefreshTokenStore>(keychainKey(endpoints)), parent)
{
    m_signOutMarker = defaultSignOutMarkerFile(m_endpoints);
}

FirebaseAuth::FirebaseAuth(FirebaseEndpoints endpoints, std::unique_ptr<RefreshTokenStore> store, QObject *parent)
    : QObject(parent),
      m_endpoints(std::move(endpoints)),
      m_client(new IdentityToolkitClient(m_endpoints, this)),
      m_store(std::move(store))
{
}

// The client goes after the members (it is a child): calls still running
// end without reaching this object; waiting callers see their futures
// cancelled.
FirebaseAuth::~FirebaseAuth() = default;

QString FirebaseAuth::keychainKey(const FirebaseEndpoints &endpoints)
{
    QString key = QStringLiteral("firebase-refresh-token/") + endpoints.projectId;
    if (endpoints.authEmulated)
        key += QStringLiteral("/emulator");
    return key;
}

QString FirebaseAuth::defaultSignOutMarkerFile(const FirebaseEndpoints &endpoints)
{
    const QByteArray name =
        QCryptographicHash::hash(keychainKey(endpoints).toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/signed-out-")
           + QString::fromLatin1(name);
}

bool FirebaseAuth::signOutPending() const
{
    return !m_signOutMarker.isEmpty() && QFileInfo::exists(m_signOutMarker);
}

void FirebaseAuth::setSignOutPending(bool pending)
{
    if (m_signOutMarker.isEmpty() || pending == signOutPending())
        return;
    if (!pending) {
        if (!QFile::remove(m_signOutMarker))
            qCWarning(lcFirebaseAuth).noquote()
                << QStringLiteral("Hata: %1 silinemedi").arg(QDir::toNativeSeparators(m_signOutMarker));
        return;
    }
    QDir().mkpath(QFileInfo(m_signOutMarker).path());
    QFile marker(m_signOutMarker);
    if (!marker.open(QIODevice::WriteOnly) || marker.write("signed out\n") < 0 || !marker.flush())
        qCWarning(lcFirebaseAuth).noquote()
            << QStringLiteral("Hata: %1 yazılamadı: %2").arg(QDir::toNativeSeparators(m_signOutMarker),
                                                             marker.errorString());
}

void FirebaseAuth::forgetKeptToken(std::function<void()> done)
{
    const quint64 generation = m_generation;
    QPointer<FirebaseAuth> self(this);
    m_store->remove([self, generation, done = std::move(done)](bool removed) {
        // A sign-in since then keeps a token of its own; its write settles
        // the marker.
        if (self && removed && generation == self->m_generation)
            self->setSignOutPending(false);
        else if (self && !removed)
            qCWarning(lcFirebaseAuth).noquote()
                << QStringLiteral("Hata: oturum anahtarı anahtarlıktan silinemedi; bir sonraki açılışta "
                                  "yeniden denenecek");
        if (done)
            done();
    });
}

void FirebaseAuth::setRequestTimeout(std::chrono::milliseconds timeout)
{
    m_client->setTimeout(timeout);
}

OptionalAccount FirebaseAuth::currentAccount() const
{
    if (!m_session)
        return std::nullopt;
    return m_session->account;
}

QFuture<void> FirebaseAuth::restoreSession()
{
    auto promise = startedPromise<void>();
    if (signOutPending()) {
        // The last sign-out could not make the store forget the token: that
        // session stays closed, and the store is asked again.
        forgetKeptToken();
        promise->finish();
        return promise->future();
    }
    const quint64 generation = m_generation;
    m_store->read([this, promise, generation](const QString &token) {
        if (token.isEmpty() || generation != m_generation || m_session) {
            promise->finish();
            return;
        }
        m_client->refresh(token, [this, promise, generation](const GrantResult &result) {
            if (generation != m_generation) {
                promise->finish();
            } else if (!result.failure) {
                beginSession(result.grant);
                promise->finish();
            } else if (refusesRefreshToken(*result.failure)) {
                m_store->remove([promise](bool) { promise->finish(); });
            } else {
                promise->finish();  // unreachable for now: the token stays kept
            }
        });
    });
    return promise->future();
}

QFuture<void> FirebaseAuth::signIn(const QString &email, const QString &password)
{
    auto promise = startedPromise<void>();
    m_client->signInWithPassword(email, password, [this, promise](const GrantResult &result) {
        if (result.failure) {
            fail(*promise, *result.failure);
            return;
        }
        beginSession(result.grant);
        promise->finish();
    });
    return promise->future();
}

QFuture<OptionalAccount> FirebaseAuth::createUser(const QString &email, const QString &password)
{
    auto promise = startedPromise<OptionalAccount>();
    m_client->signUp(email, password, [this, promise](const GrantResult &result) {
        if (result.failure) {
            fail(*promise, *result.failure);
            return;
        }
        beginSession(result.grant);
        promise->addResult(currentAccount());
        promise->finish();
    });
    return promise->future();
}

QFuture<void> FirebaseAuth::signOut()
{
    auto promise = startedPromise<void>();
    endSession();
    // Written before the store is asked, so that not even a crash while a
    // keychain prompt is open brings this session back.
    setSignOutPending(true);
    forgetKeptToken([promise] { promise->finish(); });
    return promise->future();
}

Stream<OptionalAccount> FirebaseAuth::authStateChanges()
{
    QPointer<FirebaseAuth> self(this);
    return Stream<OptionalAccount>([self](const Sink<OptionalAccount> &sink) {
        if (!self)
            return Subscription();
        const quint64 id = self->m_nextListenerId++;
        self->m_listeners.push_back(Listener{id, sink, false});
        // The first report comes on a later turn, with the state as it is then.
        QTimer::singleShot(0, self, [self, id] {
            for (Listener &listener : self->m_listeners) {
                if (listener.id == id && !listener.primed) {
                    listener.primed = true;
                    const Sink<OptionalAccount> target = listener.sink;
                    target.value(self->currentAccount());
                    return;
                }
            }
        });
        return Subscription([self, id] {
            if (!self)
                return;
            std::erase_if(self->m_listeners, [id](const Listener &l) { return l.id == id; });
        });
    });
}

QFuture<QString> FirebaseAuth::idToken(bool forceRefresh)
{
    if (!m_session)
        return QtFuture::makeReadyFuture(QString());
    if (!forceRefresh && m_session->idTokenExpiry.remainingTimeAsDuration() > kRefreshMargin)
        return QtFuture::makeReadyFuture(m_session->idToken);
    auto promise = startedPromise<QString>();
    m_waiters.push_back(promise);
    if (!m_refreshing)
        startRefresh();
    return promise->future();
}

void FirebaseAuth::startRefresh()
{
    m_refreshing = true;
    const quint64 generation = m_generation;
    m_client->refresh(m_session->refreshToken, [this, generation](const GrantResult &result) {
        finishRefresh(generation, result);
    });
}

void FirebaseAuth::finishRefresh(quint64 generation, const GrantResult &result)
{
    // A sign-in or sign-out since then has answered the waiting calls.
    if (generation != m_generation || !m_session)
        return;
    m_refreshing = false;
    if (result.failure) {
        if (refusesRefreshToken(*result.failure)) {
            std::vector<TokenPromise> waiters = std::exchange(m_waiters, {});
            endSession();
            m_store->remove();
            for (const TokenPromise &waiter : waiters)
                fail(*waiter, *result.failure);
        } else {
            settleWaiters(QString(), &*result.failure);
        }
        return;
    }
    if (result.grant.uid != m_session->account.uid) {
        const Failure mismatch = Failure::backend(
            IdentityToolkitClient::kNetworkError,
            QStringLiteral("NETWORK_ERROR : the secure-token service answered for another account."));
        settleWaiters(QString(), &mismatch);
        return;
    }
    m_session->idToken = result.grant.idToken;
    m_session->idTokenExpiry.setRemainingTime(std::chrono::seconds(result.grant.expiresInSeconds));
    if (!result.grant.email.isEmpty())
        m_session->account.email = result.grant.email;
    if (result.grant.refreshToken != m_session->refreshToken) {
        m_session->refreshToken = result.grant.refreshToken;
        m_store->write(m_session->refreshToken);
    }
    settleWaiters(m_session->idToken);
}

void FirebaseAuth::beginSession(const TokenGrant &grant)
{
    const OptionalAccount before = currentAccount();
    ++m_generation;
    m_refreshing = false;
    Session session;
    session.account = Account{grant.uid, grant.email};
    session.idToken = grant.idToken;
    session.refreshToken = grant.refreshToken;
    session.idTokenExpiry.setRemainingTime(std::chrono::seconds(grant.expiresInSeconds));
    m_session = std::move(session);
    const quint64 generation = m_generation;
    QPointer<FirebaseAuth> self(this);
    m_store->write(grant.refreshToken, [self, generation](bool kept) {
        // The new token has replaced any older one: the sign-out is settled.
        // Otherwise an older token may still be kept, and the marker stays.
        if (self && kept && generation == self->m_generation)
            self->setSignOutPending(false);
    });
    settleWaiters(m_session->idToken);
    reportAccount(before);
}

void FirebaseAuth::endSession()
{
    const OptionalAccount before = currentAccount();
    ++m_generation;
    m_refreshing = false;
    m_session.reset();
    settleWaiters(QString());
    reportAccount(before);
}

void FirebaseAuth::settleWaiters(const QString &token, const Failure *failure)
{
    const std::vector<TokenPromise> waiters = std::exchange(m_waiters, {});
    for (const TokenPromise &waiter : waiters) {
        if (failure) {
            fail(*waiter, *failure);
        } else {
            waiter->addResult(token);
            waiter->finish();
        }
    }
}

void FirebaseAuth::reportAccount(const OptionalAccount &before)
{
    const OptionalAccount now = currentAccount();
    // Listeners hear of a change of account, as the sign-in guard needs;
    // the same account signing in again is no change.
    const bool changed = before.has_value() != now.has_value() || (before && now && before->uid != now->uid);
    if (!changed)
        return;
    std::vector<Sink<OptionalAccount>> targets;
    for (const Listener &listener : m_listeners) {
        if (listener.primed)
            targets.push_back(listener.sink);
    }
    QPointer<FirebaseAuth> self(this);
    emit accountChanged();
    for (const Sink<OptionalAccount> &target : targets) {
        if (!self)
            return;
        target.value(now);
    }
}

bool FirebaseAuth::refusesRefreshToken(const Failure &failure)
{
    static const QStringList refusals{
        QStringLiteral("TOKEN_EXPIRED"),
        QStringLiteral("USER_DISABLED"),
        QStringLiteral("USER_NOT_FOUND"),
        QStringLiteral("INVALID_REFRESH_TOKEN"),
    };
    return refusals.contains(failure.code());
}

}  // namespace velnora::firebase
