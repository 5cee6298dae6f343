import QtQuick
import Velumo.Platform
import Velumo.UI
import Velumo.Screens.Creation

// The strength and theme screen: the photo, the theme row (its picker pops over it), the gender switch,
// the strength slider and the generate button.
View {
    id: root
    required property StrengthAdjust screen
    readonly property bool dark: Appearance.dark
    readonly property color ink: Appearance.color("Adaptive_Black", dark)
    readonly property color subtle: Appearance.color("Gray_50", dark)
    readonly property color panel: Appearance.color("Gray_5", dark)
    readonly property color purple: Appearance.color("Purple", dark)

    backgroundColor: Appearance.color("Background", dark)

    Item {
        id: bar
        y: 44
        width: parent.width
        height: 44

        View {
            objectName: "closeButton"
            Accessible.name: "Close"
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            width: 36
            height: 36
            cornerRadius: 18
            backgroundColor: root.panel
            Label {
                anchors.fill: parent
                alignment: Qt.AlignCenter
                text: "\u00d7"
                font: Appearance.font("Outfit-Medium", 24)
                textColor: root.ink
            }
            TapHandler { onTapped: root.screen.close() }
        }
        Label {
            anchors.centerIn: parent
            width: 220
            height: 24
            alignment: Qt.AlignCenter
            text: "Strength & theme"
            font: Appearance.font("Outfit-SemiBold", 18)
            textColor: root.ink
        }
        // Changing the photo from here stays hidden, as the photo screen is one step back.
        View {
            objectName: "pickImageButton"
            visible: false
            anchors.right: parent.right
            anchors.rightMargin: 16
            width: 36
            height: 36
            TapHandler { onTapped: root.screen.pickImage() }
        }
    }

    View {
        id: gallery
        objectName: "gallery"
        anchors.top: bar.bottom
        anchors.topMargin: 12
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.right: parent.right
        anchors.rightMargin: 20
        anchors.bottom: controls.top
        anchors.bottomMargin: 20
    }

    Column {
        id: controls
        x: 20
        width: parent.width - 40
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 28
        spacing: 14

        View {
            id: themeRow
            objectName: "themeRow"
            width: parent.width
            height: 60
            cornerRadius: 18
            backgroundColor: root.panel

            ImageView {
                objectName: "themeImg"
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                width: 44
                height: 44
                cornerRadius: 22
                clipsToBounds: true
                contentMode: ImageView.ScaleAspectFill
                borderWidth: 2
                borderColor: root.purple
            }
            Label {
                x: 64
                y: 11
                width: parent.width - 110
                height: 16
                text: "Theme"
                font: Appearance.font("Outfit-Regular", 12)
                textColor: root.subtle
            }
            Label {
                objectName: "themeName"
                x: 64
                y: 28
                width: parent.width - 110
                height: 22
                font: Appearance.font("Outfit-SemiBold", 16)
                textColor: root.ink
            }
            Label {
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                width: 90
                height: 20
                alignment: Qt.AlignRight | Qt.AlignVCenter
                text: "Change"
                font: Appearance.font("Outfit-Medium", 14)
                textColor: root.purple
            }
            TapHandler { onTapped: root.screen.themeSelect() }
        }

        StrengthGender {
            id: genderSwitch
            objectName: "genderSwitch"
            width: parent.width
            height: 40
            spacing: 10
            distribution: StackView.FillEqually
            notification: "strengthAdjust.gender.switch"
            buttonClickColor: root.purple
            buttonUnClickColor: root.panel
            iconClickColor: "white"
            iconUnClickColor: root.ink
            scaleX100: 100

            component GenderItem: View {
                property alias title: itemLabel.text
                cornerRadius: 20
                Label {
                    id: itemLabel
                    anchors.fill: parent
                    alignment: Qt.AlignCenter
                    font: Appearance.font("Outfit-SemiBold", 14)
                    textColor: root.ink
                }
            }
            GenderItem { objectName: "genderDefault"; title: "Default" }
            GenderItem { objectName: "genderMale"; title: "Male" }
            GenderItem { objectName: "genderFemale"; title: "Female" }
        }

        Item {
            width: parent.width
            height: 22
            Label {
                id: intensityTitle
                width: implicitWidth
                height: 22
                text: "Intensity"
                font: Appearance.font("Outfit-SemiBold", 15)
                textColor: root.ink
            }
            View {
                objectName: "explainButton"
                x: intensityTitle.width + 8
                anchors.verticalCenter: parent.verticalCenter
                width: 18
                height: 18
                cornerRadius: 9
                borderWidth: 1.5
                borderColor: root.subtle
                Label {
                    anchors.fill: parent
                    alignment: Qt.AlignCenter
                    text: "i"
                    font: Appearance.font("Outfit-Bold", 11)
                    textColor: root.subtle
                }
                TapHandler { onTapped: root.screen.explainIntensity() }
            }
            Label {
                anchors.right: parent.right
                width: parent.width - 120
                height: 22
                alignment: Qt.AlignRight | Qt.AlignVCenter
                text: "closer to photo · more art"
                font: Appearance.font("Outfit-Regular", 12)
                textColor: root.subtle
            }
        }

        StrengthSlider {
            id: slider
            objectName: "strengthSlider"
            width: parent.width
            height: 48
        }

        CustomButton {
            objectName: "generateButton"
            width: parent.width
            height: 56
            cornerRadius: 28
            gradientStart: Appearance.color("Pink", root.dark)
            gradientEnd: root.purple
            highLightColor: Appearance.color("Highlight", root.dark)
            title: "Generate"
            titleColor: "white"
            font: Appearance.font("Outfit-Bold", 18)
            onTouchUpInside: root.screen.generate()
        }
    }

    StrengthThemePopup {
        id: themePicker
        objectName: "themePicker"
        x: 12
        width: parent.width - 24
        height: 124
        y: controls.y + themeRow.y - height - 8
        cornerRadius: 22
        backgroundColor: Appearance.color("Background", root.dark)
        borderWidth: 1
        borderColor: Appearance.color("UnSeen_Line", root.dark)

        ScrollView {
            id: themeScroll
            objectName: "themeScroll"
            anchors.fill: parent
            contentSize: Qt.size(themeTiles.implicitWidth + 32, height)

            StrengthTheme {
                id: themeTiles
                objectName: "themeTiles"
                x: 16
                y: 16
                width: Math.max(1, implicitWidth)
                height: 88
            }
        }
    }
}
