import QtQuick
import Velumo.Platform
import Velumo.UI

// The kit gallery's layout: every control of the component kit, live. Behaviour is the screen's (C++).
View {
    id: root
    required property KitGalleryScreen screen
    readonly property bool dark: Appearance.dark
    readonly property color ink: Appearance.color("Adaptive_Black", dark)
    readonly property color subtle: Appearance.color("Gray_50", dark)
    readonly property color purple: Appearance.color("Purple", dark)
    readonly property color pink: Appearance.color("Pink", dark)
    readonly property real side: 20
    readonly property real usable: width - 2 * side

    backgroundColor: Appearance.color("Background", dark)

    component SectionTitle: Label {
        width: 340
        height: 22
        font: Appearance.font("Outfit-SemiBold", 17)
        textColor: Appearance.color("Adaptive_Black", Appearance.dark)
    }
    component Caption: Label {
        width: 340
        height: 18
        font: Appearance.font("Outfit-Regular", 13)
        textColor: Appearance.color("Gray_50", Appearance.dark)
    }

    ScrollView {
        id: scroller
        objectName: "galleryScroll"
        anchors.fill: parent
        contentSize: Qt.size(width, page.height + 40)

        Column {
            id: page
            x: root.side
            y: 16
            spacing: 14

            // Header: title; appearance switch and close.
            Label {
                objectName: "galleryTitle"
                width: root.usable
                height: 32
                text: "Component kit"
                font: Appearance.font("Outfit-Bold", 26)
                textColor: root.ink
            }
            Item {
                width: root.usable
                height: 36
                Label {
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    width: 150
                    height: 20
                    text: "Dark appearance"
                    font: Appearance.font("Outfit-Medium", 14)
                    textColor: root.subtle
                }
                SwitchGradient {
                    id: darkSwitch
                    objectName: "darkSwitch"
                    x: 158
                    anchors.verticalCenter: parent.verticalCenter
                    width: 50
                    height: 28
                    value: root.dark
                    color_1: root.pink
                    color_2: root.purple
                    backgroundColor: Appearance.color("Gray_10", root.dark)
                    onValueChanged: root.screen.setDark(value)
                }
                CustomButton {
                    id: closeButton
                    objectName: "closeButton"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: 72
                    height: 32
                    cornerRadius: 16
                    backgroundColor: Appearance.color("Gray_10", root.dark)
                    highLightColor: Appearance.color("Gray_30", root.dark)
                    title: "Close"
                    titleColor: root.ink
                    font: Appearance.font("Outfit-Medium", 14)
                    onTouchUpInside: root.screen.close()
                }
            }
            Caption { text: "Tap, drag and type: everything below is live." }

            SectionTitle { text: "Gradient slider and switch" }
            SliderGradient {
                id: snapSlider
                objectName: "snapSlider"
                width: root.usable
                height: 30
                baseValuex10: 5
                valueSnapCount: 5
                trackHeight: 6
                thumbSize: 24
                trackBackColor: Appearance.color("Gray_10", root.dark)
                trackActive1st: root.pink
                trackActive2st: root.purple
                thumb1st: root.pink
                thumb2st: root.purple
                thumbCenterColor: "white"
            }
            Caption { text: "Five snap values" }
            SliderGradient {
                id: freeSlider
                objectName: "freeSlider"
                width: root.usable
                height: 30
                baseValuex10: 3
                trackHeight: 6
                thumbSize: 24
                trackBackColor: Appearance.color("Gray_10", root.dark)
                trackActive1st: root.purple
                trackActive2st: root.pink
                thumb1st: root.purple
                thumb2st: root.pink
                thumbCenterColor: "white"
            }
            Caption { text: "Continuous" }
            Row {
                spacing: 16
                SwitchGradient { objectName: "switchOn"; width: 56; height: 32; color_1: root.pink; color_2: root.purple
                                 backgroundColor: Appearance.color("Gray_10", root.dark) }
                SwitchGradient { objectName: "switchPink"; width: 56; height: 32; value: false; color_1: root.pink; color_2: root.purple
                                 backgroundColor: Appearance.color("Gray_10", root.dark) }
            }

            SectionTitle { text: "Highlight rows" }
            UIStackViewHighlight {
                id: genderRow
                objectName: "genderRow"
                width: root.usable
                height: 40
                spacing: 8
                distribution: StackView.FillEqually
                buttonClickColor: root.purple
                buttonUnClickColor: Appearance.color("Gray_10", root.dark)
                iconClickColor: "white"
                iconUnClickColor: root.ink
                scaleX100: 104
                View { cornerRadius: 12; Label { anchors.fill: parent; text: "Auto"; alignment: Qt.AlignCenter; font: Appearance.font("Outfit-Medium", 14) } }
                View { cornerRadius: 12; Label { anchors.fill: parent; text: "Female"; alignment: Qt.AlignCenter; font: Appearance.font("Outfit-Medium", 14) } }
                View { cornerRadius: 12; Label { anchors.fill: parent; text: "Male"; alignment: Qt.AlignCenter; font: Appearance.font("Outfit-Medium", 14) } }
            }

            SectionTitle { text: "Chip list" }
            TextCollection {
                id: chips
                objectName: "chips"
                x: -root.side
                width: root.width
                rowHeight: 32
                itemColorPositive: root.purple
                itemColorNegative: Appearance.color("Gray_10", root.dark)
                tintColorPositive: "white"
                tintColorNegative: root.ink
                hasLeftIcon: true
                hasIconPositiveOnly: true
                font: Appearance.font("Outfit-Medium", 13)
                Component.onCompleted: root.screen.prepareChips(chips)
            }

            SectionTitle { text: "Alert and drop-down menu" }
            Row {
                spacing: 12
                CustomButton {
                    objectName: "alertButton"
                    width: 150; height: 44
                    cornerRadius: 22
                    gradientStart: root.pink
                    gradientEnd: root.purple
                    highLightColor: Appearance.color("Gray_30", root.dark)
                    title: "Show alert"
                    titleColor: "white"
                    font: Appearance.font("Outfit-SemiBold", 15)
                    onTouchUpInside: root.screen.showSampleAlert()
                }
                CustomButton {
                    id: menuButton
                    objectName: "menuButton"
                    width: 150; height: 44
                    cornerRadius: 22
                    borderWidth: 2
                    borderColor: root.purple
                    highLightColor: Appearance.color("Gray_10", root.dark)
                    title: "Open menu"
                    titleColor: root.purple
                    font: Appearance.font("Outfit-SemiBold", 15)
                    onTouchUpInside: root.screen.showSampleMenu(menuButton)
                }
            }

            SectionTitle { text: "Styled views" }
            Row {
                spacing: 14
                CustomView {
                    objectName: "customView"
                    width: 100; height: 70
                    cornerRadius: 12
                    borderWidth: 1
                    borderColor: root.ink
                    backgroundColor: Appearance.color("Sub_Red", root.dark)
                    shadowColor: "#55000000"
                    shadowRadius: 8
                }
                CustomView {
                    width: 100; height: 70
                    cornerRadius: 12
                    gradientEnd: root.purple
                }
                GradientView {
                    width: 100; height: 70
                    firstColor: Appearance.color("Sub_Yellow", root.dark)
                    secondColor: root.pink
                }
            }
            Row {
                spacing: 14
                BoxGradient {
                    objectName: "boxStroke"
                    width: 100; height: 70
                    isStroke: true
                    firstColor: root.pink
                    secondColor: root.purple
                    startPoint: Qt.point(0, 50)
                    endPoint: Qt.point(100, 50)
                }
                BoxGradient {
                    width: 100; height: 70
                    firstColor: root.purple
                    secondColor: "#28C8FF"
                }
                IconGradient {
                    id: star
                    objectName: "iconGradient"
                    width: 70; height: 70
                    color_1: root.pink
                    color_2: root.purple
                    Component.onCompleted: root.screen.prepareIcon(star)
                }
            }
            TextGradient {
                objectName: "textGradient"
                width: root.usable; height: 34
                text: "Anime art, your way"
                font: Appearance.font("Outfit-Bold", 28)
                firstColor: root.pink
                secondColor: root.purple
                startPoint: Qt.point(0, 0.5)
                endPoint: Qt.point(1, 0.5)
            }

            SectionTitle { text: "Rounded clipping and borders" }
            Row {
                spacing: 14
                // A picture larger than its frame, cut with the frame's corners.
                View {
                    objectName: "roundedClip"
                    width: 100; height: 80
                    cornerRadius: 20
                    clipsToBounds: true
                    backgroundColor: root.purple
                    ImageView {
                        id: clippedPicture
                        objectName: "clippedPicture"
                        x: -12; y: -12; width: 124; height: 104
                        contentMode: ImageView.ScaleAspectFill
                        Component.onCompleted: root.screen.preparePicture(clippedPicture)
                    }
                }
                // The border lies above the band that crosses it.
                View {
                    objectName: "borderedView"
                    width: 100; height: 80
                    cornerRadius: 20
                    clipsToBounds: true
                    borderWidth: 3
                    borderColor: root.pink
                    backgroundColor: Appearance.color("Gray_10", root.dark)
                    View { objectName: "borderBand"; y: 30; width: 100; height: 20; backgroundColor: root.purple }
                }
                // A picture alone takes its corners without a clip.
                ImageView {
                    id: roundedPicture
                    objectName: "roundedPicture"
                    width: 100; height: 80
                    cornerRadius: 20
                    contentMode: ImageView.ScaleAspectFill
                    Component.onCompleted: root.screen.preparePicture(roundedPicture)
                }
            }

            SectionTitle { text: "Blurs" }
            Item {
                width: root.usable; height: 130
                ImageView {
                    id: blurBackdrop
                    objectName: "blurBackdrop"
                    anchors.fill: parent
                    cornerRadius: 16
                    contentMode: ImageView.ScaleAspectFill
                    Component.onCompleted: root.screen.preparePicture(blurBackdrop)
                }
                VisualEffectView {
                    objectName: "materialPane"
                    x: 12; y: 12; width: parent.width / 2 - 18; height: parent.height - 24
                    cornerRadius: 14
                    effectStyle: VisualEffectView.Regular
                    Label { anchors.centerIn: parent; width: 130; height: 20; text: "Regular material"; alignment: Qt.AlignCenter
                            textColor: root.ink; font: Appearance.font("Outfit-Medium", 13) }
                }
                BlurEffectView {
                    objectName: "blurEffect"
                    x: parent.width / 2 + 6; y: 12; width: parent.width / 2 - 18; height: 50
                    cornerRadius: 14
                    clipsToBounds: true
                    intensity: 0.85
                    Label { anchors.centerIn: parent; width: 130; height: 20; text: "Dark blur"; alignment: Qt.AlignCenter
                            textColor: "white"; font: Appearance.font("Outfit-Medium", 13) }
                }
                UIVisualOpacity {
                    objectName: "visualOpacity"
                    x: parent.width / 2 + 6; y: 68; width: parent.width / 2 - 18; height: 50
                    cornerRadius: 14
                    opac: 40
                    effectStyle: VisualEffectView.Dark
                }
            }
            Row {
                spacing: 14
                UIImageViewBlur {
                    id: blurred
                    objectName: "blurredPicture"
                    width: 160; height: 90
                    blur: 8
                    contentMode: ImageView.ScaleAspectFill
                    cornerRadius: 14
                    Component.onCompleted: root.screen.preparePicture(blurred)
                }
                UIStackViewShadow {
                    y: 23
                    width: 170; height: 44
                    color: "#40000000"
                    cornerRadius: 12
                    backgroundColor: Appearance.color("Gray_5", root.dark)
                    Label { text: "Stack with shadow"; alignment: Qt.AlignCenter; textColor: root.ink; font: Appearance.font("Outfit-Regular", 13) }
                }
            }

            SectionTitle { text: "Text views" }
            UITextViewPlaceholder {
                objectName: "placeholderText"
                width: root.usable; height: 44
                cornerRadius: 12
                backgroundColor: Appearance.color("Gray_5", root.dark)
                borderWidth: 1
                borderColor: Appearance.color("Gray_10", root.dark)
                insetTop: 12; insetBottom: 12; insetLeft: 14; insetRight: 14
                font: Appearance.font("Outfit-Regular", 15)
                placeHolder: "Tell us what you think…"
                placeHolderColor: root.subtle
                textColor: root.ink
            }
            TextField {
                objectName: "textField"
                width: root.usable; height: 44
                cornerRadius: 12
                backgroundColor: Appearance.color("Gray_5", root.dark)
                borderWidth: 1
                borderColor: Appearance.color("Gray_10", root.dark)
                insetLeft: 14; insetRight: 14
                font: Appearance.font("Outfit-Medium", 15)
                placeholder: "Album name"
                placeholderColor: root.subtle
                textColor: root.ink
            }
            TextViewGradient {
                objectName: "textViewGradient"
                width: root.usable; height: 40
                insetTop: 4; insetBottom: 4
                text: "Edit me, gradient and all"
                font: Appearance.font("Outfit-SemiBold", 22)
                firstColor: root.pink
                secondColor: root.purple
                startPoint: Qt.point(0, 0.5)
                endPoint: Qt.point(1, 0.5)
            }

            SectionTitle { text: "Touch areas" }
            Row {
                spacing: 30
                Item {
                    width: 150; height: 60
                    UIViewBiggerPoint {
                        objectName: "biggerPoint"
                        x: 10; y: 10; width: 24; height: 24
                        cornerRadius: 12
                        backgroundColor: root.purple
                        borderWidth: 1
                        borderColor: root.pink
                    }
                    Caption { x: 44; y: 13; width: 106; text: "10 points larger" }
                }
                Item {
                    width: 150; height: 60
                    View { anchors.fill: parent; cornerRadius: 12; backgroundColor: Appearance.color("Gray_5", root.dark) }
                    UIViewPointSubview {
                        anchors.fill: parent
                        View { x: 8; y: 8; width: 44; height: 44; cornerRadius: 12; backgroundColor: root.pink }
                    }
                    Caption { x: 60; y: 21; width: 90; text: "Passes through" }
                }
            }

            SectionTitle { text: "Masonry grid" }
            ImageCollectionView {
                objectName: "masonry"
                x: -root.side
                width: root.width
                height: 300
                columnsCount: root.screen.isPad ? 6 : 3
                contentPadding: Qt.point(12, 12)
                cellsPadding: Qt.point(8, 8)
                items: [
                    { width: 3, height: 4, color: "#FF6FB5" }, { width: 1, height: 1, color: "#7B4DFF" },
                    { width: 4, height: 3, color: "#28C8FF" }, { width: 2, height: 3, color: "#FFC42E" },
                    { width: 1, height: 1, color: "#F24848" }, { width: 3, height: 5, color: "#8F68FF" },
                    { width: 4, height: 3, color: "#FF85C2" }, { width: 1, height: 1, color: "#5AD2A0" },
                    { width: 3, height: 4, color: "#B2B2BC" }
                ]
            }
        }
    }
}
