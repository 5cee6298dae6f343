import QtQuick
import Velumo.Platform
import Velumo.UI
import Velumo.App.Screens

// The feedback composer: a dimmed backdrop and a card with the title, a text field and the actions.
View {
    id: root
    required property FeedbackComposer screen
    readonly property bool dark: Appearance.dark
    readonly property color ink: Appearance.color("Adaptive_Black", dark)

    backgroundColor: Appearance.color("Overlay", dark)

    View {
        id: card
        objectName: "feedbackCard"
        anchors.centerIn: parent
        width: Math.min(parent.width - 40, 360)
        height: 280
        cornerRadius: 24
        backgroundColor: Appearance.color("Background", root.dark)

        Label {
            anchors.top: parent.top
            anchors.topMargin: 22
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width - 40
            height: 26
            alignment: Qt.AlignHCenter
            text: root.screen.title
            font: Appearance.font("Outfit-SemiBold", 20)
            textColor: root.ink
        }
        View {
            id: field
            anchors.top: parent.top
            anchors.topMargin: 64
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width - 40
            height: 132
            cornerRadius: 14
            backgroundColor: Appearance.color("Gray_5", root.dark)

            TextEdit {
                id: editor
                objectName: "feedbackText"
                anchors.fill: parent
                anchors.margins: 12
                wrapMode: TextEdit.Wrap
                font: Appearance.font("Outfit-Regular", 16)
                color: root.ink
                selectionColor: Appearance.color("Purple", root.dark)
                focus: true
                onTextChanged: root.screen.text = text
            }
            Label {
                anchors.left: parent.left
                anchors.top: parent.top
                anchors.margins: 12
                width: parent.width - 24
                height: 20
                visible: editor.text.length === 0
                text: "Tell us what we can do better"
                font: Appearance.font("Outfit-Regular", 16)
                textColor: Appearance.color("Gray_50", root.dark)
            }
        }
        CustomButton {
            objectName: "cancelButton"
            anchors.left: field.left
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 20
            width: (field.width - 12) / 2
            height: 44
            cornerRadius: 22
            backgroundColor: Appearance.color("Gray_5", root.dark)
            highLightColor: Appearance.color("Gray_30", root.dark)
            title: "Cancel"
            titleColor: root.ink
            font: Appearance.font("Outfit-SemiBold", 16)
            onTouchUpInside: root.screen.cancel()
        }
        CustomButton {
            objectName: "sendButton"
            anchors.right: field.right
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 20
            width: (field.width - 12) / 2
            height: 44
            cornerRadius: 22
            opacity: root.screen.canSend ? 1 : 0.4
            gradientStart: Appearance.color("Pink", root.dark)
            gradientEnd: Appearance.color("Purple", root.dark)
            highLightColor: Appearance.color("Gray_30", root.dark)
            title: "Send"
            titleColor: "white"
            font: Appearance.font("Outfit-SemiBold", 16)
            onTouchUpInside: root.screen.send()
        }
    }
}
