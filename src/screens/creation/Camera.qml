import QtQuick
import Velumo.Platform
import Velumo.Screens.Creation

// The camera: the live preview with the taken picture and the shutter flash over it; below, close, the
// shutter (before a shot) or "Again" (after it), and the Flip/Done label.
View {
    id: root
    required property Camera screen
    readonly property real previewHeight: Math.min(width * 4 / 3, height - 200)

    backgroundColor: "black"

    CameraCapture {
        id: media
        objectName: "media"
        x: 0
        y: 48
        width: root.width
        height: root.previewHeight
        cornerRadius: 24
        backgroundColor: "#17171a"
    }
    ImageView {
        objectName: "imageCapture"
        x: media.x
        y: media.y
        width: media.width
        height: media.height
        contentMode: ImageView.ScaleAspectFill
        cornerRadius: 24
        clipsToBounds: true
    }
    View {
        objectName: "snapBlack"
        x: media.x
        y: media.y
        width: media.width
        height: media.height
        cornerRadius: 24
        backgroundColor: "black"
    }

    Item {
        id: controls
        x: 0
        y: media.y + media.height
        width: root.width
        height: root.height - y

        Label {
            objectName: "closeLabel"
            x: 24
            anchors.verticalCenter: parent.verticalCenter
            width: 80
            height: 44
            text: "Close"
            font: Appearance.font("Outfit-SemiBold", 17)
            textColor: "white"
            TapHandler { onTapped: root.screen.close() }
        }

        View {
            id: toolShoot
            objectName: "toolShoot"
            Accessible.name: "Take Photo"
            anchors.centerIn: parent
            width: 78
            height: 78
            enabled: opacity > 0.5
            cornerRadius: 39
            borderWidth: 4
            borderColor: "white"
            View {
                objectName: "recordB"
                anchors.centerIn: parent
                width: 62
                height: 62
                cornerRadius: 31
                backgroundColor: "white"
            }
            TapHandler { onTapped: root.screen.record() }
        }

        View {
            objectName: "toolUnShoot"
            anchors.centerIn: parent
            width: 110
            height: 44
            enabled: opacity > 0.5
            cornerRadius: 22
            backgroundColor: "#3a3a3c"
            Label {
                anchors.centerIn: parent
                width: 90
                height: 22
                alignment: Qt.AlignCenter
                text: "Again"
                font: Appearance.font("Outfit-SemiBold", 17)
                textColor: "white"
            }
            TapHandler { onTapped: root.screen.again() }
        }

        Label {
            objectName: "flipOrDone"
            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.verticalCenter: parent.verticalCenter
            width: 80
            height: 44
            alignment: Qt.AlignRight | Qt.AlignVCenter
            text: "Flip"
            font: Appearance.font("Outfit-SemiBold", 17)
            textColor: "white"
            TapHandler { onTapped: root.screen.flipOrDoneTapped() }
        }
    }
}
