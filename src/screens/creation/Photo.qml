import QtQuick
import Velumo.Platform
import Velumo.Screens.Creation

// The photo picking screen: header with close, files and camera; album chips; the square grid; the access
// banner (placed by the screen's allowMargin).
View {
    id: root
    required property Photo screen
    readonly property bool dark: Appearance.dark
    readonly property color ink: Appearance.color("Adaptive_Black", dark)
    readonly property color purple: Appearance.color("Purple", dark)

    backgroundColor: Appearance.color("Background", dark)

    component HeaderButton: View {
        id: button
        property alias text: caption.text
        signal tapped()
        width: caption.implicitWidth + 28
        height: 34
        cornerRadius: 17
        backgroundColor: Appearance.color("Gray_10", root.dark)
        Label {
            id: caption
            anchors.centerIn: parent
            width: implicitWidth
            height: 20
            alignment: Qt.AlignCenter
            font: Appearance.font("Outfit-SemiBold", 14)
            textColor: root.purple
        }
        TapHandler { onTapped: button.tapped() }
    }

    Item {
        id: header
        x: 0
        y: 8
        width: root.width
        height: 52

        View {
            id: closeButton
            objectName: "closeButton"
            Accessible.name: "Close"
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            width: 34
            height: 34
            cornerRadius: 17
            backgroundColor: Appearance.color("Gray_10", root.dark)
            Repeater {
                model: [45, -45]
                Rectangle {
                    required property int modelData
                    anchors.centerIn: parent
                    width: 14
                    height: 2
                    radius: 1
                    rotation: modelData
                    color: root.ink
                }
            }
            TapHandler { onTapped: root.screen.close() }
        }
        Label {
            x: closeButton.x + closeButton.width + 12
            anchors.verticalCenter: parent.verticalCenter
            width: 120
            height: 26
            text: "Photos"
            font: Appearance.font("Outfit-Bold", 22)
            textColor: root.ink
        }
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            HeaderButton {
                objectName: "fileButton"
                text: "Files"
                onTapped: root.screen.openFile()
            }
            HeaderButton {
                objectName: "cameraButton"
                text: "Camera"
                onTapped: root.screen.openCamera()
            }
        }
    }

    PhotoAlbum {
        id: chips
        objectName: "photoAlbum"
        x: 0
        y: header.y + header.height + 6
        width: root.width
        rowHeight: 32
        itemColorPositive: root.purple
        itemColorNegative: Appearance.color("Gray_10", root.dark)
        tintColorPositive: "white"
        tintColorNegative: root.ink
        Component.onCompleted: root.screen.attachAlbumRow(chips)
    }

    GridView {
        id: grid
        objectName: "photoCol"
        x: 0
        y: chips.y + 32 + 10
        width: root.width
        height: root.height - y
        clip: true
        leftMargin: 5
        rightMargin: 5
        bottomMargin: 20
        cellWidth: (width - 10) / root.screen.columns
        cellHeight: cellWidth
        reuseItems: true
        cacheBuffer: cellHeight * 2
        boundsBehavior: Flickable.StopAtBounds
        model: root.screen.photos

        delegate: Item {
            id: slot
            required property int index
            width: grid.cellWidth
            height: grid.cellHeight
            PhotoCell {
                objectName: "photoCell"
                anchors.centerIn: parent
                width: root.screen.cellSide
                height: root.screen.cellSide
                cornerRadius: 6
                backgroundColor: Appearance.color("Gray_5", root.dark)
                row: slot.index
                TapHandler { onTapped: root.screen.didSelectItem(slot.index) }
            }
        }
        Binding {
            target: root.screen
            property: "gridWidth"
            value: grid.width
        }
    }

    Label {
        objectName: "emptyLabel"
        visible: root.screen.empty && root.screen.allowMargin < 0
        anchors.horizontalCenter: parent.horizontalCenter
        y: grid.y + 120
        width: root.width - 60
        height: 56
        numberOfLines: 2
        alignment: Qt.AlignCenter
        text: "No pictures here yet.\nOpen a file or take a photo."
        font: Appearance.font("Outfit-Medium", 15)
        textColor: Appearance.color("Gray_50", root.dark)
    }

    View {
        id: banner
        objectName: "allowBanner"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: root.screen.allowMargin
        width: root.width - 32
        height: 124
        cornerRadius: 20
        backgroundColor: Appearance.color("Gray_10", root.dark)

        Label {
            x: 20
            y: 16
            width: parent.width - 40
            height: 56
            numberOfLines: 2
            text: "Velumo cannot open your pictures folder. Allow access to pick a photo."
            font: Appearance.font("Outfit-Medium", 15)
            textColor: root.ink
        }
        View {
            objectName: "allowButton"
            x: 20
            y: 72
            width: parent.width - 40
            height: 36
            cornerRadius: 18
            backgroundColor: root.purple
            Label {
                anchors.centerIn: parent
                width: 160
                height: 20
                alignment: Qt.AlignCenter
                text: "Allow access"
                font: Appearance.font("Outfit-SemiBold", 15)
                textColor: "white"
            }
            TapHandler { onTapped: root.screen.allowAccess() }
        }
    }
}
