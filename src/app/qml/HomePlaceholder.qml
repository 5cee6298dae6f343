import QtQuick
import Velumo.UI

// The home screen until the real one lands: the app's name and a short line.
Rectangle {
    id: home
    color: "#FFFFFF"

    Column {
        anchors.centerIn: parent
        spacing: 12

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Velumo"
            font.family: "Outfit"
            font.pixelSize: 40
            font.weight: Font.Bold
            color: "#7B4DFF"
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Photo to anime art"
            font.family: "Outfit"
            font.pixelSize: 17
            color: "#333333"
        }
        Text {
            objectName: "kitGalleryLink"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Component kit ›"
            font.family: "Outfit"
            font.weight: Font.Medium
            font.pixelSize: 15
            color: "#7B4DFF"

            TapHandler {
                onTapped: KitGalleryLauncher.open(home)
            }
        }
    }
}
