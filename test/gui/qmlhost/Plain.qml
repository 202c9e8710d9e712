import QtQuick

// A view that shows how its host is dimmed and which context it was given.
Rectangle {
    color: "white"
    opacity: vxQuickWidget.enabled ? 1 : 0.5
    property string contextName: vxContext ? vxContext.objectName : ""
}
