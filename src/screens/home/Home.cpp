#include "screens/home/Home.h"

#include "ui/KitGallery.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace screens {

Home::Home(QObject* parent)
    : platform::ViewController(parent) {}

void Home::openKitGallery() {
    if (QQuickItem* root = view())
        ui::KitGallery::open(root->window(), true);
}

} // namespace screens
