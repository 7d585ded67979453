import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velnora

// Shown instead of the app when its data file cannot be opened: the file,
// what is wrong, and the two ways on.
ApplicationWindow {
    id: window
    objectName: "storeProblemWindow"
    required property StoreProblem problem

    width: 680
    height: 480
    visible: true
    title: "Velnora"
    color: AppPalette.backgroundGrey
    Material.theme: Material.Light
    Material.accent: AppPalette.brandRed

    onClosing: problem.quit()

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 32
        spacing: 14

        Label {
            textFormat: Text.PlainText
            text: "Veriler açılamadı"
            font.pixelSize: 22
            font.weight: Font.Bold
            color: AppPalette.inkBlack
        }
        Label {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: "Velnora'nın veri dosyası açılamadı: dosya bozulmuş ya da okunamıyor olabilir. Dosyaya dokunulmadı."
            font.pixelSize: 14
            color: AppPalette.inkBlack
        }
        Label {
            textFormat: Text.PlainText
            text: "Dosya:"
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: AppPalette.inkBlack
        }
        TextEdit {
            objectName: "storeFilePath"
            Layout.fillWidth: true
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.WrapAnywhere
            text: window.problem.filePath
            font.family: "monospace"
            font.pixelSize: 13
            color: AppPalette.inkBlack
        }
        Label {
            textFormat: Text.PlainText
            objectName: "storeProblemDetail"
            Layout.fillWidth: true
            wrapMode: Text.WrapAnywhere
            maximumLineCount: 3
            elide: Text.ElideRight
            text: "Ayrıntı: " + window.problem.detail
            font.pixelSize: 12
            color: AppPalette.captionGrey
        }
        Label {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: "Dosyayı kenara alıp boş bir veri deposuyla başlayabilirsiniz. Dosya silinmez, aynı klasörde yeni bir adla kalır; ancak içindeki hesaplar ve ilerleme kayıtları yeni depoda olmaz."
            font.pixelSize: 14
            color: AppPalette.inkBlack
        }
        Label {
            textFormat: Text.PlainText
            objectName: "storeMoveError"
            Layout.fillWidth: true
            visible: text.length > 0
            wrapMode: Text.Wrap
            text: window.problem.moveError
            font.pixelSize: 13
            color: AppPalette.brandRed
        }
        Item { Layout.fillHeight: true }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 12
            Button {
                objectName: "storeQuitButton"
                text: "Kapat"
                flat: true
                // A screen reader's press does what a click does (Qt's own
                // press action of a button does not click it).
                Accessible.onPressAction: clicked()
                onClicked: window.problem.quit()
            }
            Button {
                objectName: "storeMoveAsideButton"
                text: "Kenara Al ve Boş Başla"
                highlighted: true
                Material.background: AppPalette.brandRed
                Accessible.onPressAction: clicked()
                onClicked: window.problem.moveAsideAndStart()
            }
        }
    }
}
