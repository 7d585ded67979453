#pragma once

#include "pages/auth/auth_page_state.h"

namespace velnora {

// The mutable part of the sign-in screen. The page's two text fields own
// their text; the page hands both texts to _login when its button is pressed.
class LoginPageState : public velnora::AuthPageState {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit LoginPageState(QObject *parent = nullptr);

    // Signs in with the trimmed texts. On failure a floating brand red notice
    // shows the failure's text. Success shows nothing here: the router's
    // guard reacts to the new sign-in state. Ignored while busy.
    Q_INVOKABLE void _login(const QString &username, const QString &password);
};

}  // namespace velnora
