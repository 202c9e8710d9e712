import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

import org.Tessaryn.gui 1.0
import org.Tessaryn.libsync 1.0
import org.Tessaryn.resources 1.0

// The navigation bar above the pages for brandings of their own: the accounts,
// adding one, the Activity and Settings pages, the branding's links and Quit.
Pane {
    id: bar

    readonly property SettingsDialog settingsDialog: vxContext
    readonly property VXQuickWidget widget: vxQuickWidget

    Accessible.name: qsTr("Navigation bar")

    Component.onCompleted: {
        // Native tool tip windows arrived after 6.4; where the toolkit has them, use them.
        const tip = bar.ToolTip.toolTip;
        if (tip && "popupType" in tip) {
            tip.popupType = 2;
        }
    }

    Connections {
        target: bar.widget

        function onFocusFirst() {
            if (accounts.count > 0) {
                accounts.itemAt(0).forceActiveFocus(Qt.TabFocusReason);
            } else {
                addAccountButton.forceActiveFocus(Qt.TabFocusReason);
            }
        }

        function onFocusLast() {
            quitButton.forceActiveFocus(Qt.TabFocusReason);
        }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0
        opacity: bar.widget.enabled ? 1 : 0.5

        Repeater {
            id: accounts

            model: AccountManager.accounts
            delegate: AccountButton {
                id: accountButton

                required property AccountState modelData
                required property int index
                readonly property Account account: modelData.account

                function refreshAvatar() {
                    // The same URL once more: the provider is asked anew only after a change.
                    icon.source = "";
                    if (account && account.hasAvatar) {
                        icon.source = QMLResources.resourcePath2("avatar", account.uid, enabled);
                    }
                }

                objectName: "accountBarAccount"
                Layout.fillHeight: true
                Layout.fillWidth: true
                Layout.maximumWidth: widthHint
                text: account ? account.hostName : ""
                altText: account ? account.initials : ""
                icon.cache: false
                gradient: account ? account.avatarGradient : Gradient.AfricanField
                solidColor: Theme.avatarColor
                solidColorChecked: Theme.avatarColorChecked
                checkable: false
                checked: bar.settingsDialog.currentAccount === account
                hoverEnabled: true
                Accessible.role: Accessible.PageTab
                Accessible.name: account ? account.displayNameWithHost : ""
                Keys.onBacktabPressed: event => {
                    if (index === 0) {
                        bar.widget.parentFocusWidget.focusPrevious();
                    } else {
                        event.accepted = false;
                    }
                }
                onClicked: bar.settingsDialog.currentAccount = account
                onEnabledChanged: refreshAvatar()
                Component.onCompleted: refreshAvatar()

                Connections {
                    target: accountButton.account

                    function onAvatarChanged() {
                        accountButton.refreshAvatar();
                    }
                }

                // The display name comes from the server: shown as it is, never as markup.
                ToolTip {
                    id: accountTip

                    objectName: "accountBarToolTip"
                    visible: accountButton.hovered
                    delay: 500
                    text: accountButton.account ? accountButton.account.davDisplayName + "\n" + accountButton.account.url : ""
                    contentItem: Text {
                        text: accountTip.text
                        textFormat: Text.PlainText
                        font: accountTip.font
                        color: accountTip.palette.toolTipText
                    }
                    Component.onCompleted: {
                        if ("popupType" in accountTip) {
                            accountTip.popupType = 2;
                        }
                    }
                }
            }
        }

        AccountButton {
            id: addAccountButton

            objectName: "accountBarAddAccount"
            Layout.fillHeight: true
            Layout.maximumWidth: widthHint
            visible: Theme.multiAccount || accounts.count === 0
            text: qsTr("Add Account")
            icon.source: QMLResources.resourcePath("core", "plus-solid", enabled)
            Keys.onBacktabPressed: event => {
                if (accounts.count === 0) {
                    bar.widget.parentFocusWidget.focusPrevious();
                } else {
                    event.accepted = false;
                }
            }
            onClicked: bar.settingsDialog.createNewAccount()
        }

        Item {
            Layout.fillWidth: true
        }

        AccountButton {
            objectName: "accountBarActivity"
            Layout.fillHeight: true
            Layout.maximumWidth: widthHint
            text: qsTr("Activity")
            icon.source: QMLResources.resourcePath("core", "activity", enabled)
            checked: bar.settingsDialog.currentPage === SettingsDialog.Activity
            Accessible.role: Accessible.PageTab
            onClicked: bar.settingsDialog.currentPage = SettingsDialog.Activity
        }

        AccountButton {
            objectName: "accountBarSettings"
            Layout.fillHeight: true
            Layout.maximumWidth: widthHint
            text: qsTr("Settings")
            icon.source: QMLResources.resourcePath("core", "settings", enabled)
            checked: bar.settingsDialog.currentPage === SettingsDialog.Settings
            Accessible.role: Accessible.PageTab
            onClicked: bar.settingsDialog.currentPage = SettingsDialog.Settings
        }

        Repeater {
            model: Theme.urlButtons
            delegate: AccountButton {
                required property urlbuttondata modelData

                objectName: "accountBarLink"
                Layout.fillHeight: true
                Layout.maximumWidth: widthHint
                text: modelData.name
                icon.source: QMLResources.resourcePath("universal", modelData.icon, enabled)
                onClicked: Qt.openUrlExternally(modelData.url)
            }
        }

        AccountButton {
            id: quitButton

            objectName: "accountBarQuit"
            Layout.fillHeight: true
            Layout.maximumWidth: widthHint
            text: qsTr("Quit")
            icon.source: QMLResources.resourcePath("core", "quit", enabled)
            Keys.onTabPressed: bar.widget.parentFocusWidget.focusNext()
            onClicked: Qt.quit()
        }
    }
}
