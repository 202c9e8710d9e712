import QtQuick

// The navigation beside the pages: one entry per page of the selected account.
Rectangle {
    id: sidebar
    color: "transparent"

    Column {
        anchors.fill: parent
        anchors.margins: 8
        spacing: 4

        Repeater {
            model: [
                { label: qsTr("Files"), page: 4 },
                { label: qsTr("Workspaces"), page: 5 },
                { label: qsTr("Shares"), page: 6 },
                { label: qsTr("Favorites"), page: 7 },
                { label: qsTr("Trash"), page: 8 },
                { label: qsTr("Administration"), page: 9 },
                { label: qsTr("Activity"), page: 1 },
                { label: qsTr("Settings"), page: 2 }
            ]
            delegate: Text {
                required property var modelData
                text: modelData.label
                visible: modelData.page !== 9 || vxContext.canAdminister
                font.bold: vxContext.currentPage === modelData.page
                MouseArea {
                    anchors.fill: parent
                    enabled: vxQuickWidget.enabled
                    onClicked: vxContext.currentPage = parent.modelData.page
                }
            }
        }
    }
}
