import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import QtQuick.Controls.impl

import org.Tessaryn.gui 1.0

// The navigation column at the left of the main window: collapse, New, the
// pages of the selected account, the desktop operations and the storage use.
Pane {
    id: sidebar

    readonly property SettingsDialog settingsDialog: vxContext
    readonly property VXQuickWidget widget: vxQuickWidget
    // The window's look, not the palette: the view's palette is only told of later
    // changes, so a look chosen before the window opened would not show here.
    readonly property bool dark: settingsDialog.darkLook
    readonly property bool hasAccount: AccountManager.accounts.length > 0
    readonly property bool collapsed: !settingsDialog.sidebarVisible
    readonly property color storageColor: dark ? "#CACCCD" : "#39443F"

    padding: 10
    Accessible.name: qsTr("Pavoro navigation")

    background: Rectangle {
        radius: 16
        color: sidebar.dark ? "#272727" : "#FFFFFF"
        border.width: 1
        border.color: sidebar.dark ? "#414141" : "#E1E5E8"
    }

    Connections {
        target: sidebar.widget

        function onFocusFirst() {
            if (newButton.enabled) {
                newButton.forceActiveFocus(Qt.TabFocusReason);
            } else if (addAccountButton.visible) {
                addAccountButton.forceActiveFocus(Qt.TabFocusReason);
            } else {
                // Nothing can be created here: the first page button stands in.
                pages.itemAt(0).forceActiveFocus(Qt.TabFocusReason);
            }
        }

        function onFocusLast() {
            if (sidebar.collapsed) {
                pages.itemAt(0).forceActiveFocus(Qt.BacktabFocusReason);
            } else {
                quitButton.forceActiveFocus(Qt.BacktabFocusReason);
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 6
        opacity: sidebar.widget.enabled ? 1 : 0.5

        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 24
            Layout.topMargin: 2
            Layout.bottomMargin: 4

            Item {
                Layout.fillWidth: true
            }
            T.Button {
                id: collapseButton

                objectName: "pavoroCollapse"
                Layout.preferredWidth: 26
                Layout.preferredHeight: 26
                focusPolicy: Qt.TabFocus
                hoverEnabled: true
                Accessible.name: sidebar.collapsed ? qsTr("Expand sidebar") : qsTr("Collapse sidebar")
                ToolTip.visible: hovered
                ToolTip.delay: 400
                ToolTip.text: (sidebar.collapsed ? qsTr("Expand sidebar (%1)") : qsTr("Collapse sidebar (%1)"))
                              .arg(Qt.platform.os === "osx" ? "⌘B" : "Ctrl+B")
                Keys.onBacktabPressed: sidebar.widget.parentFocusWidget.focusPrevious()
                onClicked: sidebar.settingsDialog.toggleSidebar()

                background: Rectangle {
                    radius: 6
                    color: collapseButton.down ? (sidebar.dark ? "#3A3A3A" : "#E2E5E8")
                                               : collapseButton.hovered ? (sidebar.dark ? "#323232" : "#ECEFF1") : "transparent"
                }
                contentItem: Item {
                    IconImage {
                        anchors.centerIn: parent
                        width: 16
                        height: 16
                        source: "qrc:/pavoro/icons/chevron-dark.svg"
                        sourceSize: Qt.size(16, 16)
                        rotation: sidebar.collapsed ? 270 : 90
                        color: collapseButton.hovered ? (sidebar.dark ? "#FFFFFF" : "#1A201C") : (sidebar.dark ? "#9AA49E" : "#68776D")
                    }
                }
            }
            Item {
                visible: sidebar.collapsed
                Layout.fillWidth: true
            }
        }

        T.Button {
            id: newButton

            readonly property bool onAdministration: sidebar.settingsDialog.currentPage === SettingsDialog.Administration
            readonly property string tip: onAdministration ? sidebar.settingsDialog.adminCreationLabel
                                                           : sidebar.settingsDialog.isWorkspacesOverview ? qsTr("New Workspace") : qsTr("New")

            objectName: "pavoroNew"
            Layout.preferredHeight: 38
            Layout.topMargin: 4
            Layout.bottomMargin: 14
            Layout.fillWidth: !sidebar.collapsed
            Layout.preferredWidth: sidebar.collapsed ? 36 : -1
            Layout.alignment: sidebar.collapsed ? Qt.AlignHCenter : Qt.AlignLeft
            enabled: sidebar.settingsDialog.canCreateFiles
            hoverEnabled: true
            focusPolicy: Qt.StrongFocus
            text: onAdministration ? "+  " + sidebar.settingsDialog.adminCreationLabel
                                   : sidebar.settingsDialog.isWorkspacesOverview ? qsTr("+  New Workspace") : qsTr("+  New")
            Accessible.name: onAdministration ? sidebar.settingsDialog.adminCreationLabel
                                              : sidebar.settingsDialog.isWorkspacesOverview ? qsTr("Create a new workspace")
                                                                                            : qsTr("Create a folder or upload a file")
            ToolTip.visible: sidebar.collapsed && hovered
            ToolTip.delay: 300
            ToolTip.text: tip
            Keys.onBacktabPressed: collapseButton.forceActiveFocus(Qt.BacktabFocusReason)
            onClicked: sidebar.settingsDialog.openNewFileMenu()

            background: Rectangle {
                radius: sidebar.collapsed ? 8 : 9
                color: !newButton.enabled ? (sidebar.dark ? "#353B37" : "#E4EAE6")
                                          : newButton.down ? "#16A34A" : newButton.hovered ? "#2AD564" : "#22C55E"
                border.width: newButton.visualFocus ? 2 : 0
                border.color: "#007C58"
            }
            contentItem: Text {
                text: sidebar.collapsed ? "+" : newButton.text
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.bold: true
                font.pixelSize: sidebar.collapsed ? 20 : 14
                elide: Text.ElideRight
                color: newButton.enabled ? "#FFFFFF" : (sidebar.dark ? "#9AA49E" : "#68776D")
            }
        }

        Repeater {
            id: pages

            model: [
                { name: "pavoroPersonal", label: qsTr("Personal"), icon: "nav-folder.svg", page: SettingsDialog.Files },
                { name: "pavoroFavorites", label: qsTr("Favorites"), icon: "nav-star.svg", page: SettingsDialog.Favorites },
                { name: "pavoroShares", label: qsTr("Shares"), icon: "nav-share.svg", page: SettingsDialog.Shares },
                { name: "pavoroWorkspaces", label: qsTr("Workspaces"), icon: "nav-grid.svg", page: SettingsDialog.Workspaces },
                { name: "pavoroTrash", label: qsTr("Deleted files"), icon: "nav-trash.svg", page: SettingsDialog.Trash }
            ]
            delegate: PavoroNavigationButton {
                required property var modelData

                dark: sidebar.dark
                objectName: modelData.name
                text: modelData.label
                icon.source: "qrc:/pavoro/icons/" + modelData.icon
                collapsed: sidebar.collapsed
                enabled: sidebar.hasAccount
                checked: sidebar.settingsDialog.currentPage === modelData.page
                Layout.fillWidth: !sidebar.collapsed
                Layout.alignment: sidebar.collapsed ? Qt.AlignHCenter : Qt.AlignLeft
                Accessible.role: Accessible.PageTab
                ToolTip.visible: sidebar.collapsed && hovered
                ToolTip.delay: 300
                ToolTip.text: text
                onClicked: sidebar.settingsDialog.currentPage = modelData.page
            }
        }

        // Until the account popup offers it, the administration page is reached from here.
        PavoroNavigationButton {
            dark: sidebar.dark
            objectName: "pavoroAdmin"
            text: qsTr("Administration")
            icon.source: "qrc:/pavoro/icons/nav-grid.svg"
            visible: sidebar.settingsDialog.canAdminister
            collapsed: sidebar.collapsed
            checked: sidebar.settingsDialog.currentPage === SettingsDialog.Administration
            Layout.fillWidth: !sidebar.collapsed
            Layout.alignment: sidebar.collapsed ? Qt.AlignHCenter : Qt.AlignLeft
            Accessible.role: Accessible.PageTab
            ToolTip.visible: sidebar.collapsed && hovered
            ToolTip.delay: 300
            ToolTip.text: text
            onClicked: sidebar.settingsDialog.currentPage = SettingsDialog.Administration
        }

        PavoroNavigationButton {
            id: addAccountButton

            dark: sidebar.dark
            text: qsTr("Add account")
            icon.source: "qrc:/pavoro/icons/nav-add.svg"
            visible: !sidebar.hasAccount
            collapsed: sidebar.collapsed
            Layout.fillWidth: !sidebar.collapsed
            Layout.alignment: sidebar.collapsed ? Qt.AlignHCenter : Qt.AlignLeft
            ToolTip.visible: sidebar.collapsed && hovered
            ToolTip.delay: 300
            ToolTip.text: text
            onClicked: sidebar.settingsDialog.createNewAccount()
        }

        Item {
            Layout.fillHeight: true
        }

        RowLayout {
            visible: !sidebar.collapsed
            Layout.fillWidth: true
            spacing: 4

            PavoroNavigationButton {
                dark: sidebar.dark
                text: qsTr("Sync")
                icon.source: "qrc:/pavoro/icons/nav-sync.svg"
                enabled: sidebar.hasAccount
                checked: sidebar.settingsDialog.currentPage === SettingsDialog.Account
                Layout.fillWidth: true
                ToolTip.visible: sidebar.collapsed && hovered
                ToolTip.delay: 300
                ToolTip.text: text
                onClicked: sidebar.settingsDialog.currentPage = SettingsDialog.Account
            }
            PavoroNavigationButton {
                id: quitButton

                dark: sidebar.dark
                icon.source: "qrc:/pavoro/icons/nav-quit.svg"
                Layout.preferredWidth: 42
                Accessible.name: qsTr("Quit Pavoro")
                ToolTip.visible: hovered
                ToolTip.delay: 300
                ToolTip.text: qsTr("Quit Pavoro")
                Keys.onTabPressed: sidebar.widget.parentFocusWidget.focusNext()
                onClicked: Qt.quit()
            }
        }

        Rectangle {
            visible: !sidebar.collapsed
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            Layout.topMargin: 8
            Layout.bottomMargin: 10
            color: sidebar.dark ? "#414141" : "#E1E5E8"
        }

        RowLayout {
            Layout.alignment: sidebar.collapsed ? Qt.AlignHCenter : Qt.AlignLeft
            Layout.leftMargin: sidebar.collapsed ? 0 : 10
            Layout.rightMargin: sidebar.collapsed ? 0 : 10
            Layout.bottomMargin: sidebar.collapsed ? 4 : 0
            spacing: 8

            IconImage {
                id: storageIcon

                Layout.preferredWidth: 18
                Layout.preferredHeight: 18
                source: "qrc:/pavoro/icons/nav-cloud.svg"
                sourceSize: Qt.size(18, 18)
                color: sidebar.storageColor

                HoverHandler {
                    id: storageHover
                }
                ToolTip.visible: sidebar.collapsed && storageHover.hovered
                ToolTip.delay: 300
                ToolTip.text: sidebar.settingsDialog.storageLabel
            }
            Text {
                visible: !sidebar.collapsed
                text: qsTr("Storage")
                font.pixelSize: 13
                color: sidebar.storageColor
            }
        }

        Item {
            objectName: "pavoroStorageBar"
            visible: !sidebar.collapsed
            Layout.fillWidth: true
            Layout.preferredHeight: 5
            Layout.leftMargin: 10
            Layout.rightMargin: 10
            Accessible.role: Accessible.ProgressBar
            Accessible.name: qsTr("Storage usage")

            Rectangle {
                anchors.fill: parent
                radius: 3
                color: sidebar.dark ? "#494949" : "#E1E5E8"
            }
            Rectangle {
                width: parent.width * sidebar.settingsDialog.storageFraction
                height: parent.height
                radius: 3
                color: "#40D979"
            }
        }

        Text {
            objectName: "pavoroStorageText"
            visible: !sidebar.collapsed
            Layout.fillWidth: true
            Layout.leftMargin: 10
            Layout.rightMargin: 10
            Layout.bottomMargin: 10
            text: sidebar.settingsDialog.storageLabel
            textFormat: Text.PlainText
            font.pixelSize: 11
            wrapMode: Text.Wrap
            color: sidebar.storageColor
        }
    }
}
