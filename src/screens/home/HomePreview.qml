import QtQuick
import Velumo.Platform
import Velumo.Screens.Home

// The theme preview's layout: a sheet from the bottom with the carousel, the theme's name, the strip of its
// sample sets and the two ways to a photo. Behaviour is the screen's (C++).
View {
    id: root
    required property HomePreviewScreen screen
    readonly property bool dark: Appearance.dark
    readonly property color ink: Appearance.color("Adaptive_Black", dark)

    focus: true
    Keys.onRightPressed: carousel.step(1)
    Keys.onLeftPressed: carousel.step(-1)
    Keys.onEscapePressed: root.screen.close()

    View {
        id: content
        objectName: "previewContent"
        anchors.fill: parent

        View {
            // Dims the screen below the sheet.
            anchors.fill: parent
            backgroundColor: Qt.rgba(0, 0, 0, 0.35)
        }
        Item {
            // A tap above the sheet closes it. Only there: a handler under the whole screen would also take
            // the taps on the sheet's own buttons (the camera's among them) and close it under them.
            objectName: "previewDismissArea"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: sheet.top
            TapHandler {
                onTapped: root.screen.close()
            }
        }

        View {
            id: sheet
            objectName: "previewSheet"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.bottomMargin: -28
            height: Math.min(parent.height - 40, 720)
            cornerRadius: 28
            backgroundColor: Appearance.color("Background", root.dark)

            View {
                anchors.horizontalCenter: parent.horizontalCenter
                y: 10
                width: 40
                height: 5
                cornerRadius: 2.5
                backgroundColor: Appearance.color("Gray_30", root.dark)
            }
            Label {
                objectName: "previewTitle"
                x: 20
                y: 26
                width: parent.width - 88
                height: 34
                text: root.screen.themeTitle
                font: Appearance.font("Outfit-Bold", 26)
                textColor: root.ink
            }
            View {
                objectName: "previewClose"
                anchors.right: parent.right
                anchors.rightMargin: 16
                y: 22
                width: 40
                height: 40
                cornerRadius: 20
                backgroundColor: Appearance.color("Gray_10", root.dark)
                Label {
                    anchors.fill: parent
                    alignment: Qt.AlignCenter
                    text: "\u2715"
                    font: Appearance.font("Outfit-SemiBold", 16)
                    textColor: root.ink
                }
                TapHandler {
                    onTapped: root.screen.close()
                }
            }

            HomeCarousel {
                id: carousel
                objectName: "carousel"
                anchors.left: parent.left
                anchors.right: parent.right
                y: 76
                height: Math.max(200, sheet.height - 76 - 260)
            }

            Label {
                x: 20
                anchors.top: carousel.bottom
                anchors.topMargin: 18
                width: parent.width - 40
                height: 20
                text: "Samples"
                font: Appearance.font("Outfit-SemiBold", 15)
                textColor: Appearance.color("Gray_50", root.dark)
            }
            HomePreviewStack {
                id: strip
                objectName: "sampleStrip"
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.top: carousel.bottom
                anchors.topMargin: 48
                width: implicitWidth > 0 ? implicitWidth : 300
                height: 64
            }

            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.top: strip.bottom
                anchors.topMargin: 26
                spacing: 12
                View {
                    objectName: "previewPickPhoto"
                    width: sheet.width - 40 - 64
                    height: 52
                    cornerRadius: 26
                    backgroundColor: Appearance.color("Purple", root.dark)
                    Label {
                        anchors.fill: parent
                        alignment: Qt.AlignCenter
                        text: "Choose a photo"
                        font: Appearance.font("Outfit-SemiBold", 17)
                        textColor: Appearance.color("White", root.dark)
                    }
                    TapHandler {
                        onTapped: root.screen.pickPhoto()
                    }
                }
                View {
                    objectName: "previewCamera"
                    width: 52
                    height: 52
                    cornerRadius: 26
                    backgroundColor: Appearance.color("Gray_10", root.dark)
                    Item {
                        // A camera: body, lens and viewfinder bump.
                        anchors.centerIn: parent
                        width: 26
                        height: 20
                        Rectangle {
                            x: 8
                            y: 0
                            width: 10
                            height: 5
                            radius: 1.5
                            color: root.ink
                        }
                        Rectangle {
                            y: 3
                            width: 26
                            height: 17
                            radius: 4
                            color: "transparent"
                            border.width: 2
                            border.color: root.ink
                        }
                        Rectangle {
                            x: 8
                            y: 6.5
                            width: 10
                            height: 10
                            radius: 5
                            color: "transparent"
                            border.width: 2
                            border.color: root.ink
                        }
                    }
                    TapHandler {
                        onTapped: root.screen.openCam()
                    }
                }
            }
        }
    }

    Component.onCompleted: root.screen.setOutlets(content, carousel)
}
