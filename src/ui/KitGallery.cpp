/*
 * Implements a screen that presents sample controls and records which alert button or menu item
 * was picked last. open makes sure the screen is registered with the shared ScreenRegistry and
 * gives the registry a QML engine from the window's first content item when it has none. On first
 * use it also makes a WindowHost for the window, adopting the window's existing content as the
 * root screen. The registry then creates the gallery, and the top screen presents it. The
 * invokable methods are called from the layout: they show a sample alert and menu, switch the
 * style override, and fill chips, a gradient icon and pictures with data made in code.
 */
#include "ui/KitGallery.h"

#include "platform/resources/Resources.h"
#include "platform/ui/Appearance.h"
#include "ui/AlertView.h"
#include "ui/StyledViews.h"
#include "ui/TextCollection.h"

#include <QPainter>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <cmath>

namespace ui {

namespace {

// The window's existing content (the home screen's layout) as the root screen, so that screens can be
// presented over it. It never deletes that content: the window owns it.
class AdoptedContent : public platform::ViewController {
public:
    // The content is held by QPointer, so if the window deletes it first, loadView falls back to a
    // new empty View.
    AdoptedContent(QQuickItem* content, QObject* parent)
        : platform::ViewController(parent)
        , m_content(content) {}
    ~AdoptedContent() override { releaseView(); }

protected:
    QQuickItem* loadView() override { return m_content ? m_content.data() : new platform::View(); }

private:
    QPointer<QQuickItem> m_content;
};

// Fallback picture: a diagonal three-stop gradient with six partly transparent white dots. Their x
// steps by 0.14 of the width from 0.15, their y cycles through three heights, and their radius is
// 5% of the width on both axes.
QImage samplePicture(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, QColor(255, 111, 181));
    g.setColorAt(0.5, QColor(123, 77, 255));
    g.setColorAt(1, QColor(40, 200, 255));
    p.fillRect(image.rect(), g);
    p.setBrush(QColor(255, 255, 255, 200));
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 6; ++i)
        p.drawEllipse(QPointF(w * (0.15 + 0.14 * i), h * (0.3 + 0.08 * (i % 3))), w * 0.05, w * 0.05);
    return image;
}

} // namespace

KitGallery::KitGallery(QObject* parent)
    : platform::ViewController(parent) {}

// Registration is skipped when the registry already holds this layout name and identifier, so open
// can call this every time. The factory makes the gallery with no parent.
void KitGallery::registerScreen() {
    auto& registry = platform::ScreenRegistry::shared();
    if (!registry.contains(QLatin1String(layoutName), QLatin1String(identifier)))
        registry.registerScreen(QLatin1String(layoutName), QLatin1String(identifier),
                                QUrl(QStringLiteral("qrc:/Velumo/UI/KitGallery.qml")),
                                [] { return new KitGallery(); });
}

KitGallery* KitGallery::open(QQuickWindow* window, bool animated) {
    if (!window)
        return nullptr;
    registerScreen();
    auto& registry = platform::ScreenRegistry::shared();
    // The registry needs an engine to build the screen from its layout. It is borrowed from the
    // window's first content item; when that item has no QML context, qmlEngine answers null and
    // the registry stays without one.
    if (!registry.engine()) {
        const auto children = window->contentItem()->childItems();
        if (!children.isEmpty())
            registry.setEngine(qmlEngine(children.first()));
    }
    // Only a direct child host counts, so later calls find the window's host again instead of
    // making another root.
    auto* host = window->findChild<platform::WindowHost*>(QString(), Qt::FindDirectChildrenOnly);
    if (!host) {
        host = new platform::WindowHost(window, window);
        const auto children = window->contentItem()->childItems();
        // When the window shows nothing, the adopted content is null and AdoptedContent supplies
        // an empty view.
        host->setRootViewController(
            new AdoptedContent(children.isEmpty() ? nullptr : children.first(), host));
    }
    auto* gallery =
        qobject_cast<KitGallery*>(registry.instantiate(QLatin1String(layoutName), QLatin1String(identifier)));
    // A null or non-gallery object from the registry ends the call with nullptr and nothing
    // presented.
    if (!gallery)
        return nullptr;
    // Presenting from the top screen stacks the gallery over whatever is already presented, not
    // only over the root.
    host->topViewController()->present(gallery, animated);
    return gallery;
}

void KitGallery::setLastChoice(const QString& text) {
    m_lastChoice = text;
    Q_EMIT lastChoiceChanged();
}

void KitGallery::showSampleAlert() {
    // The callback may run after the gallery is gone; the QPointer turns that case into a no-op
    // instead of a call on a deleted object.
    QPointer<KitGallery> self(this);
    showAlert(this, QStringLiteral("Generation failed"),
              platform::namedColor(QStringLiteral("Adaptive_Black")),
              QStringLiteral("The server could not make your art this time. Please try again."),
              platform::namedColor(QStringLiteral("Gray_50")),
              {StringStyle{QStringLiteral("Cancel"), platform::namedColor(QStringLiteral("Gray_50"))},
               StringStyle{QStringLiteral("Try Again"), platform::namedColor(QStringLiteral("Purple"))}},
              [self](std::optional<int> choice) {
                  // An empty optional means the alert was closed without a button; otherwise the
                  // chosen button's index is recorded.
                  if (self)
                      self->setLastChoice(choice ? QStringLiteral("Alert: button %1").arg(*choice)
                                                 : QStringLiteral("Alert: closed"));
              });
}

void KitGallery::showSampleMenu(QQuickItem* source) {
    QPointer<KitGallery> self(this);
    // On a pad the menu is 264 wide instead of 220, and the optional value 10 is passed only when
    // not on a pad.
    showMenu(this,
             {QStringLiteral("Rate us"), QStringLiteral("Send feedback"), QStringLiteral("Share the app")},
             {}, isPad() ? 264.0 : 220.0, isPad() ? std::optional<qreal>() : 10.0, std::nullopt, source, true,
             platform::Button::AlignCenter, [self](int index) {
                 if (self)
                     self->setLastChoice(QStringLiteral("Menu: item %1").arg(index));
             });
}

void KitGallery::setDark(bool dark) {
    // The override is global, so every view following the shared interface style changes, not just
    // the gallery.
    platform::InterfaceStyle::shared().setOverride(dark);
}

void KitGallery::close() {
    dismiss(true);
}

void KitGallery::prepareChips(TextCollection* chips) {
    if (!chips)
        return;
    chips->setItems({QStringLiteral("Recents"), QStringLiteral("Favourites"), QStringLiteral("Selfies"),
                     QStringLiteral("Screenshots"), QStringLiteral("Downloads")},
                    {}, {});
    chips->setMode(TextCollection::CollectionMode::single, TextCollection::CollectionPickStyle::split, 0, {});
}

void KitGallery::prepareIcon(QQuickItem* item) {
    // Items that are not an IconGradient are ignored.
    if (auto icon = qobject_cast<IconGradient*>(item)) {
        QImage star(96, 96, QImage::Format_ARGB32_Premultiplied);
        star.fill(Qt::transparent);
        QPainter p(&star);
        p.setRenderHint(QPainter::Antialiasing);
        QPolygonF shape;
        // Ten points alternate between radius 46 and 20 in 36° steps starting straight up at −90°,
        // giving a five-pointed star centred at (48, 50) in the 96×96 image. Only its coverage
        // matters, because IconGradient paints its gradient through it.
        for (int i = 0; i < 10; ++i) {
            const qreal r = i % 2 ? 20 : 46;
            const qreal a = M_PI / 5 * i - M_PI / 2;
            shape << QPointF(48 + r * std::cos(a), 50 + r * std::sin(a));
        }
        p.setBrush(Qt::black);
        p.setPen(Qt::NoPen);
        p.drawPolygon(shape);
        p.end();
        icon->setImage(star);
    }
}

void KitGallery::preparePicture(QQuickItem* item) {
    auto view = qobject_cast<platform::ImageView*>(item);
    if (!view)
        return;
    // A theme's sample picture shows what clipping and blurring do to a real picture; the drawn sample
    // stands in when the resources lack it.
    static const QImage picture = [] {
        const QImage theme = platform::Resources::shared().picture(QStringLiteral("2077_After_1")).image();
        return theme.isNull() ? samplePicture(300, 180)
                              : theme.scaled(480, 480, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }();
    view->setImage(picture);
}

void KitGalleryLauncher::open(QQuickItem* from) {
    // A null item does nothing, and an item with no window passes null, for which open returns at
    // once.
    if (from)
        KitGallery::open(from->window());
}

} // namespace ui
