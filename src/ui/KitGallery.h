// The kit gallery: a screen that shows every control of the component kit live, in light and dark, so that a
// reviewer can see and touch them. Reached from the home screen and by `velumo --gallery`.
#pragma once

#include "platform/ui/Screens.h"
#include "platform/ui/Widgets.h"
#include "ui/TextCollection.h"

#include <QtQml/qqmlregistration.h>

class QQuickWindow;

namespace ui {

class KitGallery : public platform::ViewController {
    Q_OBJECT
    // The layout file is KitGallery.qml, so the screen's QML name differs from its layout's.
    QML_NAMED_ELEMENT(KitGalleryScreen)
    QML_UNCREATABLE("Made by the screen registry")
    Q_PROPERTY(QString lastChoice READ lastChoice NOTIFY lastChoiceChanged FINAL)

public:
    static constexpr const char* layoutName = "KitGallery";
    static constexpr const char* identifier = "gallery";

    explicit KitGallery(QObject* parent = nullptr);
    // Registers the screen with the registry (once).
    static void registerScreen();
    // Presents the gallery over whatever the window shows (adopting the window's content as its root screen
    // when the window has no screens yet). Answers the gallery.
    static KitGallery* open(QQuickWindow* window, bool animated = true);

    QString lastChoice() const { return m_lastChoice; }

    Q_INVOKABLE void showSampleAlert();
    Q_INVOKABLE void showSampleMenu(QQuickItem* source);
    Q_INVOKABLE void setDark(bool dark);
    Q_INVOKABLE void close();
    // Set-up of controls that take data from code.
    Q_INVOKABLE void prepareChips(ui::TextCollection* chips);
    Q_INVOKABLE void prepareIcon(QQuickItem* iconGradient);
    // Gives a picture view (a blurred one included) the gallery's sample picture.
    Q_INVOKABLE void preparePicture(QQuickItem* imageView);

Q_SIGNALS:
    void lastChoiceChanged();

private:
    void setLastChoice(const QString& text);
    QString m_lastChoice;
};

// Opens the gallery from a layout: `KitGalleryLauncher.open(someItem)`.
class KitGalleryLauncher : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE void open(QQuickItem* from);
};

} // namespace ui
