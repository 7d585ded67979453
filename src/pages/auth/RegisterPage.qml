import QtQuick
import QtQuick.Controls
import Velnora

// The registration screen (route /register), pushed over the sign-in screen.
Page {
    id: page
    objectName: "registerPage"
    background: null
    // What a screen reader announces when the screen comes up.
    Accessible.name: "Kayıt"

    // Given by the router, as to every page; handed to the page's state.
    required property AppProviders providers

    // Shown: the keyboard starts in the user-name field (its caret shows).
    StackView.onActivated: usernameField.input.forceActiveFocus()

    RegisterPageState {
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
            x: parent.width + 100 - diameter
            y: -100
            diameter: 300
            blurSigma: backdrop.blurSigma
            color: backdrop.veiled(AppPalette.alpha(state.brandGold, 0.3))
        }
        GlowCircle {
            x: -50
            y: parent.height - 50 - diameter
            diameter: 250
            blurSigma: backdrop.blurSigma
            color: backdrop.veiled(AppPalette.alpha(state.brandRed, 0.25))
        }
    }

    AuthCard {
        id: card
        anchors.fill: parent
        cardOpacity: 0.9

        LogoBadge {
            anchors.horizontalCenter: parent.horizontalCenter
            size: 120
        }
        Item { width: 1; height: 24 }
        Label {
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Aramıza Katılın"
            color: state.brandRed
            font.pixelSize: 26
            font.weight: Font.ExtraBold
            font.letterSpacing: -0.5
        }
        Item { width: 1; height: 8 }
        Label {
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, card.contentWidth)
            text: "Yeni bir hikaye başlatmak için kaydolun."
            color: AppPalette.textGrey
            font.pixelSize: 14
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }
        Item { width: 1; height: 35 }
        CustomTextField {
            id: usernameField
            objectName: "usernameField"
            nextItem: passwordField.input
            previousItem: backButton
            width: card.contentWidth
            hint: "Kullanıcı Adı"
            icon: Assets.alternateEmail
            iconFamily: Assets.iconsRound
            accentColor: state.brandRed
            outlined: true
        }
        Item { width: 1; height: 16 }
        CustomTextField {
            id: passwordField
            objectName: "passwordField"
            nextItem: actionButton
            previousItem: usernameField.input
            width: card.contentWidth
            hint: "Şifre"
            obscured: true
            icon: Assets.lockOutline
            iconFamily: Assets.iconsRound
            accentColor: state.brandRed
            outlined: true
        }
        Item { width: 1; height: 40 }
        AuthButton {
            id: actionButton
            objectName: "registerButton"
            KeyNavigation.tab: linkLine.linkItem
            KeyNavigation.backtab: passwordField.input
            width: card.contentWidth
            label: "Hesap Oluştur"
            busy: state.isLoading
            fillColor: state.brandRed
            elevation: 8
            shadowColor: AppPalette.alpha(state.brandRed, 0.5)
            onClicked: state._register(usernameField.text, passwordField.text)
        }
        Item { width: 1; height: 24 }
        AuthLinkLine {
            id: linkLine
            objectName: "loginLink"
            nextItem: backButton
            previousItem: actionButton
            anchors.horizontalCenter: parent.horizontalCenter
            lead: "Zaten üye misiniz? "
            link: "Giriş Yapın"
            onActivated: RouterProvider.router.go("/login")
        }
    }

    // The transparent top bar: only the back button at its leading edge.
    ToolButton {
        id: backButton
        objectName: "backButton"
        KeyNavigation.tab: usernameField.input
        KeyNavigation.backtab: linkLine.linkItem
        Keys.onReturnPressed: (event) => { if (!event.isAutoRepeat) clicked() }
        Keys.onEnterPressed: (event) => { if (!event.isAutoRepeat) clicked() }
        Accessible.name: "Geri"
        // A screen reader's press does what a click does (Qt's own press
        // action of a button does not click it).
        Accessible.onPressAction: clicked()
        x: 4
        y: 4
        width: 48
        height: 48
        focusPolicy: Qt.TabFocus
        contentItem: IconText {
            glyph: Assets.backChevron
            family: Assets.iconsRegular
            size: 24
            color: state.brandRed
        }
        onClicked: RouterProvider.router.back("/login")
    }
}
