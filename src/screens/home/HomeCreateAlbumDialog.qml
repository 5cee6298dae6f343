import QtQuick
import Velumo.Platform
import Velumo.UI
import Velumo.Screens.Home

// The new-album dialog: a card with the name field, "Cancel" and "Create". The dialog (C++) behaves.
HomeCreateAlbum {
    id: dialog
    readonly property bool dark: Appearance.dark
    alert: card
    textField: field

    View {
        id: card
        objectName: "createAlbumCard"
        x: (dialog.width - width) / 2
        y: dialog.height * 0.3
        width: Math.min(320, dialog.width - 48)
        height: 196
        cornerRadius: 20
        backgroundColor: Appearance.color("Background", dialog.dark)

        Label {
            x: 20
            y: 20
            width: card.width - 40
            height: 24
            alignment: Qt.AlignHCenter
            text: "New Collection"
            font: Appearance.font("Outfit-SemiBold", 18)
            textColor: Appearance.color("Adaptive_Black", dialog.dark)
        }
        View {
            x: 20
            y: 60
            width: card.width - 40
            height: 48
            cornerRadius: 12
            backgroundColor: Appearance.color("Gray_5", dialog.dark)
            borderWidth: 1
            borderColor: Appearance.color("UnSeen_Line", dialog.dark)
            TextInput {
                id: field
                objectName: "albumNameField"
                anchors.fill: parent
                anchors.leftMargin: 14
                anchors.rightMargin: 14
                verticalAlignment: TextInput.AlignVCenter
                font: Appearance.font("Outfit-Medium", 16)
                color: Appearance.color("Adaptive_Black", dialog.dark)
                selectionColor: Appearance.color("Purple", dialog.dark)
                selectByMouse: true
                clip: true
                onAccepted: dialog.create()
            }
        }
        CustomButton {
            objectName: "createAlbumCancel"
            x: 20
            y: 128
            width: (card.width - 52) / 2
            height: 48
            cornerRadius: 14
            backgroundColor: Appearance.color("Gray_5", dialog.dark)
            highLightColor: Appearance.color("Gray_10", dialog.dark)
            titleColor: Appearance.color("Gray_50", dialog.dark)
            title: "Cancel"
            font: Appearance.font("Outfit-SemiBold", 16)
            onTouchUpInside: dialog.cancel()
        }
        CustomButton {
            objectName: "createAlbumCreate"
            x: 32 + (card.width - 52) / 2
            y: 128
            width: (card.width - 52) / 2
            height: 48
            cornerRadius: 14
            gradientStart: Appearance.color("Pink", dialog.dark)
            gradientEnd: Appearance.color("Purple", dialog.dark)
            titleColor: "white"
            title: "Create"
            font: Appearance.font("Outfit-SemiBold", 16)
            onTouchUpInside: dialog.create()
        }
    }
}
