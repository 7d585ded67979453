#include "providers/app_providers.h"

#include "backend/document_path.h"

#include <QJSEngine>
#include <QPointer>

namespace velnora {

namespace {
QPointer<AppProviders> s_instance;

Failure backendGone()
{
    return Failure::backend(errc::Unavailable, QStringLiteral("the backend is no longer available"));
}
}  // namespace

AppProviders::AppProviders(Backend *backend, QString mailDomain, QObject *parent)
    : AppProviders(backend, std::move(mailDomain), nullptr, parent)
{
}

AppProviders::AppProviders(Backend *backend, QString mailDomain, RetryScheduler *retryScheduler, QObject *parent)
    : QObject(parent), m_backend(backend), m_mailDomain(std::move(mailDomain))
{
    if (!retryScheduler) {
        m_ownScheduler = std::make_unique<TimerRetryScheduler>();
        retryScheduler = m_ownScheduler.get();
    }
    m_scheduler = retryScheduler;
    s_instance = this;
}

AppProviders::~AppProviders()
{
    // Providers go first, while the retry source they use still exists;
    // dependants before what they depend on.
    qDeleteAll(m_courseVideos);
    m_courseVideos.clear();
    delete std::exchange(m_courses, nullptr);
    delete std::exchange(m_currentUser, nullptr);
    delete std::exchange(m_authState, nullptr);
    delete std::exchange(m_courseService, nullptr);
    delete std::exchange(m_authService, nullptr);
}

AppProviders *AppProviders::instance()
{
    return s_instance.data();
}

AppProviders *AppProviders::create(QQmlEngine *, QJSEngine *)
{
    AppProviders *providers = instance();
    if (providers)
        QJSEngine::setObjectOwnership(providers, QJSEngine::CppOwnership);
    return providers;
}

template <class P>
P *AppProviders::adopt(P *provider, const QString &name)
{
    provider->setObjectName(name);
    QJSEngine::setObjectOwnership(provider, QJSEngine::CppOwnership);
    return provider;
}

StreamProvider<OptionalAccount> *AppProviders::authStateProvider()
{
    if (!m_authState) {
        QPointer<Backend> backend = m_backend;
        m_authState = adopt(new StreamProvider<OptionalAccount>(
                                [backend] {
                                    return backend ? backend->authStateChanges()
                                                   : Stream<OptionalAccount>::failing(backendGone());
                                },
                                m_scheduler, this),
                            QStringLiteral("authStateProvider"));
        connect(m_authState, &ProviderState::changed, this, &AppProviders::authStateChanged);
    }
    return m_authState;
}

OptionalAccount AppProviders::carriedAccount()
{
    const std::optional<OptionalAccount> &carried = authStateProvider()->value();
    return carried ? *carried : std::nullopt;
}

void AppProviders::authStateChanged()
{
    const OptionalAccount account = carriedAccount();

    if (m_currentUser && account != m_currentUserAccount)
        m_currentUser->rebuild();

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

Stream<std::optional<UserModel>> AppProviders::profileStream(const OptionalAccount &account)
{
    using Profile = std::optional<UserModel>;
    if (!account)
        return Stream<Profile>::single(std::nullopt);
    const QString path = docpath::join(QStringLiteral("users"), account->uid);
    if (!docpath::isValidDocument(path))
        return Stream<Profile>::failing(Failure::backend(errc::InvalidArgument, QStringLiteral("invalid user id")));
    if (!m_backend)
        return Stream<Profile>::failing(backendGone());
    return m_backend->watchDocument(path).map([](const DocumentSnapshot &snapshot) -> Profile {
        if (!snapshot.exists)
            return std::nullopt;
        return UserModel::fromMap(snapshot.data);
    });
}

StreamProvider<std::optional<UserModel>> *AppProviders::currentUserProvider()
{
    if (!m_currentUser) {
        m_currentUser = adopt(new StreamProvider<std::optional<UserModel>>(
                                  [this] {
                                      m_currentUserAccount = carriedAccount();
                                      return profileStream(m_currentUserAccount);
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
        m_courses = adopt(new StreamProvider<QList<CourseData>>(
                              [this] { return courseServiceProvider()->getCourses(); }, m_scheduler, this),
                          QStringLiteral("coursesStreamProvider"));
    }
    return m_courses;
}

StreamProvider<QList<VideoModel>> *AppProviders::courseVideosProvider(const QString &courseId)
{
    auto it = m_courseVideos.constFind(courseId);
    if (it != m_courseVideos.constEnd())
        return it.value();
    authStateProvider();
    auto *provider = adopt(new StreamProvider<QList<VideoModel>>(
                               [this, courseId] { return courseServiceProvider()->getCourseVideos(courseId); },
                               m_scheduler, this),
                           QStringLiteral("courseVideosProvider(%1)").arg(courseId));
    m_courseVideos.insert(courseId, provider);
    return provider;
}

CourseService *AppProviders::courseServiceProvider()
{
    if (!m_courseService)
        m_courseService = new CourseService(m_backend, this);
    return m_courseService;
}

AuthService *AppProviders::authServiceProvider()
{
    if (!m_authService)
        m_authService = new AuthService(m_backend, m_mailDomain, this);
    return m_authService;
}

ProviderState *AppProviders::authState()
{
    return authStateProvider();
}

ProviderState *AppProviders::currentUser()
{
    return currentUserProvider();
}

ProviderState *AppProviders::courses()
{
    return coursesStreamProvider();
}

ProviderState *AppProviders::courseVideos(const QString &courseId)
{
    return courseVideosProvider(courseId);
}

}  // namespace velnora
