import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A tool button of the account bar: an icon, or a round placeholder with
// letters, above its label; never wider than the golden ratio of its height.
ToolButton {
    id: control

    readonly property real goldenRatio: 1.618
    readonly property real widthHint: height * goldenRatio
    property string altText: ""
    property int gradient: Gradient.AfricanField
    property color solidColor
    property color solidColorChecked

    clip: true
    icon.width: 32
    icon.height: 32
    implicitWidth: Math.min(implicitContentWidth + leftPadding + rightPadding, widthHint)
    // The parent's highlight, not the button's own: that would bind the palette to itself.
    palette.button: parent ? parent.palette.highlight : palette.highlight

    contentItem: ColumnLayout {
        opacity: control.enabled ? 1 : 0.5

        Item {
            Layout.alignment: Qt.AlignHCenter | Qt.AlignTop
            Layout.preferredWidth: 32
            Layout.preferredHeight: 32

            Rectangle {
                objectName: "accountButtonPlaceholder"
                anchors.fill: parent
                visible: control.icon.source.toString() === ""
                radius: Math.min(180, width / 2)
                // An opaque colour under the gradient: the renderer draws no fill,
                // gradient or not, for a fully transparent rectangle.
                color: control.solidColor.valid ? (control.checked ? control.solidColorChecked : control.solidColor) : "white"
                gradient: control.solidColor.valid ? null : control.gradient

                Text {
                    anchors.fill: parent
                    text: control.altText
                    textFormat: Text.PlainText
                    font.bold: true
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideMiddle
                }
            }
            Image {
                objectName: "accountButtonImage"
                anchors.fill: parent
                visible: control.icon.source.toString() !== ""
                source: control.icon.source
                fillMode: Image.PreserveAspectFit
                sourceSize: Qt.size(32, 32)
                cache: control.icon.cache
            }
        }
        Text {
            Layout.fillWidth: true
            Layout.fillHeight: true
            text: control.text
            textFormat: Text.PlainText
            font: control.font
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignTop
            elide: Text.ElideRight
            color: control.visualFocus ? control.palette.highlight : control.palette.buttonText
        }
    }
}
