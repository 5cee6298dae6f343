import QtQuick
import Velumo.Platform
import Velumo.UI
import Velumo.App.Screens

// The onboarding's first screen: the video fills the screen; the invitation sits on a shade at the bottom.
View {
    id: root
    required property OnBoarding screen
    readonly property bool dark: Appearance.dark

    backgroundColor: Appearance.color("Black", dark)

    ImageView {
        objectName: "video"
        anchors.fill: parent
        contentMode: ImageView.ScaleAspectFill
        clipsToBounds: true
    }
    GradientLayer {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: parent.height * 0.45
        colors: ["transparent", Qt.rgba(0, 0, 0, 0.75)]
        startPoint: Qt.point(0.5, 0)
        endPoint: Qt.point(0.5, 1)
    }
    Label {
        id: title
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: subtitle.top
        anchors.margins: 24
        anchors.bottomMargin: 12
        height: 108
        numberOfLines: 2
        text: "Your photo, as anime art"
        font: Appearance.font("Outfit-Bold", 30)
        textColor: "white"
    }
    Label {
        id: subtitle
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: tryButton.top
        anchors.margins: 24
        anchors.bottomMargin: 28
        height: 56
        numberOfLines: 2
        text: "Pick a photo, choose a theme, and watch it redrawn in seconds."
        font: Appearance.font("Outfit-Regular", 16)
        textColor: Qt.rgba(1, 1, 1, 0.85)
    }
    CustomButton {
        id: tryButton
        objectName: "tryPhotosButton"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 24
        anchors.bottomMargin: 48
        height: 56
        cornerRadius: 28
        gradientStart: Appearance.color("Pink", root.dark)
        gradientEnd: Appearance.color("Purple", root.dark)
        highLightColor: Appearance.color("Gray_30", root.dark)
        title: "Try a photo"
        titleColor: "white"
        font: Appearance.font("Outfit-SemiBold", 18)
        onTouchUpInside: root.screen.tryPhotos()
    }
}
