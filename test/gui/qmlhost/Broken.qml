import QtQuick

Item {
    width: 10
    thisPropertyDoesNotExist: 3
}
