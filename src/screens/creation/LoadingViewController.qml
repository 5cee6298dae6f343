import QtQuick
import Velumo.Platform
import Velumo.Screens.Creation

// The waiting screen: one spinner in the middle.
View {
    id: root
    required property LoadingViewController screen
    backgroundColor: Appearance.color("Background", Appearance.dark)

    ImageView {
        objectName: "loading"
        anchors.centerIn: parent
        width: 56
        height: 56
        contentMode: ImageView.ScaleAspectFit
    }
}
