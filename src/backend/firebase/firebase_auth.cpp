#include "backend/firebase/firebase_auth.h"

#include "backend/firebase/identity_toolkit_client.h"
#include "backend/firebase/keychain_refresh_token_store.h"

#include <QJsonDocument>
#include <QJsonObject>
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

// What is kept between runs: the refresh token with the account it belongs
// to, as a small JSON object, so that the next run starts signed in without
// the network. An older version kept the bare token.
struct KeptSession {
    QString refreshToken;
    QString uid;
    QString email;
};

QString encodeKept(const KeptSession &kept)
{
    const QJsonObject object{{QStringLiteral("refreshToken"), kept.refreshToken},
                             {QStringLiteral("uid"), kept.uid},
                             {QStringLiteral("email"), kept.email}};
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

KeptSession decodeKept(const QString &text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject())
        return KeptSession{text.trimmed(), {}, {}};
    const QJsonObject object = document.object();
    return KeptSession{object.value(QStringLiteral("refreshToken")).toString(),
                       object.value(QStringLiteral("uid")).toString(),
                       object.value(QStringLiteral("email")).toString()};
}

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
      m_store(std::move(store)),
      m_renewTimer(new QTimer(this))
{
    m_renewTimer->setSingleShot(true);
    connect(m_renewTimer, &QTimer::timeout, this, [this] {
        if (m_session && !m_refreshing)
            idToken(true);
    });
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
    if (signOutPending()) {
        // The last sign-out could not make the store forget the token: that
        // session stays closed, and the store is asked again.
        auto promise = startedPromise<void>();
        forgetKeptToken();
        promise->finish();
        return promise->future();
    }
    struct Restore {
        std::shared_ptr<QPromise<void>> promise = startedPromise<void>();
        quint64 generation = 0;
        Account account;
        QString refreshToken;
        bool known = false;       // the kept session has been read
        bool refreshing = false;  // its first refresh is under way
        bool keptSignIn = false;  // signed in from it without waiting any longer
        void finish()
        {
            if (!promise->future().isFinished())
                promise->finish();
        }
    };
    auto restore = std::make_shared<Restore>();
    restore->generation = m_generation;

    // Signs the kept account in without an ID token; the refresh under way
    // (if any) then serves it as any refresh does.
    auto signInKept = [this, restore] {
        if (restore->keptSignIn || restore->account.uid.isEmpty() || restore->generation != m_generation
            || m_session)
            return;
        restore->keptSignIn = true;
        beginKeptSession(restore->account, restore->refreshToken);
        restore->generation = m_generation;
        m_refreshing = restore->refreshing;
        if (!m_refreshing)
            idToken().onFailed(this, [] { return QString(); });
    };

    // A keychain or a service that keeps start-up waiting longer than this
    // lets it go on; the account is signed in later, or at once when it is
    // known.
    QTimer::singleShot(m_startupWait, this, [restore, signInKept] {
        if (restore->known)
            signInKept();
        restore->finish();
    });

    m_store->read([this, restore, signInKept](const QString &text) {
        const KeptSession kept = decodeKept(text);
        restore->known = true;
        restore->account = Account{kept.uid, kept.email};
        restore->refreshToken = kept.refreshToken;
        if (kept.refreshToken.isEmpty() || restore->generation != m_generation || m_session)
            return restore->finish();
        if (restore->promise->future().isFinished())
            return signInKept();  // start-up has gone on already
        restore->refreshing = true;
        m_client->refresh(kept.refreshToken, [this, restore, signInKept](const GrantResult &result) {
            restore->refreshing = false;
            if (restore->keptSignIn)
                return finishRefresh(restore->generation, result);
            if (restore->generation != m_generation || m_session)
                return restore->finish();
            if (!result.failure) {
                beginSession(result.grant);
            } else if (refusesRefreshToken(*result.failure)) {
                m_store->remove([restore](bool) { restore->finish(); });
                return;
            } else {
                // The service cannot be reached: the kept account starts
                // signed in all the same (a token kept without its account
                // has to wait for the service).
                signInKept();
            }
            restore->finish();
        });
    });
    return restore->promise->future();
}

void FirebaseAuth::beginKeptSession(const Account &account, const QString &refreshToken)
{
    const OptionalAccount before = currentAccount();
    ++m_generation;
    m_refreshing = false;
    Session session;
    session.account = account;
    session.refreshToken = refreshToken;
    session.idTokenExpiry = QDeadlineTimer(0);
    m_session = std::move(session);
    reportAccount(before);
}

void FirebaseAuth::keepSession(std::function<void(bool kept)> done)
{
    if (m_session)
        m_store->write(encodeKept(KeptSession{m_session->refreshToken, m_session->account.uid,
                                              m_session->account.email}),
                       std::move(done));
}

void FirebaseAuth::scheduleRenewal()
{
    if (!m_session)
        return m_renewTimer->stop();
    const auto left = m_session->idTokenExpiry.remainingTimeAsDuration() - kRefreshMargin;
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(left);
    if (wait.count() > 0)
        m_renewTimer->start(wait);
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
            errc::NetworkError,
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
        keepSession();
    }
    scheduleRenewal();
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
    scheduleRenewal();
    const quint64 generation = m_generation;
    QPointer<FirebaseAuth> self(this);
    keepSession([self, generation](bool kept) {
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
    m_renewTimer->stop();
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
    const errc code = failure.code();
    return code == errc::TokenExpired || code == errc::UserDisabled || code == errc::UserNotFound
           || code == errc::InvalidRefreshToken;
}

}  // namespace velnora::firebase
