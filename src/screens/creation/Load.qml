import QtQuick
import Velumo.Platform
import Velumo.UI
import Velumo.Screens.Creation

// The progress screen: the photo with the sweeping lines, the mascot, a line of text and the cancel button
// (transparent until the screen shows it).
View {
    id: root
    required property Load screen
    readonly property bool dark: Appearance.dark

    backgroundColor: Appearance.color("Background", dark)

    View {
        id: content
        objectName: "content"
        anchors.fill: parent

        LoadImage2 {
            id: loadImage
            objectName: "loadImage"
            anchors.horizontalCenter: parent.horizontalCenter
            y: 72
            cornerRadius: 16
            clipsToBounds: true
            backgroundColor: Appearance.color("Gray_5", root.dark)

            ImageView {
                objectName: "loadPhoto"
                contentMode: ImageView.ScaleAspectFill
            }
        }

        LoadSticker {
            id: sticker
            objectName: "sticker"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: loadImage.bottom
            anchors.topMargin: 20
            width: 120
            height: 120
        }

        Label {
            id: headline
            objectName: "headline"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: sticker.bottom
            anchors.topMargin: 6
            width: parent.width - 64
            height: 26
            alignment: Qt.AlignHCenter | Qt.AlignVCenter
            text: "Creating your art"
            font: Appearance.font("Outfit-SemiBold", 20)
            textColor: Appearance.color("Adaptive_Black", root.dark)
        }
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: headline.bottom
            anchors.topMargin: 4
            width: parent.width - 64
            height: 20
            alignment: Qt.AlignHCenter | Qt.AlignVCenter
            text: "Nubo is drawing over your photo…"
            font: Appearance.font("Outfit-Regular", 14)
            textColor: Appearance.color("Gray_50", root.dark)
        }

        CustomButton {
            id: cancel
            objectName: "cancel"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 40
            width: 160
            height: 44
            cornerRadius: 22
            backgroundColor: Appearance.color("Gray_10", root.dark)
            highLightColor: Appearance.color("Gray_30", root.dark)
            title: "Cancel"
            titleColor: Appearance.color("Adaptive_Black", root.dark)
            font: Appearance.font("Outfit-SemiBold", 16)
            onTouchUpInside: root.screen.cancelTapped()
        }
    }
}
