import QtQuick
import Velumo.Platform
import Velumo.UI
import Velumo.Screens.Home

// Home: the theme page and the library page side by side in one row that slides ("stackTab"), the settings
// control, the edit toolbar and the tab control over them. Behaviour is the screen's and its views' (C++).
View {
    id: home
    required property Home screen
    readonly property bool dark: Appearance.dark
    readonly property color ink: Appearance.color("Adaptive_Black", dark)
    readonly property color subtle: Appearance.color("Gray_50", dark)
    readonly property color purple: Appearance.color("Purple", dark)
    readonly property color chip: Appearance.color("Gray_5", dark)

    backgroundColor: Appearance.color("Background", dark)
    clipsToBounds: true

    component PageTitle: Label {
        x: 20
        y: 52
        width: 240
        height: 36
        font: Appearance.font("Outfit-Bold", 30)
        textColor: home.ink
    }
    component Pill: View {
        property alias text: pillLabel.text
        width: 84
        height: 34
        cornerRadius: 17
        backgroundColor: home.chip
        Label {
            id: pillLabel
            anchors.fill: parent
            alignment: Qt.AlignCenter
            font: Appearance.font("Outfit-SemiBold", 15)
            textColor: home.purple
        }
    }
    component ToolButton: CustomButton {
        width: 96
        height: 48
        cornerRadius: 14
        backgroundColor: "transparent"
        highLightColor: Appearance.color("Gray_10", home.dark)
        titleColor: home.ink
        font: Appearance.font("Outfit-SemiBold", 15)
    }

    View {
        id: stackTab
        objectName: "stackTab"
        width: home.width * 2
        height: home.height

        // The theme showcase page: the showcase's own layout when it is part of the build.
        Item {
            id: themePage
            objectName: "themePage"
            width: home.width
            height: home.height

            Loader {
                id: themeLoader
                anchors.fill: parent
                active: home.screen.themePageSource.toString() !== ""
                source: home.screen.themePageSource
            }
            Item {
                anchors.fill: parent
                visible: home.screen.themePageSource.toString() === ""

                PageTitle { text: "Themes" }
                Label {
                    x: 20
                    y: 92
                    width: home.width - 40
                    height: 22
                    text: "Turn a photo into anime art."
                    font: Appearance.font("Outfit-Regular", 16)
                    textColor: home.subtle
                }
                CustomButton {
                    id: themeCreate
                    objectName: "themePageCreate"
                    x: 20
                    y: 132
                    width: 180
                    height: 48
                    cornerRadius: 24
                    gradientStart: Appearance.color("Pink", home.dark)
                    gradientEnd: home.purple
                    titleColor: "white"
                    title: "New creation"
                    font: Appearance.font("Outfit-SemiBold", 16)
                    onTouchUpInside: home.screen.newCreation(themeCreate)
                }
            }
        }

        // The library page: the empty panel or the header, the album row and the gallery.
        Item {
            x: home.width
            width: home.width
            height: home.height

            HomeLibrary {
                id: library
                objectName: "homeLibrary"
                anchors.fill: parent

                HomeEmptyLibrary {
                    id: emptyPanel
                    objectName: "emptyLibrary"
                    anchors.fill: parent

                    PageTitle { text: "Your Arts" }
                    Column {
                        anchors.centerIn: parent
                        spacing: 12
                        HomeTabIcon {
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: 72
                            height: 72
                            kind: 1
                            progress: 0
                            tintColor: Appearance.color("Gray_30", home.dark)
                        }
                        Label {
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: 300
                            height: 28
                            alignment: Qt.AlignHCenter
                            text: "No arts yet"
                            font: Appearance.font("Outfit-SemiBold", 22)
                            textColor: home.ink
                        }
                        Label {
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: 300
                            height: 56
                            numberOfLines: 2
                            alignment: Qt.AlignHCenter
                            text: "Pick a photo and a theme:\nyour anime arts will gather here."
                            font: Appearance.font("Outfit-Regular", 15)
                            textColor: home.subtle
                        }
                        Item { width: 1; height: 8 }
                        CustomButton {
                            id: createButton
                            objectName: "createButton"
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: 232
                            height: 52
                            cornerRadius: 26
                            gradientStart: Appearance.color("Pink", home.dark)
                            gradientEnd: home.purple
                            titleColor: "white"
                            title: "Create your first art"
                            font: Appearance.font("Outfit-SemiBold", 16)
                            onTouchUpInside: emptyPanel.create()
                        }
                    }
                }

                View {
                    id: existPanel
                    objectName: "existLibrary"
                    anchors.fill: parent

                    HomeExistLibrary {
                        id: header
                        objectName: "libraryHeader"
                        y: 0
                        width: parent.width
                        height: 100
                        selectB: selectButton
                        cancelB: cancelButton

                        PageTitle { text: "Your Arts" }
                        Pill {
                            id: selectButton
                            objectName: "selectButton"
                            x: parent.width - 20 - 44 - 12 - width
                            y: 53
                            text: "Select"
                        }
                        Pill {
                            id: cancelButton
                            objectName: "cancelButton"
                            x: parent.width - 20 - 44 - 12 - width
                            y: 53
                            text: "Cancel"
                        }
                    }
                    HomeAlbumCollection {
                        id: albumRow
                        objectName: "albumRow"
                        y: 104
                        width: parent.width
                        height: 126
                    }
                    HomeImageCollection {
                        id: gallery
                        objectName: "gallery"
                        y: 238
                        width: parent.width
                        height: parent.height - 238
                        cellsPadding: Qt.point(8, 8)
                        contentPadding: Qt.point(16, 120)
                        labelHeight: 0
                        imageHozInset: Qt.point(0, 0)
                        imageVezInset: Qt.point(0, 0)
                        cellColor: Appearance.color("Gray_10", home.dark)
                        coverColor: Appearance.color("Overlay", home.dark)
                        badgeColor: home.purple
                    }
                }
            }
        }
    }

    // Settings, over both pages: on the line of each page's title, so it leaves with the theme page's title
    // when that page scrolls rather than floating over its cards (the library page's title stays put).
    View {
        id: settingsButton
        objectName: "settingsButton"
        readonly property real themeShare: 1 - Math.min(1, Math.max(0, -stackTab.x / home.width))
        readonly property real themeScrolled: themeLoader.item && themeLoader.item.scrolled !== undefined
                                              ? themeLoader.item.scrolled : 0
        x: home.width - 20 - 44
        y: 48 - themeScrolled * themeShare
        visible: y > -height
        width: 44
        height: 44
        cornerRadius: 22
        backgroundColor: home.chip
        Label {
            anchors.fill: parent
            alignment: Qt.AlignCenter
            text: "•••"
            font: Appearance.font("Outfit-Bold", 14)
            textColor: home.ink
        }
        CustomButton {
            anchors.fill: parent
            cornerRadius: 22
            backgroundColor: "transparent"
            highLightColor: Appearance.color("Overlay", home.dark)
            Accessible.name: "Settings"
            onTouchUpInside: home.screen.settings(settingsButton)
        }
    }

    // The edit toolbar and the tab control trade places at the bottom.
    HomeLibraryTool {
        id: tool
        objectName: "libraryTool"
        x: 0
        y: home.height - height
        width: home.width
        height: 104
        content: toolContent

        View {
            id: toolContent
            objectName: "toolContent"
            x: 20
            y: 16
            width: parent.width - 40
            height: 64
            cornerRadius: 32
            backgroundColor: home.chip
            borderWidth: 1
            borderColor: Appearance.color("UnSeen_Line", home.dark)

            Row {
                anchors.centerIn: parent
                spacing: 8
                ToolButton {
                    id: addButton
                    objectName: "addButton"
                    title: "Add to"
                    onTouchUpInside: tool.addTo()
                }
                ToolButton {
                    id: shareButton
                    objectName: "shareButton"
                    title: "Share"
                    onTouchUpInside: tool.share(shareButton)
                }
                ToolButton {
                    id: deleteButton
                    objectName: "deleteButton"
                    title: "Delete"
                    titleColor: Appearance.color("Sub_Red", home.dark)
                    onTouchUpInside: tool.deletePopup()
                }
            }
        }
    }

    HomeTabSegment {
        id: tabs
        objectName: "tabSegment"
        x: (home.width - width) / 2
        y: home.height - 24 - height
        width: 232
        height: 64
        cornerRadius: 32
        backgroundColor: home.chip
        borderWidth: 1
        borderColor: Appearance.color("UnSeen_Line", home.dark)
        distribution: StackView.FillEqually
        iconClickColor: home.purple
        iconUnClickColor: home.subtle
        buttonClickColor: "transparent"
        buttonUnClickColor: "transparent"

        View {
            objectName: "themesTab"
            StackView {
                anchors.fill: parent
                anchors.topMargin: 10
                anchors.bottomMargin: 8
                axis: StackView.Vertical
                alignment: StackView.AlignCenter
                spacing: 4
                // The icon's animation, one file per appearance; the drawn icon stands in where they
                // cannot be loaded.
                Item {
                    implicitWidth: 26
                    implicitHeight: 26
                    LottieView {
                        id: tab1Light
                        anchors.fill: parent
                        animation: "Tab 1.json"
                        autoPlay: false
                        loops: false
                        visible: !home.dark
                    }
                    LottieView {
                        anchors.fill: parent
                        animation: "Tab 1Dark.json"
                        autoPlay: false
                        loops: false
                        visible: home.dark
                    }
                    HomeTabIcon {
                        anchors.fill: parent
                        kind: 0
                        visible: !tab1Light.loaded
                    }
                }
                Label {
                    implicitWidth: 80
                    implicitHeight: 14
                    alignment: Qt.AlignCenter
                    text: "Themes"
                    font: Appearance.font("Outfit-Medium", 12)
                }
            }
        }
        View {
            objectName: "artsTab"
            StackView {
                anchors.fill: parent
                anchors.topMargin: 10
                anchors.bottomMargin: 8
                axis: StackView.Vertical
                alignment: StackView.AlignCenter
                spacing: 4
                // The icon's animation, one file per appearance; the drawn icon stands in where they
                // cannot be loaded.
                Item {
                    implicitWidth: 26
                    implicitHeight: 26
                    LottieView {
                        id: tab2Light
                        anchors.fill: parent
                        animation: "Tab 2.json"
                        autoPlay: false
                        loops: false
                        visible: !home.dark
                    }
                    LottieView {
                        anchors.fill: parent
                        animation: "Tab 2Dark.json"
                        autoPlay: false
                        loops: false
                        visible: home.dark
                    }
                    HomeTabIcon {
                        anchors.fill: parent
                        kind: 1
                        visible: !tab2Light.loaded
                    }
                }
                Label {
                    implicitWidth: 80
                    implicitHeight: 14
                    alignment: Qt.AlignCenter
                    text: "Your Arts"
                    font: Appearance.font("Outfit-Medium", 12)
                }
            }
        }
    }
}
