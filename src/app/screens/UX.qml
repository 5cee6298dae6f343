import QtQuick
import QtQuick.Shapes
import Velumo.Platform
import Velumo.UI
import Velumo.App.Screens

// The rating popup: a see-through backdrop, blurred from 30 % of its height down, and a card that rises
// into place with the step's question, subtitle and buttons. Behaviour is the screen's (C++).
View {
    id: root
    required property RatingViewController screen
    readonly property bool dark: Appearance.dark
    readonly property color ink: Appearance.color("Adaptive_Black", dark)
    readonly property color purple: Appearance.color("Purple", dark)
    readonly property color pink: Appearance.color("Pink", dark)

    backgroundColor: "transparent"

    component Face: CustomButton {
        id: face
        property int mood: 0 // -1 sad, 0 neutral, 1 happy
        width: 72
        height: 72
        cornerRadius: 36
        backgroundColor: Appearance.color("Gray_5", root.dark)
        highLightColor: Appearance.color("Gray_10", root.dark)

        Shape {
            anchors.fill: parent
            ShapePath {
                strokeColor: face.mood > 0 ? root.purple : Appearance.color("Gray_50", root.dark)
                strokeWidth: 3
                fillColor: "transparent"
                capStyle: ShapePath.RoundCap
                startX: 22; startY: 46 + (face.mood < 0 ? 4 : 0)
                PathQuad { x: 50; y: 46 + (face.mood < 0 ? 4 : 0); controlX: 36; controlY: 46 + 10 * face.mood }
            }
            ShapePath {
                strokeColor: "transparent"
                fillColor: face.mood > 0 ? root.purple : Appearance.color("Gray_50", root.dark)
                PathAngleArc { centerX: 27; centerY: 30; radiusX: 3.5; radiusY: 3.5; startAngle: 0; sweepAngle: 360 }
            }
            ShapePath {
                strokeColor: "transparent"
                fillColor: face.mood > 0 ? root.purple : Appearance.color("Gray_50", root.dark)
                PathAngleArc { centerX: 45; centerY: 30; radiusX: 3.5; radiusY: 3.5; startAngle: 0; sweepAngle: 360 }
            }
        }
    }

    component Choice: CustomButton {
        property bool primary: false
        width: 150
        height: 48
        cornerRadius: 24
        gradientStart: primary ? root.pink : "transparent"
        gradientEnd: primary ? root.purple : "transparent"
        backgroundColor: primary ? "transparent" : Appearance.color("Gray_5", root.dark)
        highLightColor: Appearance.color("Gray_30", root.dark)
        titleColor: primary ? "white" : root.ink
        font: Appearance.font("Outfit-SemiBold", 16)
    }

    GradientLayer {
        id: fade
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: parent.height * 0.3
        // Ends in the frosted pane's own tint, so the clear top melts into the blur below.
        colors: ["transparent", root.dark ? Qt.rgba(0.06, 0.06, 0.08, 0.78) : Qt.rgba(0.98, 0.98, 0.99, 0.82)]
        startPoint: Qt.point(0.5, 0)
        endPoint: Qt.point(0.5, 1)
    }
    VisualEffectView {
        objectName: "blurView"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: fade.bottom
        anchors.bottom: parent.bottom
        effectStyle: root.dark ? VisualEffectView.Dark : VisualEffectView.Light
    }

    View {
        objectName: "popupShadow"
        anchors.fill: popup
        anchors.topMargin: 6
        anchors.bottomMargin: -6
        cornerRadius: 28
        backgroundColor: Qt.rgba(0, 0, 0, root.dark ? 0.5 : 0.18)
    }
    View {
        id: popup
        objectName: "popupView"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        anchors.bottomMargin: 40
        height: 248
        cornerRadius: 28
        backgroundColor: Appearance.color("Background", root.dark)

        Label {
            objectName: "question"
            anchors.top: parent.top
            anchors.topMargin: 44
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width - 16
            height: 30
            alignment: Qt.AlignHCenter
            text: root.screen.question
            font: Appearance.font("Outfit-SemiBold", 19)
            textColor: root.ink
        }
        Label {
            objectName: "subtitle"
            anchors.top: parent.top
            anchors.topMargin: 78
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width - 40
            height: 24
            alignment: Qt.AlignHCenter
            text: root.screen.subtitle
            font: Appearance.font("Outfit-Regular", 15)
            textColor: Appearance.color("Gray_50", root.dark)
        }

        // A way out before any answer, as "Close" and "Not now" are on the later steps; above the question's
        // line, which a long question fills.
        CustomButton {
            objectName: "popupClose"
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 10
            width: 32
            height: 32
            cornerRadius: 16
            backgroundColor: Appearance.color("Gray_5", root.dark)
            highLightColor: Appearance.color("Gray_10", root.dark)
            title: "\u2715"
            titleColor: Appearance.color("Gray_50", root.dark)
            font: Appearance.font("Outfit-SemiBold", 14)
            onTouchUpInside: root.screen.dismissTouched()
        }

        View {
            objectName: "buttons1"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 32
            width: 72 * 3 + 2 * 24
            height: 72
            Face { objectName: "sadButton"; x: 0; mood: -1; onTouchUpInside: root.screen.sadTouched() }
            Face { objectName: "normalButton"; x: 96; mood: 0; onTouchUpInside: root.screen.normalTouched() }
            Face { objectName: "happyButton"; x: 192; mood: 1; onTouchUpInside: root.screen.happyTouched() }
        }
        View {
            objectName: "buttons2"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 40
            width: 150 * 2 + 12
            height: 48
            Choice { objectName: "closeButton"; x: 0; title: "Close"; onTouchUpInside: root.screen.dismissTouched() }
            Choice { objectName: "emailButton"; x: 162; primary: true; title: "Write to us"; onTouchUpInside: root.screen.emailTouched() }
        }
        View {
            objectName: "buttons3"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 40
            width: 150 * 2 + 12
            height: 48
            Choice { objectName: "notNowButton"; x: 0; title: "Not now"; onTouchUpInside: root.screen.dismissTouched() }
            Choice { objectName: "rateButton"; x: 162; primary: true; title: "Rate"; onTouchUpInside: root.screen.rateTouched() }
        }
    }
}
