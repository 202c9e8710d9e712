import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

import org.Tessaryn.gui 1.0
import org.Tessaryn.libsync 1.0

Pane {
    id: spacesView

    readonly property real normalSize: 170
    readonly property SpacesBrowser spacesBrowser: vxContext
    readonly property VXQuickWidget widget: vxQuickWidget

    Accessible.role: Accessible.List
    Accessible.name: qsTr("Spaces")

    Connections {
        target: spacesView.widget

        function onFocusFirst() {
            listView.forceActiveFocus(Qt.TabFocusReason);
        }

        function onFocusLast() {
            listView.forceActiveFocus(Qt.TabFocusReason);
        }
    }

    ScrollView {
        id: scrollView

        anchors.fill: parent
        clip: true
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
        ScrollBar.vertical.policy: ScrollBar.AlwaysOn

        ListView {
            id: listView

            anchors.fill: parent
            spacing: 20
            focus: true
            boundsBehavior: Flickable.StopAtBounds
            model: spacesView.spacesBrowser.model

            // Cleared only once complete: clearing it earlier leaves the cards' palette wrong.
            Component.onCompleted: currentIndex = -1

            onCurrentItemChanged: {
                if (currentItem) {
                    spacesView.spacesBrowser.currentSpace = currentItem.space;
                    currentItem.forceActiveFocus(Qt.TabFocusReason);
                } else {
                    spacesView.spacesBrowser.currentSpace = null;
                }
            }

            delegate: FocusScope {
                id: spaceDelegate

                required property string name
                required property string subtitle
                required property string accessibleDescription
                required property Space space
                required property int index

                width: listView.width - scrollView.ScrollBar.vertical.width - 10
                implicitHeight: spacesView.normalSize

                Pane {
                    id: delegatePane

                    anchors.fill: parent
                    clip: true
                    activeFocusOnTab: true
                    focus: true

                    Accessible.name: spaceDelegate.accessibleDescription
                    Accessible.role: Accessible.ListItem
                    Accessible.selectable: true
                    Accessible.selected: spaceDelegate.space === spacesView.spacesBrowser.currentSpace

                    Keys.onBacktabPressed: spacesView.widget.parentFocusWidget.focusPrevious()
                    Keys.onTabPressed: spacesView.widget.parentFocusWidget.focusNext()

                    background: Rectangle {
                        color: spaceDelegate.ListView.isCurrentItem ? scrollView.palette.highlight : scrollView.palette.base
                    }

                    RowLayout {
                        anchors.fill: parent
                        spacing: 10

                        SpaceDelegate {
                            Layout.fillWidth: true
                            Layout.fillHeight: true

                            title: spaceDelegate.name
                            description: spaceDelegate.subtitle
                            imageSource: spaceDelegate.space.image.qmlImageUrl
                            descriptionWrapMode: Text.WordWrap
                        }
                    }

                    MouseArea {
                        anchors.fill: parent
                        onClicked: listView.currentIndex = spaceDelegate.index
                    }
                }
            }
        }
    }
}
