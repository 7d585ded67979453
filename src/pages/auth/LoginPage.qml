import QtQuick
import QtQuick.Controls
import Velnora

// The sign-in screen (route /login).
Page {
    id: page
    objectName: "loginPage"
    background: null
    // What a screen reader announces when the screen comes up.
    Accessible.name: "Giriş"

    // Given by the router, as to every page; handed to the page's state.
    required property AppProviders providers

    // Shown: the keyboard starts in the user-name field (its caret shows).
    StackView.onActivated: usernameField.input.forceActiveFocus()

    LoginPageState {
        id: state
        providers: page.providers
    }

    StackView.onRemoved: state.dispose()

    AuthBackdrop {
        id: backdrop
        anchors.fill: parent
        background: state.backgroundGrey
        settled: page.StackView.status === StackView.Active

        GlowCircle {
            x: -50
            y: -50
            diameter: 300
            blurSigma: backdrop.blurSigma
            color: backdrop.veiled(AppPalette.alpha(state.brandGold, 0.25))
        }
        GlowCircle {
            x: parent.width + 50 - diameter
            y: parent.height + 50 - diameter
            diameter: 300
            blurSigma: backdrop.blurSigma
            color: backdrop.veiled(AppPalette.alpha(state.brandRed, 0.2))
        }
    }

    AuthCard {
        id: card
        anchors.fill: parent
        cardOpacity: 0.85

        LogoBadge {
            anchors.horizontalCenter: parent.horizontalCenter
            size: 130
        }
        Item { width: 1; height: 30 }
        Label {
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Velnora"
            color: Qt.rgba(0, 0, 0, 0.87)
            font.pixelSize: 28
            font.weight: Font.Black
            font.letterSpacing: -0.5
        }
        Item { width: 1; height: 8 }
        Label {
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Öğrenmeye Hoşgeldiniz"
            color: AppPalette.textGrey
            font.pixelSize: 15
            font.weight: Font.Medium
        }
        Item { width: 1; height: 40 }
        CustomTextField {
            id: usernameField
            objectName: "usernameField"
            nextItem: passwordField.input
            previousItem: linkLine.linkItem
            width: card.contentWidth
            hint: "Kullanıcı Adı"
            icon: Assets.alternateEmail
            iconFamily: Assets.iconsRound
            accentColor: state.brandRed
        }
        Item { width: 1; height: 20 }
        CustomTextField {
            id: passwordField
            objectName: "passwordField"
            nextItem: actionButton
            previousItem: usernameField.input
            width: card.contentWidth
            hint: "Şifre"
            obscured: true
            icon: Assets.lockOutline
            iconFamily: Assets.iconsRegular
            accentColor: state.brandRed
        }
        Item { width: 1; height: 40 }
        AuthButton {
            id: actionButton
            objectName: "loginButton"
            KeyNavigation.tab: linkLine.linkItem
            KeyNavigation.backtab: passwordField.input
            width: card.contentWidth
            label: "Giriş Yap"
            busy: state.isLoading
            fillColor: state.brandRed
            elevation: 10
            shadowColor: AppPalette.alpha(state.brandRed, 0.4)
            onClicked: state._login(usernameField.text, passwordField.text)
        }
        Item { width: 1; height: 24 }
        AuthLinkLine {
            id: linkLine
            objectName: "registerLink"
            nextItem: usernameField.input
            previousItem: actionButton
            anchors.horizontalCenter: parent.horizontalCenter
            lead: "Hesabın yok mu? "
            link: "Kayıt Ol"
            onActivated: RouterProvider.router.push("/register")
        }
    }
}
