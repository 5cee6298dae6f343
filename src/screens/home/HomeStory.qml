import QtQuick
import Velumo.Platform
import Velumo.Screens.Home

// The story viewer's layout: the picture over the whole screen, the step bars at the top, the theme's name
// and "Try this theme" at the bottom. Behaviour is the screen's (C++).
View {
    id: root
    required property HomeStoryScreen screen
    readonly property bool dark: Appearance.dark

    focus: true
    Keys.onRightPressed: root.screen.forward()
    Keys.onLeftPressed: root.screen.back()
    Keys.onEscapePressed: root.screen.close()

    View {
        id: container
        objectName: "storyContainer"
        anchors.fill: parent
        backgroundColor: Appearance.color("Black", root.dark)

        ThemeWipe {
            id: picture
            objectName: "storyImage"
            anchors.fill: parent
            wiping: false
            backgroundColor: Appearance.color("Black", root.dark)
        }
        GradientLayer {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: 120
            colors: [Qt.rgba(0, 0, 0, 0.45), Qt.rgba(0, 0, 0, 0)]
        }
        GradientLayer {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 220
            colors: [Qt.rgba(0, 0, 0, 0), Qt.rgba(0, 0, 0, 0.6)]
        }
        StackView {
            id: steps
            objectName: "storyStep"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            anchors.topMargin: 14
            height: 3
            spacing: 4
            distribution: StackView.FillEqually
        }
        Label {
            objectName: "storyClose"
            Accessible.name: "Close"
            anchors.right: parent.right
            anchors.top: steps.bottom
            anchors.rightMargin: 8
            anchors.topMargin: 8
            width: 44
            height: 44
            alignment: Qt.AlignCenter
            text: "\u2715"
            font: Appearance.font("Outfit-SemiBold", 20)
            textColor: Appearance.color("White", root.dark)
            TapHandler {
                onTapped: root.screen.close()
            }
        }
        Label {
            objectName: "storyTitle"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: tryButton.top
            anchors.leftMargin: 24
            anchors.rightMargin: 24
            anchors.bottomMargin: 14
            height: 34
            alignment: Qt.AlignHCenter | Qt.AlignVCenter
            text: root.screen.shownTitle
            font: Appearance.font("Outfit-Bold", 26)
            textColor: Appearance.color("White", root.dark)
        }
        View {
            id: tryButton
            objectName: "storyTry"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 44
            width: 220
            height: 52
            cornerRadius: 26
            backgroundColor: Appearance.color("Purple", root.dark)
            Label {
                anchors.fill: parent
                alignment: Qt.AlignCenter
                text: "Try this theme"
                font: Appearance.font("Outfit-SemiBold", 17)
                textColor: Appearance.color("White", root.dark)
            }
            TapHandler {
                onTapped: root.screen.tryPhoto()
            }
        }
    }

    Component.onCompleted: root.screen.setOutlets(container, steps, picture)
}
