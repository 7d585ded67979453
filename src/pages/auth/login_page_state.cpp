/*
 * Hands the sign-in call and its failure handler to runBusy, unless an earlier call is still in
 * progress.
 */
#include "pages/auth/login_page_state.h"

namespace velnora {

LoginPageState::LoginPageState(QObject *parent) : AuthPageState(parent) {}

void LoginPageState::_login(const QString &username, const QString &password)
{
    if (isLoading())
        return;
    runBusy(
        [this, username, password] {
            AuthService *auth = authService();
            // Sign-up trims both texts the same way; trimming on one side only would make a
            // password with outer spaces fail here.
            return auth->signIn(username.trimmed(), password.trimmed());
        },
        [this](const Failure &failure) { showFailureNotice(noticeText(failure), true); });
}

}  // namespace velnora
