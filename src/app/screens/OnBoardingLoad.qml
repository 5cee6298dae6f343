import QtQuick
import Velumo.Platform
import Velumo.UI
import Velumo.Screens.Creation
import Velumo.App.Screens

// The onboarding's progress screen: the photo under the sweeping lines while the art is made; then the
// before/after wipe in the same frame, and the save button where the cancel button was.
View {
    id: root
    required property OnBoardingLoad screen
    readonly property bool dark: Appearance.dark

    backgroundColor: Appearance.color("Background", dark)

    View {
        id: content
        objectName: "content"
        anchors.fill: parent

        // The photo stays in the frame while the effect fades out and the wipe fades in.
        ImageView {
            objectName: "imageBack"
            x: loadImage.x
            y: loadImage.y
            width: loadImage.width
            height: loadImage.height
            cornerRadius: 16
            clipsToBounds: true
            contentMode: ImageView.ScaleAspectFill
        }
        BeforeAfterPreview {
            objectName: "imageView"
            x: loadImage.x
            y: loadImage.y
            width: loadImage.width
            height: loadImage.height
            cornerRadius: 16
            clipsToBounds: true
        }

        View {
            id: loader
            objectName: "loader"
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
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.top: sticker.bottom
                anchors.topMargin: 6
                width: parent.width - 64
                height: 30
                alignment: Qt.AlignHCenter | Qt.AlignVCenter
                text: "Creating your first art"
                font: Appearance.font("Outfit-SemiBold", 20)
                textColor: Appearance.color("Adaptive_Black", root.dark)
            }
            Label {
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.top: headline.bottom
                anchors.topMargin: 4
                width: parent.width - 64
                height: 22
                alignment: Qt.AlignHCenter | Qt.AlignVCenter
                text: "Nubo is drawing over your photo…"
                font: Appearance.font("Outfit-Regular", 14)
                textColor: Appearance.color("Gray_50", root.dark)
            }
        }

        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            y: loadImage.y + loadImage.height + 28
            width: parent.width - 64
            height: 64
            numberOfLines: 2
            alignment: Qt.AlignHCenter | Qt.AlignVCenter
            opacity: saveButton.opacity
            text: "Here it is. Save it to your library."
            font: Appearance.font("Outfit-SemiBold", 18)
            textColor: Appearance.color("Adaptive_Black", root.dark)
        }

        // Back to the onboarding's first screen for another try; there once the art is shown, as Save is.
        CustomButton {
            objectName: "back"
            x: 16
            y: 20
            width: 40
            height: 40
            cornerRadius: 20
            backgroundColor: Appearance.color("Gray_5", root.dark)
            highLightColor: Appearance.color("Gray_30", root.dark)
            opacity: saveButton.opacity
            visible: opacity > 0.01
            onTouchUpInside: root.screen.backAc()
            ResultIcon {
                anchors.centerIn: parent
                width: 20
                height: 20
                lineWidth: 2
                name: "Back"
                tintColor: Appearance.color("Adaptive_Black", root.dark)
            }
        }

        CustomButton {
            id: saveButton
            objectName: "save"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 24
            anchors.bottomMargin: 40
            height: 56
            cornerRadius: 28
            gradientStart: Appearance.color("Pink", root.dark)
            gradientEnd: Appearance.color("Purple", root.dark)
            highLightColor: Appearance.color("Gray_30", root.dark)
            title: "Save"
            titleColor: "white"
            font: Appearance.font("Outfit-SemiBold", 18)
            onTouchUpInside: root.screen.saveAc()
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
