import QtQuick
import Velumo.Platform
import Velumo.UI
import Velumo.Screens.Creation

// The result screen's layout: top bar, the framed gallery, the two bottom bars and the two panels that take
// their place (ratio, adjustments). The screen wires the buttons by their object names.
View {
    id: root
    required property Result screen
    readonly property bool dark: Appearance.dark
    readonly property color ink: Appearance.color("Adaptive_Black", dark)
    readonly property color soft: Appearance.color("Gray_5", dark)
    readonly property color subtle: Appearance.color("Gray_50", dark)
    readonly property real bottomArea: 184
    // The art picker takes room above the bars only when the album holds other arts to switch to.
    readonly property real pickerArea: picker.count > 1 ? 60 : 0

    backgroundColor: Appearance.color("Background", dark)

    component RoundButton: View {
        property alias icon: glyph.name
        width: 40
        height: 40
        cornerRadius: 20
        clipsToBounds: true
        backgroundColor: root.soft
        visible: opacity > 0.01
        ResultIcon {
            id: glyph
            anchors.centerIn: parent
            width: 20
            height: 20
            lineWidth: 2
            tintColor: root.ink
        }
    }
    component ToolButton: View {
        property alias icon: glyph.name
        property alias title: caption.text
        width: 72
        height: 68
        visible: opacity > 0.01
        View {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 0
            width: 44
            height: 44
            cornerRadius: 22
            backgroundColor: root.soft
            ResultIcon {
                id: glyph
                anchors.centerIn: parent
                width: 22
                height: 22
                lineWidth: 1.9
                tintColor: root.ink
            }
        }
        Label {
            id: caption
            y: 48
            width: parent.width
            height: 20
            alignment: Qt.AlignHCenter
            font: Appearance.font("Outfit-Medium", 12)
            textColor: root.ink
        }
    }
    component PanelHeader: Item {
        property string title
        property string closeName
        property string doneName
        width: parent.width
        height: 44
        RoundButton {
            objectName: parent.closeName
            x: 16
            y: 2
            icon: "Close"
        }
        Label {
            anchors.centerIn: parent
            width: 200
            height: 26
            alignment: Qt.AlignHCenter | Qt.AlignVCenter
            text: parent.title
            font: Appearance.font("Outfit-SemiBold", 17)
            textColor: root.ink
        }
        RoundButton {
            objectName: parent.doneName
            x: parent.width - 56
            y: 2
            icon: ""
            backgroundColor: Appearance.color("Purple", root.dark)
            ResultIcon {
                anchors.centerIn: parent
                width: 20
                height: 20
                lineWidth: 2.2
                name: "Check"
                tintColor: "white"
            }
        }
    }

    // Top bar: close, the preview toggle, add to album.
    Item {
        id: topBar
        y: 10
        width: parent.width
        height: 44
        RoundButton {
            objectName: "closeB"
            x: 16
            y: 2
            icon: "Close"
        }
        View {
            objectName: "previewToggle"
            anchors.horizontalCenter: parent.horizontalCenter
            y: 2
            width: 180
            height: 40
            cornerRadius: 20
            clipsToBounds: true
            backgroundColor: root.soft
            visible: opacity > 0.01
            Item {
                anchors.fill: parent
                Label {
                    objectName: "previewLabel"
                    x: 16
                    width: 128
                    height: 40
                    alignment: Qt.AlignHCenter | Qt.AlignVCenter
                    text: root.screen.previewTitle
                    font: Appearance.font("Outfit-SemiBold", 15)
                    textColor: root.ink
                }
                ResultIcon {
                    x: 146
                    y: 11
                    width: 18
                    height: 18
                    name: "Chevron"
                    lineWidth: 2
                    tintColor: root.ink
                }
            }
        }
        RoundButton {
            objectName: "albumB"
            x: parent.width - 56
            y: 2
            icon: "Album"
        }
    }

    ResultGallery {
        id: gallery
        objectName: "gallery"
        x: 16
        y: topBar.y + topBar.height + 14
        width: parent.width - 32
        height: parent.height - y - root.bottomArea - root.pickerArea - 10
    }

    // The arts of the album, to switch between them; it gives way to the panels as the bars do.
    PreviewSelect {
        id: picker
        objectName: "previewSelect"
        y: root.height - root.bottomArea - root.pickerArea
        width: root.width
        height: 56
        opacity: root.pickerArea > 0 ? botUp.opacity : 0
        visible: opacity > 0.01
    }

    // The two bars shown while no panel is open.
    View {
        id: botUp
        objectName: "botUp"
        x: 0
        y: root.height - root.bottomArea
        width: root.width
        height: 76
        visible: opacity > 0.01
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 6
            spacing: 14
            ToolButton {
                objectName: "aspectB"
                icon: "Ratio"
                title: "Ratio"
            }
            ToolButton {
                objectName: "adjustB"
                icon: "Adjust"
                title: "Adjust"
            }
            ToolButton {
                objectName: "restyleB"
                icon: "Restyle"
                title: "Restyle"
            }
            ToolButton {
                objectName: "changePhotoB"
                icon: "Photo"
                title: "Photo"
            }
        }
    }
    View {
        objectName: "botDown"
        x: 0
        y: root.height - root.bottomArea + 84
        width: root.width
        height: 84
        visible: opacity > 0.01
        View {
            objectName: "saveB"
            x: 20
            y: 8
            width: parent.width - 40
            height: 54
            cornerRadius: 16
            clipsToBounds: true
            visible: opacity > 0.01
            GradientLayer {
                anchors.fill: parent
                startPoint: Qt.point(0, 0.5)
                endPoint: Qt.point(1, 0.5)
                colors: [Appearance.color("Pink", root.dark), Appearance.color("Purple", root.dark)]
            }
            Row {
                anchors.centerIn: parent
                spacing: 10
                ResultIcon {
                    width: 22
                    height: 22
                    name: "Save"
                    lineWidth: 2.1
                    tintColor: "white"
                }
                Label {
                    width: implicitWidth
                    height: 24
                    text: "Save & Share"
                    font: Appearance.font("Outfit-SemiBold", 17)
                    textColor: "white"
                }
            }
        }
    }

    // The ratio panel: one picker per preview, the one of the current preview shown.
    View {
        objectName: "aspectPanel"
        x: 0
        y: root.height - root.bottomArea
        width: root.width
        height: root.bottomArea
        opacity: 0
        visible: opacity > 0.01
        PanelHeader {
            y: 4
            title: "Ratio"
            closeName: "closeAspect"
            doneName: "doneAspect"
        }
        ScrollView {
            objectName: "single"
            y: 64
            width: parent.width
            height: 76
            visible: opacity > 0.01
            contentSize: Qt.size(singlePicker.implicitWidth + 40, 76)
            ResultSingleRatio {
                id: singlePicker
                x: 20
                y: 8
                width: implicitWidth
                height: 60
            }
        }
        ScrollView {
            objectName: "twin"
            y: 64
            width: parent.width
            height: 76
            opacity: 0
            visible: opacity > 0.01
            contentSize: Qt.size(twinPicker.implicitWidth + 40, 76)
            ResultTwinRatio {
                id: twinPicker
                x: 20
                y: 8
                width: implicitWidth
                height: 60
            }
        }
    }

    // The adjustment panel: the row of adjustments and the ruler.
    View {
        objectName: "adjustPanel"
        x: 0
        y: root.height - root.bottomArea
        width: root.width
        height: root.bottomArea
        opacity: 0
        visible: opacity > 0.01
        PanelHeader {
            y: 4
            title: "Adjust"
            closeName: "closeAdjust"
            doneName: "doneAdjust"
        }
        ResultAdjustStack {
            objectName: "adjustRow"
            y: 60
            width: parent.width
            height: 56
        }
        ResultAdjustSlider {
            objectName: "adjustSlider"
            y: 128
            width: parent.width
            height: 40
        }
    }
}
