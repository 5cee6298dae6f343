import QtQuick

// The Qt Quick parts that the platform's views make for themselves from C++ (Rendering.cpp): Qt's own text
// editors, and the scene-graph effects for the hardware renderer (the software renderer draws no layer or
// shader effect). Every value comes from the owning view; nothing here decides anything.
QtObject {
    // Qt's text editing (caret, selection, input methods, clipboard, undo) inside the kit's text views.
    readonly property Component textEdit: Component {
        TextEdit {
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            selectByMouse: true
            clip: true
        }
    }
    readonly property Component textInput: Component {
        TextInput {
            selectByMouse: true
            clip: true
        }
    }

    // A text editor's glyphs filled with its view's gradient. The layer sets `source` (the editor), whose
    // parent is the gradient text view.
    readonly property Component gradientGlyphs: Component {
        ShaderEffect {
            property var source
            readonly property Item owner: source && source.sourceItem ? source.sourceItem.parent : null
            readonly property color firstColor: owner ? owner.firstColor : "white"
            readonly property color secondColor: owner ? owner.secondColor : "white"
            readonly property point startPoint: owner ? owner.startPoint : Qt.point(0, 0)
            readonly property point endPoint: owner ? owner.endPoint : Qt.point(1, 0)
            fragmentShader: "qrc:/Velumo/Platform/shaders/gradientglyphs.frag.qsb"
        }
    }

    // A view's layer cut to its rounded rectangle. The layer sets `source`; its `sourceItem` is the view.
    readonly property Component roundedClip: Component {
        ShaderEffect {
            property var source
            readonly property real radius: source && source.sourceItem ? source.sourceItem.cornerRadius : 0
            readonly property size size: Qt.size(width, height)
            fragmentShader: "qrc:/Velumo/Platform/shaders/roundedclip.frag.qsb"
        }
    }

    // The live blur of what lies behind a visual-effect view: the backdrop's rectangle under the pane (with a
    // margin) captured at a reduced size, blurred in two passes, drawn over the window's colour with the
    // style's tint and cut to the pane's corners.
    readonly property Component backdropBlur: Component {
        Item {
            id: pane
            property Item backdrop
            property rect captureRect
            property real margin
            property real sigma: 20
            property color tint
            property color base: "white"
            property real radius
            property real saturation: 1.4
            readonly property real reduction: Math.max(1, sigma / 4)
            readonly property size reduced: Qt.size(Math.max(1, Math.ceil(captureRect.width / reduction)),
                                                    Math.max(1, Math.ceil(captureRect.height / reduction)))

            ShaderEffectSource {
                id: captured
                sourceItem: pane.backdrop
                sourceRect: pane.captureRect
                textureSize: pane.reduced
                smooth: true
                visible: false
            }
            ShaderEffect {
                id: horizontal
                width: pane.reduced.width
                height: pane.reduced.height
                property var source: captured
                readonly property point texelStep: Qt.point(1 / width, 0)
                readonly property real sigma: pane.sigma / pane.reduction
                fragmentShader: "qrc:/Velumo/Platform/shaders/blurpass.frag.qsb"
            }
            ShaderEffectSource {
                id: horizontalPass
                sourceItem: horizontal
                hideSource: true
                smooth: true
                visible: false
            }
            ShaderEffect {
                id: vertical
                width: pane.reduced.width
                height: pane.reduced.height
                property var source: horizontalPass
                readonly property point texelStep: Qt.point(0, 1 / height)
                readonly property real sigma: pane.sigma / pane.reduction
                fragmentShader: "qrc:/Velumo/Platform/shaders/blurpass.frag.qsb"
            }
            ShaderEffectSource {
                id: verticalPass
                sourceItem: vertical
                hideSource: true
                smooth: true
                visible: false
            }
            ShaderEffect {
                width: pane.width
                height: pane.height
                property var source: verticalPass
                readonly property size size: Qt.size(width, height)
                readonly property real radius: pane.radius
                readonly property rect region: Qt.rect(pane.margin / Math.max(1, pane.captureRect.width),
                                                       pane.margin / Math.max(1, pane.captureRect.height),
                                                       width / Math.max(1, pane.captureRect.width),
                                                       height / Math.max(1, pane.captureRect.height))
                readonly property color base: pane.base
                readonly property color tint: pane.tint
                readonly property real saturation: pane.saturation
                fragmentShader: "qrc:/Velumo/Platform/shaders/backdrop.frag.qsb"
            }
        }
    }
}
