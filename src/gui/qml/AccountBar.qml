import QtQuick

// The bar above the pages: the accounts, then Activity and Settings.
Rectangle {
    id: bar
    color: "transparent"

    Row {
        anchors.fill: parent
        anchors.margins: 8
        spacing: 12

        Text {
            text: vxContext.currentAccount ? vxContext.currentAccount.displayNameWithHost : ""
            MouseArea {
                anchors.fill: parent
                enabled: vxQuickWidget.enabled
                onClicked: vxContext.currentPage = 3
            }
        }
        Text {
            text: qsTr("Activity")
            MouseArea {
                anchors.fill: parent
                enabled: vxQuickWidget.enabled
                onClicked: vxContext.currentPage = 1
            }
        }
        Text {
            text: qsTr("Settings")
            MouseArea {
                anchors.fill: parent
                enabled: vxQuickWidget.enabled
                onClicked: vxContext.currentPage = 2
            }
        }
    }
}
