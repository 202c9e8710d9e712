import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

Item {
    id: spaceDelegate

    property alias title: title.text
    property alias description: description.text
    property alias descriptionWrapMode: description.wrapMode
    property alias imageSource: image.source
    property alias statusSource: statusIcon.source
    default property alias content: colLayout.children

    ColumnLayout {
        anchors.fill: parent
        spacing: 10

        RowLayout {
            Layout.alignment: Qt.AlignTop
            Layout.fillWidth: true

            Pane {
                id: imagePane

                Accessible.ignored: true
                // normalSize is the card height of the view that creates the card.
                Layout.preferredWidth: normalSize - 20
                Layout.preferredHeight: normalSize - 20
                Layout.alignment: Qt.AlignTop

                background: Rectangle {
                    color: imagePane.palette.alternateBase
                }

                Image {
                    id: image

                    anchors.fill: parent
                    fillMode: Image.PreserveAspectFit
                    // The provider is asked for exactly the size shown.
                    sourceSize.width: width
                    sourceSize.height: height
                }
            }

            ColumnLayout {
                id: colLayout

                spacing: 6
                Layout.alignment: Qt.AlignTop | Qt.AlignLeft
                Layout.fillWidth: true

                RowLayout {
                    Layout.fillWidth: true

                    Image {
                        id: statusIcon

                        Layout.preferredWidth: 16
                        Layout.preferredHeight: 16
                        visible: statusIcon.source.toString() !== ""
                        sourceSize.width: width
                        sourceSize.height: height
                    }

                    // Names and descriptions come from the server: never read as markup.
                    Label {
                        id: title

                        Accessible.ignored: true
                        Layout.fillWidth: true
                        font.bold: true
                        font.pointSize: 15
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                    }
                }

                Label {
                    id: description

                    Accessible.ignored: true
                    Layout.fillWidth: true
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                }
            }
        }
    }
}
