#pragma once

#include "pages/auth/auth_page_state.h"

namespace velnora {

// The mutable part of the registration screen. The page's two text fields own
// their text; the page hands both texts to _register when its button is
// pressed.
class RegisterPageState : public velnora::AuthPageState {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit RegisterPageState(QObject *parent = nullptr);

    // Refuses an empty field (as typed, before trimming) with a floating
    // notice; otherwise creates the account with the trimmed texts. On failure
    // a brand red notice fixed to the bottom edge shows "Hata: " and the
    // failure's text. Success shows nothing here: the router's guard reacts to
    // the new sign-in state. Ignored while busy.
    Q_INVOKABLE void _register(const QString &username, const QString &password);
};

}  // namespace velnora
