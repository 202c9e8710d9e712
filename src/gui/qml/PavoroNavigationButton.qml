import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import QtQuick.Controls.impl

// A button of the navigation column: a tinted icon (or an avatar) and a label,
// drawn by itself in the light or dark look its column hands it (the palette's
// by default).
T.Button {
    id: control

    property string initials: ""
    property string detail: ""
    property url avatarSource: ""
    property bool collapsed: false
    property bool dark: control.palette.window.hslLightness < 0.5
    readonly property color textColor: dark ? "#CACCCD" : "#39443F"
    readonly property bool lit: control.checked || control.hovered || control.down
    readonly property color contentColor: lit ? (dark ? "#4ADE80" : "#087F3C") : textColor

    implicitHeight: detail !== "" && !collapsed ? 60 : 38
    implicitWidth: collapsed ? 36 : 0
    topPadding: collapsed ? 0 : 8
    bottomPadding: collapsed ? 0 : 8
    leftPadding: collapsed ? 0 : (text !== "" ? 12 : 8)
    rightPadding: collapsed ? 0 : (text !== "" ? 12 : 8)
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus

    Accessible.name: detail !== "" ? text + ", " + detail : text

    background: Rectangle {
        radius: 7
        color: control.down ? (control.dark ? "#25382D" : "#C8ECD3")
                            : (control.checked || control.hovered) ? (control.dark ? "#2E4436" : "#DDF5E5") : "transparent"
        border.width: control.visualFocus ? 2 : (control.lit ? 1 : 0)
        border.color: control.visualFocus ? "#40D979" : (control.dark ? "#346D49" : "#377848")
    }

    contentItem: RowLayout {
        spacing: control.collapsed || control.text === "" ? 0 : 12
        opacity: control.enabled ? 1 : 0.45

        Item {
            visible: control.collapsed
            Layout.fillWidth: true
        }

        Rectangle {
            Layout.preferredWidth: 24
            Layout.preferredHeight: 24
            Layout.alignment: Qt.AlignVCenter
            radius: 10
            color: control.initials !== "" ? "#007C58" : "transparent"

            IconImage {
                anchors.fill: parent
                anchors.margins: 2
                visible: control.initials === ""
                source: control.icon.source
                sourceSize: Qt.size(22, 22)
                color: control.contentColor
            }
            Image {
                anchors.fill: parent
                visible: control.initials !== ""
                source: control.avatarSource
                fillMode: Image.PreserveAspectFit
                sourceSize: Qt.size(30, 30)
                cache: false
            }
            Text {
                anchors.centerIn: parent
                visible: control.initials !== "" && control.avatarSource.toString() === ""
                text: control.initials.toUpperCase()
                textFormat: Text.PlainText
                font.bold: true
                color: "white"
            }
        }

        Item {
            visible: control.collapsed
            Layout.fillWidth: true
        }

        ColumnLayout {
            visible: !control.collapsed && (control.text !== "" || control.detail !== "")
            Layout.fillWidth: true
            spacing: 3

            Text {
                Layout.fillWidth: true
                text: control.text
                textFormat: Text.PlainText
                font.pixelSize: 13
                font.bold: true
                elide: Text.ElideRight
                color: control.contentColor
            }
            Text {
                Layout.fillWidth: true
                visible: control.detail !== ""
                text: control.detail
                textFormat: Text.PlainText
                font.pixelSize: 12
                elide: Text.ElideRight
                color: control.dark ? "#B2CFC3" : "#517366"
            }
        }
    }
}
