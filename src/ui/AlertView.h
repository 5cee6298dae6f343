// The overlays that screens put on top of themselves: the alert card (ResultAlert, with its button styles)
// and the drop-down menu (MenuDropDown). Each is added to the screen's root view, answers every touch there
// while present, animates in, reports the choice through its completion, animates out and removes itself.
// Neither is reused. Main thread only.
#pragma once

#include "platform/ui/Widgets.h"

#include <QPointer>

#include <functional>
#include <optional>

namespace platform {
class GestureRecognizer;
class ViewController;
} // namespace platform

namespace ui {

class LayerShadow;

// A button of an alert: its title and title colour (both optional).
struct StringStyle {
    std::optional<QString> string;
    std::optional<QColor> color;
    bool operator==(const StringStyle&) const = default;
};

class ResultAlert : public platform::View {
    Q_OBJECT
public:
    using Completion = std::function<void(std::optional<int>)>;

    ResultAlert(const std::optional<QString>& title, const QColor& titleColor,
                const std::optional<QString>& message, const QColor& messageColor,
                const QList<StringStyle>& items, Completion completion, QQuickItem* parent = nullptr);

    platform::View* alert() const { return m_alert; }
    platform::Label* title() const { return m_title; }
    platform::Label* descript() const { return m_descript; }
    platform::StackView* stackItems() const { return m_stackItems; }
    platform::View* closeButton() const { return m_closeButton; }
    platform::View* divider() const { return m_divider; }
    bool isClosing() const { return m_closing; }

    // Lays the card out in its host view and animates it in (0.3 s spring).
    void layoutAndAppear();
    void tapWithG(platform::GestureRecognizer* g);
    void closeAction();
    void closeAlert(std::optional<int> choice);

    bool pointInside(const QPointF&) const override { return true; }

protected:
    void layoutSubviews() override;
    void didMoveToSuperview() override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void close(std::optional<int> choice, bool reportFirst);
    QRectF cardRect() const;

    Completion m_completion;
    platform::View* m_alert;
    platform::Label* m_title;
    platform::Label* m_descript;
    platform::View* m_content;
    platform::View* m_divider;
    platform::StackView* m_stackItems;
    platform::View* m_closeButton;
    bool m_closing = false;
    int m_defaultIndex = -1; // the button Return presses, if any
};

// Shows an alert on `screen`'s root view; answers it (the caller need not keep it).
ResultAlert* showAlert(platform::ViewController* screen, const std::optional<QString>& title,
                       const QColor& titleColor, const std::optional<QString>& message,
                       const QColor& messageColor, const QList<StringStyle>& items,
                       ResultAlert::Completion completion);
// The same from any view, on its owning screen; with no owning screen nothing is shown (answers none) and the
// completion is never called.
ResultAlert* showAlertFromView(QQuickItem* view, const std::optional<QString>& title,
                               const QColor& titleColor, const std::optional<QString>& message,
                               const QColor& messageColor, const QList<StringStyle>& items,
                               ResultAlert::Completion completion);

class MenuDropDown : public platform::View {
    Q_OBJECT
public:
    using Completion = std::function<void(int)>;
    explicit MenuDropDown(QQuickItem* parent = nullptr);

    platform::View* back() const { return m_back; }
    platform::VisualEffectView* blur() const { return m_blur; }
    const QList<platform::Button*>& buttons() const { return m_buttons; }
    const QList<platform::ImageView*>& icons() const { return m_icons; }
    platform::ScrollView* scrollV() const { return m_scrollV; }
    platform::Label* topBar() const { return m_topBar; }
    bool isClosing() const { return m_closing; }

    Completion completion;
    QRectF safeArea;
    QPointer<QQuickItem> sourceV;
    std::optional<QString> title;
    qreal menuWidth = 200;
    qreal margin = 16;
    bool isDown = true;

    // Builds the panel for `items` below (or above) the source view and starts the appearing animation.
    void build(const QStringList& items, const QList<platform::ImageView*>& icons, bool isDown,
               int alignment);
    void action(platform::Button* sender);

    bool pointInside(const QPointF&) const override { return true; }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void startClosing();
    QRectF sourceRectInWindow() const;

    platform::View* m_back;
    platform::VisualEffectView* m_blur;
    QList<platform::Button*> m_buttons;
    QList<platform::ImageView*> m_icons;
    platform::ScrollView* m_scrollV;
    platform::Label* m_topBar;
    LayerShadow* m_backShadow;
    QList<platform::View*> m_dividers;
    bool m_closing = false;
};

// Shows a drop-down menu on `screen`'s root view; with no items nothing happens (answers none).
MenuDropDown* showMenu(platform::ViewController* screen, const QStringList& items,
                       const QList<platform::ImageView*>& icons, std::optional<qreal> width,
                       std::optional<qreal> margin, const std::optional<QString>& title, QQuickItem* sourceV,
                       bool isDown, int alignment, MenuDropDown::Completion completion);

// The "Clear" picture: a grey disc with a white cross.
QImage clearImage(int size);

} // namespace ui
