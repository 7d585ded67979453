#pragma once

#include "providers/connection_status.h"
#include "providers/provider_state.h"
#include "providers/retry_scheduler.h"
#include "services/auth_service.h"
#include "services/course_service.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace velnora {

// The provider container, made once at start-up and kept for the run. Every
// provider is made on its first read and then shared by all readers. All of
// them are built on the two services alone: the container hands the backend
// to the services it makes and, besides, only to connectionStatus(), which
// tells whether its service can be reached.
//
// There is no global way to the container: start-up hands it to the router,
// which gives it to every page it makes (the page's `providers` property),
// and each page hands it to its state.
//
// The profile that currentUserProvider yields carries the lessons finished
// but not yet in the store (withUnsavedProgress), so a lesson finished
// offline shows as finished at once.
//
// Dependencies:
// - currentUserProvider follows authStateProvider: it is rebuilt whenever the
//   account that authStateProvider carries changes (an unchanged account
//   would give the very same stream, so it is left running).
// - coursesStreamProvider and every courseVideosProvider read documents that
//   the hosted store only serves to a signed-in user, so after a sign-out
//   their watches end with PERMISSION_DENIED and may use up their retries.
//   Whenever authStateProvider reports a newly signed-in account, each of
//   them that carries a failure (failed, or waiting for a retry) is rebuilt
//   at once with a fresh retry count; healthy ones are left alone.
class AppProviders : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The provider container is made at start-up and handed to the pages")
public:
    AppProviders(Backend *backend, QString mailDomain, QObject *parent = nullptr);
    // As above with the source of retry delays (not owned; it must outlive
    // the container). nullptr means the UI thread's timers.
    AppProviders(Backend *backend, QString mailDomain, RetryScheduler *retryScheduler, QObject *parent = nullptr);
    ~AppProviders() override;

    // From AuthService::authStateChanges.
    StreamProvider<OptionalAccount> *authStateProvider();
    // From AuthService::profileChanges for the account authStateProvider
    // carries.
    StreamProvider<std::optional<UserModel>> *currentUserProvider();
    StreamProvider<QList<CourseData>> *coursesStreamProvider();
    // The same provider for the same course id, for the whole run.
    StreamProvider<QList<VideoModel>> *courseVideosProvider(const QString &courseId);
    CourseService *courseServiceProvider();
    AuthService *authServiceProvider();
    ConnectionStatus *connectionStatus() { return m_connectionStatus; }

private:
    // The account authStateProvider's state carries: none while it is
    // loading or failed without a value, and when nobody is signed in.
    OptionalAccount carriedAccount();
    void authStateChanged();

    std::unique_ptr<RetryScheduler> m_ownScheduler;
    RetryScheduler *m_scheduler;

    // Made with the container, owned by it and deleted after the providers.
    CourseService *m_courseService;
    AuthService *m_authService;
    ConnectionStatus *m_connectionStatus;

    StreamProvider<OptionalAccount> *m_authState = nullptr;
    StreamProvider<std::optional<UserModel>> *m_currentUser = nullptr;
    StreamProvider<QList<CourseData>> *m_courses = nullptr;
    QHash<QString, StreamProvider<QList<VideoModel>> *> m_courseVideos;

    // The account currentUserProvider's stream was made for.
    OptionalAccount m_currentUserAccount;
    // The account authStateProvider carried at its previous change.
    OptionalAccount m_lastAccount;
};

}  // namespace velnora
