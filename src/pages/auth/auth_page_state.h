#pragma once

#include "core/app_palette.h"
#include "core/failure.h"
#include "providers/app_providers.h"

#include <QColor>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace velnora {

// What the sign-in and registration screen states share: the busy flag, the
// screen's palette, and running one account call with the busy flag set. The
// page hands its state the provider container it was given; the account
// service is read from it when a call is made.
//
// The page creates its state and calls dispose() when it leaves the route
// stack; from then on (and once the state is destroyed) a call that ends
// shows nothing and leaves the state alone.
class AuthPageState : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    // Where the account service comes from.
    Q_PROPERTY(velnora::AppProviders *providers READ providers WRITE setProviders NOTIFY providersChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool attached READ isAttached NOTIFY attachedChanged)
    Q_PROPERTY(QColor brandRed READ brandRed CONSTANT)
    Q_PROPERTY(QColor brandGold READ brandGold CONSTANT)
    Q_PROPERTY(QColor backgroundGrey READ backgroundGrey CONSTANT)

public:
    explicit AuthPageState(QObject *parent = nullptr);

    AppProviders *providers() const { return m_providers; }
    void setProviders(AppProviders *providers);

    bool isLoading() const { return _isLoading; }
    bool isAttached() const { return m_attached; }

    // The page has left the route stack.
    Q_INVOKABLE void dispose();

    // The text a failure is shown with: its text form without any "Exception:".
    static QString noticeText(const Failure &failure);

    // The screen's palette, from the app's.
    static QColor brandRed() { return AppPalette::brandRed(); }
    static QColor brandGold() { return AppPalette::brandGold(); }
    static QColor backgroundGrey() { return AppPalette::backgroundGrey(); }

signals:
    void providersChanged();
    void isLoadingChanged();
    void attachedChanged();

protected:
    // Sets the busy flag, makes the call and waits for it. When it fails
    // (also when making it throws), `onFailure` runs if the screen is still
    // attached; then the busy flag is cleared if the screen is still attached.
    void runBusy(const std::function<QFuture<void>()> &call,
                 std::function<void(const Failure &)> onFailure);
    // A notice of the error kind (the host draws it brand red).
    void showFailureNotice(const QString &text, bool floating);
    // The account service, read once from the provider container; throws a
    // Failure when the state has no container.
    AuthService *authService() const;

private:
    void setLoading(bool loading);

    QPointer<AppProviders> m_providers;
    bool _isLoading = false;
    bool m_attached = true;
};

}  // namespace velnora
