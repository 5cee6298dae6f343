import QtQuick
import Velumo.Platform
import Velumo.Screens.Home

// The home screen's theme page: the favourites strip, the story panorama, the section rows and the round
// tiles, one under the other in a vertical scroll; each row scrolls sideways. The views behave (C++); this
// file places them.
View {
    id: page
    objectName: "themePage"
    readonly property bool dark: Appearance.dark
    readonly property real side: 20
    // How far the page is scrolled down (home's settings button goes up with the page title).
    readonly property real scrolled: Math.max(0, scroller.contentY)

    backgroundColor: Appearance.color("Background", dark)

    // Inline components do not see this file's ids: they size themselves from their parent column.
    component Title: Label {
        x: 20
        width: parent ? parent.width - 40 : 0
        height: 26
        font: Appearance.font("Outfit-Bold", 20)
        textColor: Appearance.color("Adaptive_Black", Appearance.dark)
    }
    component Row_: Flickable {
        width: parent ? parent.width : 0
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        leftMargin: 20
        rightMargin: 20
        clip: true
    }

    Flickable {
        id: scroller
        objectName: "themePageScroll"
        anchors.fill: parent
        contentWidth: width
        // Below the last row room for home's tab control, which floats over the page's bottom.
        contentHeight: column.y + column.height + 112
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column
            // The page title sits where the library page has its own, on the line of home's settings button.
            y: 52
            width: scroller.width
            spacing: 12

            Label {
                objectName: "themePageTitle"
                x: 20
                width: parent.width - 40 - 52
                height: 36
                text: "Themes"
                font: Appearance.font("Outfit-Bold", 30)
                textColor: Appearance.color("Adaptive_Black", page.dark)
            }

            Title {
                visible: pin.shown
                text: "Favorites"
            }
            Row_ {
                objectName: "favoritesRow"
                visible: pin.shown
                height: 150
                contentWidth: pin.implicitWidth
                FavoritePin {
                    id: pin
                    objectName: "favoritePin"
                    width: implicitWidth
                    height: 150
                }
            }

            Title {
                text: "Stories"
            }
            HomeCrossGallery {
                objectName: "crossGallery"
                x: page.side
                width: page.width - 2 * page.side
                height: 208
            }

            Title {
                text: "Featured"
            }
            Row_ {
                objectName: "featuredRow"
                height: 174
                contentWidth: featured.implicitWidth
                HomeRectangleGallery {
                    id: featured
                    objectName: "featuredArts"
                    section: "featuredArts"
                    width: implicitWidth
                    height: 174
                }
            }

            Title {
                text: "Start with a theme"
            }
            Row_ {
                objectName: "circleRow"
                height: 112
                contentWidth: circles.implicitWidth
                HomeCircleGallery {
                    id: circles
                    objectName: "circleGallery"
                    y: 4
                    width: implicitWidth
                    height: 84
                }
            }

            Title {
                text: "All themes"
            }
            Row_ {
                objectName: "allFiltersRow"
                height: 174
                contentWidth: all.implicitWidth
                HomeRectangleGallery {
                    id: all
                    objectName: "allFilters"
                    section: "allFilters"
                    width: implicitWidth
                    height: 174
                }
            }

            Title {
                text: "For you"
            }
            Row_ {
                objectName: "forYouRow"
                height: 174
                contentWidth: forYou.implicitWidth
                HomeRectangleGallery {
                    id: forYou
                    objectName: "forYou"
                    section: "forYou"
                    width: implicitWidth
                    height: 174
                }
            }
        }
    }
}
