/*
 * Checks the form first, then hands the sign-up call and its failure handler to runBusy, so a
 * refused form never reaches the service.
 */
#include "pages/auth/register_page_state.h"

namespace velnora {

RegisterPageState::RegisterPageState(QObject *parent) : AuthPageState(parent) {}

void RegisterPageState::_register(const QString &username, const QString &password)
{
    if (isLoading())
        return;
    if (username.isEmpty() || password.isEmpty()) {
        showFailureNotice(QStringLiteral("Lütfen tüm alanları doldurun."), true);
        return;
    }
    // Both texts are captured by value, so the call does not depend on the caller's strings still
    // existing when it runs.
    runBusy(
        [this, username, password] {
            AuthService *auth = authService();
            return auth->signUp(username.trimmed(), password.trimmed());
        },
        [this](const Failure &failure) {
            // False fixes this notice to the bottom edge; the empty-field notice passes true and
            // floats.
            showFailureNotice(QStringLiteral("Hata: ") + noticeText(failure), false);
        });
}

}  // namespace velnora
