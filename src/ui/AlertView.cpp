/*
 * Builds two overlays: a centred alert card with a title, a message, a close button and a row of
 * equally wide choice buttons, and a drop-down menu of buttons placed above or below a source
 * view. Both sit over a screen's root view at z 1000 and spring in. They register with the
 * platform overlay mark so that Esc (and Return for the alert) reach them, report through their
 * completion, and then animate out and delete themselves. showAlert parents the alert before
 * layoutAndAppear sizes it. showMenu builds the menu in window coordinates first and only then
 * maps it into the root view.
 */
#include "ui/AlertView.h"

#include "ui/StyledViews.h"

#include "platform/ui/Accessibility.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Screens.h"

#include <QPainter>

namespace ui {

using platform::Animator;
using platform::appFont;
using platform::namedColor;
using platform::View;
using platform::ViewTransform;

namespace {

// Spring parameters passed to Animator::spring for the alert's and the menu's animations.
constexpr double kAlertSpring = 0.3;
constexpr double kMenuSpring = 0.25;

// The card's hidden pose: a scale of 0.8 followed by moving up by half of what the scale took off.
ViewTransform hiddenPose(qreal h) {
    // For example, a 200-high card scales to 160 high and moves up by 20.
    return ViewTransform::scaleThenTranslate(0.8, 0, -(h - 0.8 * h) / 2);
}

// The item is hidden and detached at once, so it stops drawing and taking touches. Deletion waits
// for the event loop, so code still running on the object can finish first.
void removeFromSuperview(QQuickItem* item) {
    item->setVisible(false);
    item->setParentItem(nullptr);
    item->deleteLater();
}

} // namespace

// Draws a square of twice the given size: a translucent dark disc with a white round-capped cross,
// each arm starting 0.62·size in from a corner. For 24 this is a 48-pixel image with the cross
// from 14.88 to 33.12 and a pen 5.28 wide.
QImage clearImage(int size) {
    QImage image(size * 2, size * 2, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 90));
    p.drawEllipse(image.rect());
    QPen pen(Qt::white, size * 0.22, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    const qreal a = size * 0.62;
    const qreal b = size * 2 - a;
    p.drawLine(QPointF(a, a), QPointF(b, b));
    p.drawLine(QPointF(b, a), QPointF(a, b));
    return image;
}

// ---- ResultAlert

ResultAlert::ResultAlert(const std::optional<QString>& title, const QColor& titleColor,
                         const std::optional<QString>& message, const QColor& messageColor,
                         const QList<StringStyle>& items, Completion completion, QQuickItem* parent)
    : View(parent)
    , m_completion(std::move(completion))
    , m_alert(new View())
    , m_title(new platform::Label())
    , m_descript(new platform::Label())
    , m_content(new View())
    , m_divider(new View())
    , m_stackItems(new platform::StackView())
    , m_closeButton(new View()) {
    // The overlay accepts left clicks over its whole area, so mousePressEvent can decide between
    // the card and the background.
    setAcceptedMouseButtons(Qt::LeftButton);
    m_alert->setParentItem(this);
    m_alert->setCornerRadius(14);
    m_alert->setClipsToBounds(true);
    m_alert->setBackgroundColor(namedColor(QStringLiteral("Background")));
    // In the dark the card is nearly the colour of the dimmed screen around it: a hairline sets it apart.
    m_alert->setBorderWidth(1);
    m_alert->setBorderColor(namedColor(QStringLiteral("Gray_10")));

    m_title->setFont(appFont(QStringLiteral("Outfit-SemiBold"), 18));
    m_descript->setFont(appFont(QStringLiteral("Outfit-Regular"), 15));
    for (platform::Label* label : {m_title, m_descript}) {
        label->setNumberOfLines(0);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    }
    // A missing title or message shows as empty text. The accessible name falls back from the
    // title to the message.
    m_title->setText(title.value_or(QString()));
    m_descript->setText(message.value_or(QString()));
    m_title->setTextColor(titleColor);
    m_descript->setTextColor(messageColor);

    m_stackItems->setDistribution(platform::StackView::FillEqually);
    setSize({100, 100});
    platform::accessibility::setRole(this, QAccessible::AlertMessage);
    platform::accessibility::setName(this, title.value_or(message.value_or(QString())));

    // Return presses the alert's preferred button: the one in the accent colour, or the only one; a choice
    // between plain buttons (Cancel / Delete) has none.
    const QColor accent = namedColor(QStringLiteral("Purple"));
    // The first item in the accent colour wins. Items with no colour set never match.
    for (qsizetype i = 0; i < items.size() && m_defaultIndex < 0; ++i)
        if (items.at(i).color == accent)
            m_defaultIndex = int(i);
    if (m_defaultIndex < 0 && items.size() == 1)
        m_defaultIndex = 0;

    // Each item becomes a cell in the equal-width row, in the order of the items. tapWithG relies
    // on that order to report the index.
    for (const StringStyle& item : items) {
        auto* cell = new View();
        auto* label = new platform::Label(cell);
        label->setText(item.string.value_or(QString()));
        label->setTextColor(item.color.value_or(QColor(Qt::black)));
        label->setFont(appFont(QStringLiteral("Outfit-Medium"), 16));
        label->setAlignment(Qt::AlignCenter);
        auto* separator = new View(cell);
        separator->setBackgroundColor(namedColor(QStringLiteral("Gray_10")));
        separator->setCornerRadius(0.5);
        separator->setClipsToBounds(true);
        // Label fills the cell; the separator sits on its trailing edge, centred vertically.
        auto place = [cell, label, separator] {
            label->setPosition({0, 0});
            label->setSize(cell->size());
            separator->setPosition({cell->width() - 1, (cell->height() - 30) / 2});
            separator->setSize({1, 30});
        };
        // The cell is sized later by the stack, so its label and separator are placed again
        // whenever its size changes.
        connect(cell, &QQuickItem::widthChanged, cell, place);
        connect(cell, &QQuickItem::heightChanged, cell, place);
        cell->addGestureRecognizer(
            new platform::TapGestureRecognizer([this](platform::GestureRecognizer* g) { tapWithG(g); }));
        m_stackItems->addArrangedSubview(cell);
    }
}

// The alert follows the host's size for as long as it lives. The connections use the alert as
// context, so they end when the alert is deleted.
void ResultAlert::didMoveToSuperview() {
    // Pinned to the host view's four edges.
    QQuickItem* host = parentItem();
    auto pin = [this, host] {
        setPosition({0, 0});
        setSize(host->size());
    };
    connect(host, &QQuickItem::widthChanged, this, pin);
    connect(host, &QQuickItem::heightChanged, this, pin);
    pin();
}

QRectF ResultAlert::cardRect() const {
    // The card is the view width less 100, capped at 370. On a 390-wide view it is 290 wide, and
    // the text inside is 250 wide.
    const qreal cardWidth = std::max<qreal>(0, std::min<qreal>(370, width() - 100));
    const qreal textWidth = std::max<qreal>(0, cardWidth - 40);
    const qreal titleHeight = m_title->sizeThatFits(textWidth).height();
    const qreal descriptHeight = m_descript->sizeThatFits(textWidth).height();
    // The card's height stacks 24 of padding, the title, 10, the message and 24, then the 1-point
    // divider and the 50-point button row. layoutSubviews repeats these numbers.
    const qreal contentHeight = 24 + titleHeight + 10 + descriptHeight + 24;
    const qreal cardHeight = contentHeight + 1 + 50;
    return {(width() - cardWidth) / 2, (height() - cardHeight) / 2, cardWidth, cardHeight};
}

// Run this once per alert: each call adds another picture view and another tap recognizer to the
// close button.
void ResultAlert::layoutAndAppear() {
    // The stack of the card: content (title, message, close button), divider, button row.
    m_content->setParentItem(m_alert);
    m_divider->setParentItem(m_alert);
    m_divider->setBackgroundColor(namedColor(QStringLiteral("Gray_10")));
    m_stackItems->setParentItem(m_alert);
    m_title->setParentItem(m_content);
    m_descript->setParentItem(m_content);
    m_closeButton->setParentItem(m_content);
    m_closeButton->setSize({64, 64});
    auto* clear = new platform::ImageView(m_closeButton);
    clear->setImage(clearImage(24));
    clear->setTintColor(Qt::white);
    clear->setPosition({20, 20});
    clear->setSize({24, 24});
    m_closeButton->addGestureRecognizer(
        new platform::TapGestureRecognizer([this](platform::GestureRecognizer*) { closeAction(); }));
    platform::accessibility::setName(m_closeButton, QStringLiteral("Close"));
    // Return is registered only when a preferred button exists. Esc always closes with no choice.
    const int preferred = m_defaultIndex;
    platform::markOverlay(
        this, [this] { closeAction(); },
        preferred < 0 ? std::function<void()>() : [this, preferred] { closeAlert(preferred); });

    // The card starts transparent in its hidden pose. One spring then brings it to full opacity
    // and identity, and fades the dimming colour in behind it.
    m_alert->setOpacity(0);
    m_alert->setViewTransform(hiddenPose(m_alert->height()));
    layoutIfNeeded();
    Animator::spring(kAlertSpring, [this] {
        m_alert->setOpacity(1);
        m_alert->setViewTransform(ViewTransform::identity());
        setBackgroundColor(namedColor(QStringLiteral("Overlay")));
    });
}

void ResultAlert::layoutSubviews() {
    const QRectF card = cardRect();
    m_alert->setPosition(card.topLeft());
    m_alert->setSize(card.size());
    const qreal w = card.width();
    const qreal textWidth = std::max<qreal>(0, w - 40);
    const QSizeF titleSize = m_title->sizeThatFits(textWidth);
    const QSizeF descriptSize = m_descript->sizeThatFits(textWidth);
    const qreal contentHeight = 24 + titleSize.height() + 10 + descriptSize.height() + 24;
    m_content->setPosition({0, 0});
    m_content->setSize({w, contentHeight});
    m_title->setPosition({(w - textWidth) / 2, 24});
    m_title->setSize({textWidth, titleSize.height()});
    m_descript->setPosition({(w - textWidth) / 2, 24 + titleSize.height() + 10});
    m_descript->setSize({textWidth, descriptSize.height()});
    // The 64-point close area overhangs the card's top-right corner. With the button at (w-54,
    // -10) and the icon 20 points further in, the icon lands 10 points from the card's top and
    // right edges.
    m_closeButton->setPosition({w + 10 - 64, -10});
    m_divider->setPosition({0, contentHeight});
    m_divider->setSize({w, 1});
    m_stackItems->setPosition({0, contentHeight + 1});
    m_stackItems->setSize({w, 50});
}

void ResultAlert::tapWithG(platform::GestureRecognizer* g) {
    // The tapped cell's index among the stack's arranged subviews is the item index. A view that
    // is not in the stack reports nothing.
    const int index = g && g->view() ? int(m_stackItems->arrangedSubviews().indexOf(g->view())) : -1;
    if (index >= 0)
        closeAlert(index);
}

void ResultAlert::closeAction() {
    closeAlert(std::nullopt);
}

// Choices from a button, Return or the close button are reported at the start of the closing
// animation.
void ResultAlert::closeAlert(std::optional<int> choice) {
    close(choice, true);
}

void ResultAlert::close(std::optional<int> choice, bool reportFirst) {
    // One closing only: further touches while it runs must not report a second choice.
    if (m_closing)
        return;
    m_closing = true;
    platform::unmarkOverlay(this);
    // Guarded pointer: the finish block may run after the alert is gone.
    QPointer<ResultAlert> self(this);
    Completion completion = m_completion;
    // With reportFirst the choice is reported at once, from the animation block. Otherwise (a
    // touch outside the card) no choice is reported, and only when the animation finished and the
    // alert still exists; an interrupted animation leaves the alert in place and reports nothing.
    Animator::spring(
        kAlertSpring,
        [this, choice, reportFirst, completion] {
            if (reportFirst && completion)
                completion(choice);
            m_alert->setViewTransform(hiddenPose(m_alert->height()));
            m_alert->setOpacity(0);
            setBackgroundColor(Qt::transparent);
        },
        [self, reportFirst, completion](bool finished) {
            if (!finished || !self)
                return;
            if (!reportFirst && completion)
                completion(std::nullopt);
            removeFromSuperview(self);
        });
}

void ResultAlert::mousePressEvent(QMouseEvent* event) {
    const QPointF p = event->position();
    // While closing, even a touch inside the card takes the close path. close returns at once
    // there, and the touch is ignored.
    if (m_alert->presentedFrame().contains(p) && !m_closing) {
        event->accept(); // inside the card: the card keeps the touch
        return;
    }
    // Outside the card: close, and let the touch reach what lies below.
    close(std::nullopt, false);
    event->ignore();
}

ResultAlert* showAlert(platform::ViewController* screen, const std::optional<QString>& title,
                       const QColor& titleColor, const std::optional<QString>& message,
                       const QColor& messageColor, const QList<StringStyle>& items,
                       ResultAlert::Completion completion) {
    // Without a screen no alert is made and null is returned.
    if (!screen)
        return nullptr;
    QQuickItem* root = screen->view();
    auto* alert = new ResultAlert(title, titleColor, message, messageColor, items, std::move(completion));
    alert->setParentItem(root);
    // A z of 1000 keeps the overlay above the root view's other children.
    alert->setZ(1000);
    alert->layoutAndAppear();
    alert->layoutIfNeeded();
    return alert;
}

ResultAlert* showAlertFromView(QQuickItem* view, const std::optional<QString>& title,
                               const QColor& titleColor, const std::optional<QString>& message,
                               const QColor& messageColor, const QList<StringStyle>& items,
                               ResultAlert::Completion completion) {
    // Finds the view controller that owns the view. A view outside any screen gets no alert.
    platform::ViewController* screen = platform::owningViewController(view);
    if (!screen)
        return nullptr;
    return showAlert(screen, title, titleColor, message, messageColor, items, std::move(completion));
}

// ---- MenuDropDown

MenuDropDown::MenuDropDown(QQuickItem* parent)
    : View(parent)
    , m_back(new View())
    , m_blur(new platform::VisualEffectView())
    , m_scrollV(new platform::ScrollView())
    , m_topBar(new platform::Label())
    , m_backShadow(new LayerShadow(m_back)) {
    setAcceptedMouseButtons(Qt::LeftButton);
    // The child views get the menu as their QObject parent, so they are deleted with it even
    // before build gives them parent items.
    for (QQuickItem* i : {static_cast<QQuickItem*>(m_back), static_cast<QQuickItem*>(m_blur),
                          static_cast<QQuickItem*>(m_scrollV), static_cast<QQuickItem*>(m_topBar)})
        i->setParent(this);
}

QRectF MenuDropDown::sourceRectInWindow() const {
    if (!sourceV)
        return {};
    // The source view's bounds in scene coordinates, or an empty rectangle when there is no
    // source.
    return sourceV->mapRectToScene(QRectF(0, 0, sourceV->width(), sourceV->height()));
}

void MenuDropDown::build(const QStringList& items, const QList<platform::ImageView*>& icons, bool down,
                         int alignment) {
    m_blur->setEffectStyle(platform::VisualEffectView::Prominent);
    setBackgroundColor(Qt::transparent);
    setClipsToBounds(false);
    m_blur->setParentItem(this);
    m_back->setParentItem(this);
    m_scrollV->setParentItem(m_back);
    m_blur->setCornerRadius(14);
    m_blur->setClipsToBounds(true);
    m_back->setBackgroundColor(namedColor(QStringLiteral("Background")));

    // On a rebuild, the buttons from a previous build are deleted and their icons detached before
    // the new ones are made.
    for (platform::Button* b : std::as_const(m_buttons))
        removeFromSuperview(b);
    for (platform::ImageView* i : std::as_const(m_icons))
        i->setParentItem(nullptr);
    m_buttons.clear();
    m_icons.clear();

    qreal y = 0;
    // A title adds a 36-point label and a 4-point separator, so the items start at y 40.
    if (title) {
        m_topBar->setParentItem(m_scrollV->contentView());
        m_topBar->setPosition({0, 0});
        m_topBar->setSize({menuWidth, 36});
        m_topBar->setAlignment(Qt::AlignCenter);
        m_topBar->setText(*title);
        m_topBar->setFont(appFont(QStringLiteral("Outfit-Semibold"), 14));
        m_topBar->setTextColor(Qt::white);
        auto* separator = new View(m_scrollV->contentView());
        separator->setPosition({0, 36});
        separator->setSize({menuWidth, 4});
        separator->setBackgroundColor(QColor::fromRgbF(0.1f, 0.1f, 0.1f));
        separator->setOpacity(0.1);
        y = 40;
    }

    // S is the source in window coordinates. The menu's frame is computed from it, and showMenu
    // later maps that frame into the root view.
    const QRectF S = sourceRectInWindow();
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new platform::Button();
        button->setTitle(items[i]);
        button->titleLabel()->setTextColor(namedColor(QStringLiteral("Adaptive_Black")));
        button->titleLabel()->setFont(appFont(QStringLiteral("Outfit-Medium"), 14));
        button->setPosition({0, y});
        button->setSize({menuWidth, 50});
        button->setContentHorizontalAlignment(alignment);
        if (i < icons.size() && icons[i]) {
            platform::ImageView* icon = icons[i];
            icon->setParentItem(button);
            m_icons.append(icon);
            // The icon sits 35 points from the button's trailing edge. In a 50-high button its top
            // is at 25-8 = 17 for an 18-point icon.
            icon->setPosition({button->width() - 35, button->height() * 0.5 - 8});
            icon->setSize({18, 18});
            icon->setTintColor(namedColor(QStringLiteral("Adaptive_Black")));
        }
        y += 50;
        auto* divider = new View();
        divider->setPosition({0, y});
        divider->setSize({menuWidth, 1});
        divider->setBackgroundColor(namedColor(QStringLiteral("Gray_10")));
        m_buttons.append(button);
        m_scrollV->addSubview(button);
        m_scrollV->addSubview(divider);
        m_dividers.append(divider);
        // The reported index is the button's position in m_buttons, which matches the item index.
        connect(button, &platform::Button::touchUpInside, this, [this, button] { action(button); });
    }

    // The menu aligns left with the source unless it would pass 10 points inside the safe area's
    // right edge. With a safe right edge of 380, width 200 and source left 250, it starts at 170.
    qreal x = S.left();
    if (S.left() + menuWidth > safeArea.right() - 10)
        x = safeArea.right() - menuWidth - 10;
    isDown = down;
    // L is the full content height: a title and three items give 40 + 150 = 190.
    const qreal L = (title ? 40 : 0) + 50.0 * items.size();
    qreal top = 0;
    qreal height = L;
    // Upward menus end margin above the source and keep their full height. Downward menus start
    // margin below it and shrink to the room left 30 points above the safe bottom. With L 190 and
    // room 120 the panel is 120 high, and the scroll view's 190-high content scrolls.
    if (!isDown) {
        top = S.top() - margin - L;
    } else {
        top = S.bottom() + margin;
        const qreal room = safeArea.bottom() - 30 - S.bottom();
        if (!(L < room))
            height = room;
    }
    setPosition({x, top});
    setSize({menuWidth, height});
    m_back->setPosition({0, 0});
    m_back->setSize({menuWidth, height});
    m_back->setCornerRadius(14);
    m_back->setBorderWidth(2);
    m_back->setBorderColor(namedColor(QStringLiteral("Purple")));
    // The menu floats above the screen: a soft shadow of its rounded panel (it follows the panel's fade
    // and scale as the panel's own).
    m_backShadow->setShadow(Qt::black, 0.18, QPointF(0, 8), 18, 14);
    m_scrollV->setPosition({0, 0});
    m_scrollV->setSize(m_back->size());
    m_scrollV->setContentSize({menuWidth, L});
    m_scrollV->setCornerRadius(14);
    m_blur->setPosition({0, 0});
    m_blur->setSize(m_back->size());

    // Appearing: from 80 % towards the source, fading in.
    const qreal ty = (isDown ? -0.1 : 0.1) * m_blur->height();
    const qreal d = (S.center().x() < m_blur->x() + m_blur->width() / 2 ? -0.1 : 0.1) * m_blur->width();
    const qreal tx = isDown ? d : -d;
    for (View* v : {static_cast<View*>(m_blur), m_back}) {
        v->setOpacity(0);
        v->setViewTransform(ViewTransform::scaleThenTranslate(0.8, tx, ty));
    }
    Animator::spring(kMenuSpring, [this] {
        for (View* v : {static_cast<View*>(m_blur), m_back}) {
            v->setViewTransform(ViewTransform::identity());
            v->setOpacity(1);
        }
    });
    platform::accessibility::setRole(this, QAccessible::PopupMenu);
    if (title)
        platform::accessibility::setName(this, *title);
    for (platform::Button* button : std::as_const(m_buttons))
        platform::accessibility::setRole(button, QAccessible::MenuItem);
    // Esc closes the menu as a touch beside it does: no choice.
    platform::markOverlay(this, [this] {
        if (m_closing)
            return;
        if (completion)
            completion(-1);
        startClosing();
    });
}

// Taps are ignored while closing or without a completion. A second tap during the animation
// reports nothing, and without a completion a tap does not close the menu.
void MenuDropDown::action(platform::Button* sender) {
    if (!completion || m_closing)
        return;
    completion(int(m_buttons.indexOf(sender)));
    startClosing();
}

// Plays the appearing animation in reverse. The horizontal sign is chosen again from the source's
// current position, this time mapped into the menu's coordinates.
void MenuDropDown::startClosing() {
    if (m_closing)
        return;
    m_closing = true;
    platform::unmarkOverlay(this);
    const qreal ty = (isDown ? -0.1 : 0.1) * m_blur->height();
    // The source's centre, now in the menu's own coordinates (a zero rectangle without a source).
    QPointF sourceCentre;
    if (sourceV)
        sourceCentre = mapFromScene(sourceRectInWindow().center());
    const qreal e = (sourceCentre.x() < m_blur->x() + m_blur->width() / 2 ? -0.1 : 0.1) * m_blur->width();
    const qreal tx = isDown ? -e : e;
    QPointer<MenuDropDown> self(this);
    Animator::spring(
        kMenuSpring,
        [this, tx, ty] {
            for (View* v : {static_cast<View*>(m_blur), m_back}) {
                v->setOpacity(0);
                v->setViewTransform(ViewTransform::scaleThenTranslate(0.8, tx, ty));
            }
        },
        [self](bool) {
            if (self)
                removeFromSuperview(self);
        });
}

void MenuDropDown::mousePressEvent(QMouseEvent* event) {
    // While closing, touches pass through to what lies below.
    if (m_closing) {
        event->ignore();
        return;
    }
    const QPointF p = event->position();
    // The panel keeps the touches that land inside it. Any other touch reports -1 and closes the
    // menu.
    if (QRectF(m_back->position(), m_back->size()).contains(p)) {
        event->accept(); // inside the panel (between buttons): the panel keeps it
        return;
    }
    if (completion)
        completion(-1);
    startClosing();
    // A touch on the source control only closes the menu; any other touch goes on to what lies below.
    if (sourceV && sourceV->contains(sourceV->mapFromScene(event->scenePosition())))
        event->accept();
    else
        event->ignore();
}

MenuDropDown* showMenu(platform::ViewController* screen, const QStringList& items,
                       const QList<platform::ImageView*>& icons, std::optional<qreal> width,
                       std::optional<qreal> margin, const std::optional<QString>& title, QQuickItem* sourceV,
                       bool isDown, int alignment, MenuDropDown::Completion completion) {
    // Returns null for an empty item list or no screen.
    if (items.isEmpty() || !screen)
        return nullptr;
    QQuickItem* root = screen->view();
    auto* menu = new MenuDropDown();
    // The desktop window has no safe-area insets; the menu keeps 10 points from every edge.
    menu->safeArea = QRectF(0, 0, root->width(), root->height()).adjusted(10, 10, -10, -10);
    menu->completion = std::move(completion);
    menu->sourceV = sourceV;
    if (width)
        menu->menuWidth = *width;
    if (margin)
        menu->margin = *margin;
    menu->title = title;
    menu->build(items, icons, isDown, alignment);
    // Its frame was computed in window coordinates; the root view fills the window.
    const QPointF inRoot = root->mapFromScene(menu->position());
    menu->setParentItem(root);
    menu->setPosition(inRoot);
    menu->setZ(1000);
    return menu;
}

} // namespace ui
