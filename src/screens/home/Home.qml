import QtQuick
import Velumo.Platform
import Velumo.Screens.Home

// The home screen until the real one lands: the app's name, a short line and the way to the kit.
View {
    id: home
    required property Home screen
    readonly property bool dark: Appearance.dark

    backgroundColor: Appearance.color("Background", dark)

    Column {
        anchors.centerIn: parent
        spacing: 12

        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 240
            height: 48
            alignment: Qt.AlignHCenter
            text: "Velumo"
            font: Appearance.font("Outfit-Bold", 40)
            textColor: Appearance.color("Purple", home.dark)
        }
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 240
            height: 22
            alignment: Qt.AlignHCenter
            text: "Photo to anime art"
            font: Appearance.font("Outfit-Regular", 17)
            textColor: Appearance.color("Adaptive_Black", home.dark)
        }
        Label {
            objectName: "kitGalleryLink"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 240
            height: 22
            alignment: Qt.AlignHCenter
            text: "Component kit ›"
            font: Appearance.font("Outfit-Medium", 15)
            textColor: Appearance.color("Purple", home.dark)

            TapHandler {
                onTapped: home.screen.openKitGallery()
            }
        }
    }
}
