/*
 * Makes the shared providers on demand and ties their lifetimes and restarts to the signed-in
 * account. Each getter builds its provider once from a function that asks a service for a stream,
 * so a rebuild can ask again. Changes of the auth state arrive in authStateChanged, which
 * refreshes the connection status, rebuilds the profile when its account differs, and revives
 * failed catalogue watches after a sign-in. The getters that depend on sign-in therefore create
 * the auth provider first.
 */
#include "providers/app_providers.h"

#include "providers/unsaved_progress.h"

namespace velnora {

namespace {
// Names a provider for the log.
template <class P>
P *named(P *provider, const QString &name)
{
    provider->setObjectName(name);
    return provider;
}
}  // namespace

AppProviders::AppProviders(Backend *backend, QString mailDomain, QObject *parent)
    : AppProviders(backend, std::move(mailDomain), nullptr, parent)
{
}

AppProviders::AppProviders(Backend *backend, QString mailDomain, RetryScheduler *retryScheduler, QObject *parent)
    : QObject(parent),
      m_courseService(new CourseService(backend, this)),
      m_authService(new AuthService(backend, std::move(mailDomain), this)),
      m_connectionStatus(new ConnectionStatus(backend, m_courseService, this))
{
    if (!retryScheduler) {
        // The container's own scheduler is a member, so it is destroyed only after the destructor
        // body has deleted the providers that hold a pointer to it.
        m_ownScheduler = std::make_unique<TimerRetryScheduler>();
        retryScheduler = m_ownScheduler.get();
    }
    m_scheduler = retryScheduler;
}

AppProviders::~AppProviders()
{
    // Providers go first, while the retry source and the services they use
    // still exist; dependants before what they depend on.
    qDeleteAll(m_courseVideos);
    m_courseVideos.clear();
    // The exchange clears the member before the delete runs, so nothing reached during the
    // deletion finds a dangling pointer there. Deleting here also fixes the order, which would
    // otherwise be left to QObject's clean-up of children.
    delete std::exchange(m_courses, nullptr);
    delete std::exchange(m_currentUser, nullptr);
    delete std::exchange(m_authState, nullptr);
    delete std::exchange(m_connectionStatus, nullptr);
    delete std::exchange(m_courseService, nullptr);
    delete std::exchange(m_authService, nullptr);
}

StreamProvider<OptionalAccount> *AppProviders::authStateProvider()
{
    if (!m_authState) {
        m_authState = named(new StreamProvider<OptionalAccount>(
                                [this] { return authServiceProvider()->authStateChanges(); }, m_scheduler, this),
                            QStringLiteral("authStateProvider"));
        // Connected once m_authState is set, because authStateChanged reads the account through
        // authStateProvider, which would make a second provider if the member were still null.
        connect(m_authState, &ProviderState::changed, this, &AppProviders::authStateChanged);
    }
    return m_authState;
}

OptionalAccount AppProviders::carriedAccount()
{
    // Two optionals are nested here: the outer one is empty while no value has come, the inner one
    // when nobody is signed in. Both cases flatten to nullopt.
    const std::optional<OptionalAccount> &carried = authStateProvider()->value();
    return carried ? *carried : std::nullopt;
}

void AppProviders::authStateChanged()
{
    const OptionalAccount account = carriedAccount();
    m_connectionStatus->refresh();

    // The comparison is with the account the profile stream was made for, so a change that only
    // touches status or failure leaves that stream running.
    if (m_currentUser && account != m_currentUserAccount)
        m_currentUser->rebuild();

    // Compared with the previous change, not with the last account ever seen: A, none, A counts as
    // a new sign-in the second time, while A, A does not. A sign-out gives false.
    const bool newSignIn = account && account != m_lastAccount;
    m_lastAccount = account;
    if (newSignIn) {
        // Catalogue watches refused while signed out start afresh.
        if (m_courses && m_courses->hasError())
            m_courses->rebuild();
        for (auto *lessons : std::as_const(m_courseVideos))
            if (lessons->hasError())
                lessons->rebuild();
    }
}

StreamProvider<std::optional<UserModel>> *AppProviders::currentUserProvider()
{
    if (!m_currentUser) {
        m_currentUser = named(new StreamProvider<std::optional<UserModel>>(
                                  [this] {
                                      // Read when the stream is made, not when the provider is, so
                                      // a rebuild picks up the new account and records it for the
                                      // check in authStateChanged. The read also creates the auth
                                      // provider if no one has asked for it yet. Signed out, the
                                      // uid passed on is a null string.
                                      m_currentUserAccount = carriedAccount();
                                      return withUnsavedProgress(
                                          authServiceProvider()->profileChanges(m_currentUserAccount),
                                          courseServiceProvider(),
                                          m_currentUserAccount ? m_currentUserAccount->uid : QString());
                                  },
                                  m_scheduler, this),
                              QStringLiteral("currentUserProvider"));
    }
    return m_currentUser;
}

StreamProvider<QList<CourseData>> *AppProviders::coursesStreamProvider()
{
    if (!m_courses) {
        authStateProvider();  // its sign-ins revive a refused catalogue watch
        m_courses = named(new StreamProvider<QList<CourseData>>(
                              [this] { return courseServiceProvider()->getCourses(); }, m_scheduler, this),
                          QStringLiteral("coursesStreamProvider"));
    }
    return m_courses;
}

StreamProvider<QList<VideoModel>> *AppProviders::courseVideosProvider(const QString &courseId)
{
    // A lookup that inserts nothing: operator[] would add a null entry for an unknown id, and the
    // loop in authStateChanged dereferences every entry.
    auto it = m_courseVideos.constFind(courseId);
    if (it != m_courseVideos.constEnd())
        return it.value();
    authStateProvider();
    auto *provider = named(new StreamProvider<QList<VideoModel>>(
                               [this, courseId] { return courseServiceProvider()->getCourseVideos(courseId); },
                               m_scheduler, this),
                           QStringLiteral("courseVideosProvider(%1)").arg(courseId));
    m_courseVideos.insert(courseId, provider);
    return provider;
}

CourseService *AppProviders::courseServiceProvider()
{
    return m_courseService;
}

AuthService *AppProviders::authServiceProvider()
{
    return m_authService;
}

}  // namespace velnora
