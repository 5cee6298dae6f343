// The styled views that layouts place and configure by properties: rounded, bordered and shadowed panels and
// buttons, gradient fills, gradient-coloured texts and icons, blurs and a text view with a placeholder.
// Properties set by a layout overwrite the start values; most looks are applied on the first drawing.
// Main thread only.
#pragma once

#include "platform/ui/TextViews.h"
#include "platform/ui/Widgets.h"

#include <QPointer>

namespace ui {

// A soft shadow drawn behind its owner (a child at z −1, larger than the owner by the blur radius): the
// platform's layer shadow with a rounded-rectangle path.
class LayerShadow : public platform::View {
    Q_OBJECT
public:
    explicit LayerShadow(QQuickItem* owner);
    void setShadow(const QColor& color, qreal opacity, const QPointF& offset, qreal radius,
                   qreal pathCornerRadius);
    QColor shadowColor() const { return m_color; }
    qreal shadowRadius() const { return m_radius; }
    QPointF shadowOffset() const { return m_offset; }
    qreal shadowOpacity() const { return m_opacity; }
    qreal pathCornerRadius() const { return m_pathRadius; }
    void place();
    void paint(QPainter* painter) override;

private:
    QQuickItem* m_owner;
    QColor m_color = Qt::transparent;
    qreal m_opacity = 0;
    QPointF m_offset;
    qreal m_radius = 0;
    qreal m_pathRadius = 0;
    QImage m_cache;
    QSize m_cacheSize;
};

// The picture blurred with a Gaussian of the given radius (edges clamped).
QImage gaussianBlur(const QImage& picture, qreal radius);

class CustomView : public platform::View {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor gradientStart MEMBER gradientStart NOTIFY styleChanged FINAL)
    Q_PROPERTY(QColor gradientEnd MEMBER gradientEnd NOTIFY styleChanged FINAL)
    Q_PROPERTY(double gradientStartLocation MEMBER gradientStartLocation NOTIFY styleChanged FINAL)
    Q_PROPERTY(double gradientEndLocation MEMBER gradientEndLocation NOTIFY styleChanged FINAL)
    Q_PROPERTY(QColor shadowColor MEMBER shadowColor NOTIFY styleChanged FINAL)
    Q_PROPERTY(double shadowRadius MEMBER shadowRadius NOTIFY styleChanged FINAL)
    Q_PROPERTY(double shadowCorner MEMBER shadowCorner NOTIFY styleChanged FINAL)
public:
    explicit CustomView(QQuickItem* parent = nullptr);
    QColor gradientStart = Qt::transparent;
    QColor gradientEnd = Qt::transparent;
    double gradientStartLocation = 0;
    double gradientEndLocation = 1;
    QColor shadowColor = Qt::transparent;
    double shadowRadius = 10;
    double shadowCorner = 10;
    // The colour drawn under the corners and border (taken from the background when added to a superview).
    QColor bglayerColor() const { return m_bglayer; }
    QColor paintedBackgroundColor() const override { return m_bglayer; }
    bool drawsGradient() const;
    LayerShadow* shadow() const { return m_shadow; }
    void paint(QPainter* painter) override;
Q_SIGNALS:
    void styleChanged();

protected:
    void didMoveToSuperview() override;
    void layoutSubviews() override;

private:
    QColor m_bglayer = Qt::transparent;
    LayerShadow* m_shadow;
};

class CustomButton : public platform::Button {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor highLightColor MEMBER highLightColor NOTIFY styleChanged FINAL)
    Q_PROPERTY(QColor gradientStart MEMBER gradientStart NOTIFY styleChanged FINAL)
    Q_PROPERTY(QColor gradientEnd MEMBER gradientEnd NOTIFY styleChanged FINAL)
    Q_PROPERTY(QColor shadowColor MEMBER shadowColor NOTIFY styleChanged FINAL)
    Q_PROPERTY(double shadowRadius MEMBER shadowRadius NOTIFY styleChanged FINAL)
    Q_PROPERTY(QColor titleColor READ titleColor WRITE setTitleColor NOTIFY styleChanged FINAL)
public:
    explicit CustomButton(QQuickItem* parent = nullptr);
    QColor highLightColor = Qt::transparent;
    QColor gradientStart = Qt::transparent;
    QColor gradientEnd = Qt::transparent;
    QColor shadowColor = Qt::transparent;
    double shadowRadius = 10;
    QColor savedBackgroundColor() const { return m_saved; }
    // What is drawn under the title now: the highlight colour while pressed (when set), else the saved one.
    QColor shownColor() const;
    QColor paintedBackgroundColor() const override { return shownColor(); }
    QColor titleColor() const;
    void setTitleColor(const QColor& c);
    void setHighlighted(bool highlighted) override;
    void paint(QPainter* painter) override;
Q_SIGNALS:
    void styleChanged();

protected:
    void didMoveToSuperview() override;
    void layoutSubviews() override;

private:
    QColor m_saved = Qt::transparent;
    LayerShadow* m_shadow;
};

class GradientView : public platform::View {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor firstColor MEMBER firstColor NOTIFY styleChanged FINAL)
    Q_PROPERTY(QColor secondColor MEMBER secondColor NOTIFY styleChanged FINAL)
public:
    explicit GradientView(QQuickItem* parent = nullptr);
    QColor firstColor = Qt::transparent;
    QColor secondColor = Qt::transparent;
    void paint(QPainter* painter) override;
Q_SIGNALS:
    void styleChanged();
};

class BoxGradient : public platform::View {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor firstColor READ firstColor WRITE setFirstColor NOTIFY styleChanged FINAL)
    Q_PROPERTY(QColor secondColor READ secondColor WRITE setSecondColor NOTIFY styleChanged FINAL)
    Q_PROPERTY(QPointF startPoint READ startPoint WRITE setStartPoint NOTIFY styleChanged FINAL)
    Q_PROPERTY(QPointF endPoint READ endPoint WRITE setEndPoint NOTIFY styleChanged FINAL)
    Q_PROPERTY(bool isStroke MEMBER isStroke NOTIFY styleChanged FINAL)
    Q_PROPERTY(double cornerR MEMBER cornerR NOTIFY styleChanged FINAL)
    Q_PROPERTY(double strokeW MEMBER strokeW NOTIFY styleChanged FINAL)
public:
    explicit BoxGradient(QQuickItem* parent = nullptr);
    QColor firstColor() const { return m_firstColor; }
    void setFirstColor(const QColor& c);
    QColor secondColor() const { return m_secondColor; }
    void setSecondColor(const QColor& c);
    // In per cent of the box.
    QPointF startPoint() const { return m_startPoint; }
    void setStartPoint(const QPointF& p);
    QPointF endPoint() const { return m_endPoint; }
    void setEndPoint(const QPointF& p);
    QList<QColor> gradientColors() const { return m_gradientColors; }
    bool isStroke = false;
    double cornerR = 12;
    double strokeW = 2;
    void paint(QPainter* painter) override;
Q_SIGNALS:
    void styleChanged();

protected:
    void firstDraw() override;

private:
    QColor m_firstColor = Qt::white;
    QColor m_secondColor;
    QPointF m_startPoint{25, 0};
    QPointF m_endPoint{75, 100};
    QList<QColor> m_gradientColors{Qt::red, Qt::green};
    bool m_applied = false; // the gradient has been set up (first drawing)
};

// A label whose glyphs show a gradient.
class TextGradient : public platform::Label {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor firstColor READ firstColor WRITE setFirstColor NOTIFY styleChanged FINAL)
    Q_PROPERTY(QColor secondColor READ secondColor WRITE setSecondColor NOTIFY styleChanged FINAL)
    Q_PROPERTY(QPointF startPoint READ startPoint WRITE setStartPoint NOTIFY styleChanged FINAL)
    Q_PROPERTY(QPointF endPoint READ endPoint WRITE setEndPoint NOTIFY styleChanged FINAL)
public:
    explicit TextGradient(QQuickItem* parent = nullptr);
    QColor firstColor() const { return m_firstColor; }
    void setFirstColor(const QColor& c);
    QColor secondColor() const { return m_secondColor; }
    void setSecondColor(const QColor& c);
    QPointF startPoint() const { return m_startPoint; }
    void setStartPoint(const QPointF& p);
    QPointF endPoint() const { return m_endPoint; }
    void setEndPoint(const QPointF& p);
    QList<QColor> gradientColors() const { return m_gradientColors; }
    void paint(QPainter* painter) override;
Q_SIGNALS:
    void styleChanged();

protected:
    QColor m_firstColor = Qt::white;
    QColor m_secondColor;
    QPointF m_startPoint{0.25, 0};
    QPointF m_endPoint{0.75, 1};
    QList<QColor> m_gradientColors{Qt::red, Qt::green};
};

// A text view (Qt's text editing) whose glyphs show a gradient. With the software renderer, which draws no
// layer effect, the glyphs take the first colour.
class TextViewGradient : public platform::TextView {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor firstColor READ firstColor WRITE setFirstColor NOTIFY styleChanged FINAL)
    Q_PROPERTY(QColor secondColor READ secondColor WRITE setSecondColor NOTIFY styleChanged FINAL)
    Q_PROPERTY(QPointF startPoint READ startPoint WRITE setStartPoint NOTIFY styleChanged FINAL)
    Q_PROPERTY(QPointF endPoint READ endPoint WRITE setEndPoint NOTIFY styleChanged FINAL)
    Q_PROPERTY(int alignment READ textAlignment WRITE setTextAlignment NOTIFY styleChanged FINAL)
    Q_PROPERTY(int numberOfLines MEMBER numberOfLines NOTIFY styleChanged FINAL)
public:
    explicit TextViewGradient(QQuickItem* parent = nullptr);
    QColor firstColor() const { return m_gradientColors.value(0); }
    void setFirstColor(const QColor& c);
    QColor secondColor() const { return m_gradientColors.value(1); }
    void setSecondColor(const QColor& c);
    QPointF startPoint() const { return m_startPoint; }
    void setStartPoint(const QPointF& p);
    QPointF endPoint() const { return m_endPoint; }
    void setEndPoint(const QPointF& p);
    QList<QColor> gradientColors() const { return m_gradientColors; }
    // Kept for layouts written for labels; a text view shows every line.
    int numberOfLines = 0;
    // Whether the glyphs show the gradient now (hardware renderer).
    bool drawsGradient() const { return m_layered; }

protected:
    QColor editorTextColor() const override;
    void editorMade() override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void layerGradient();
    QPointF m_startPoint{0, 0.25};
    QPointF m_endPoint{1, 0.5};
    QList<QColor> m_gradientColors{Qt::red, Qt::green};
    bool m_layered = false;
};

class IconGradient : public platform::View {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY styleChanged FINAL)
    Q_PROPERTY(QColor color_1 MEMBER color1 NOTIFY styleChanged FINAL)
    Q_PROPERTY(QColor color_2 MEMBER color2 NOTIFY styleChanged FINAL)
    Q_PROPERTY(QPointF startPoint MEMBER startPoint NOTIFY styleChanged FINAL)
    Q_PROPERTY(QPointF endPoint MEMBER endPoint NOTIFY styleChanged FINAL)
public:
    explicit IconGradient(QQuickItem* parent = nullptr);
    QImage image() const { return m_image; }
    void setImage(const QImage& image);
    QUrl source() const { return m_source; }
    void setSource(const QUrl& source);
    QColor color1 = QColor(52, 199, 89);
    QColor color2 = QColor(0, 122, 255);
    QPointF startPoint{0.25, 0};
    QPointF endPoint{0.75, 1};
    void paint(QPainter* painter) override;
Q_SIGNALS:
    void styleChanged();

private:
    QImage m_image;
    QUrl m_source;
};

class UIStackViewShadow : public platform::StackView {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color MEMBER color NOTIFY styleChanged FINAL)
public:
    explicit UIStackViewShadow(QQuickItem* parent = nullptr);
    QColor color = Qt::transparent;
    LayerShadow* shadow() const { return m_shadow; }
    // Runs on every change of the interface style (and once on the first drawing).
    void traitCollectionDidChange();
Q_SIGNALS:
    void styleChanged();

protected:
    void firstDraw() override;
    void layoutSubviews() override;

private:
    LayerShadow* m_shadow;
};

class UIVisualOpacity : public platform::VisualEffectView {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double opac READ opac WRITE setOpac NOTIFY styleChanged FINAL)
public:
    using platform::VisualEffectView::VisualEffectView;
    double opac() const { return m_opac; }
    void setOpac(double percent);
Q_SIGNALS:
    void styleChanged();

private:
    double m_opac = 100;
};

class BlurEffectView : public platform::View {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double intensity READ intensity WRITE setIntensity NOTIFY styleChanged FINAL)
public:
    explicit BlurEffectView(QQuickItem* parent = nullptr);
    platform::VisualEffectView* visualEffectView() const { return m_effect; }
    double intensity() const { return m_effect->opacity(); }
    void setIntensity(double value);
Q_SIGNALS:
    void styleChanged();

protected:
    void layoutSubviews() override;

private:
    platform::VisualEffectView* m_effect;
};

class UIImageViewBlur : public platform::ImageView {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double blur MEMBER blur NOTIFY styleChanged FINAL)
public:
    using platform::ImageView::ImageView;
    double blur = 0;
    // Shows the picture blurred by the filter engine's Gaussian of radius `blur` (its standard deviation),
    // edges clamped, cropped to the picture inset by 10 on every side; the picture itself when it cannot be
    // filtered.
    void setImage(const QImage& image) override;
    static QImage blurredPicture(const QImage& image, double radius);
Q_SIGNALS:
    void styleChanged();
};

// A text view (Qt's text editing) with a placeholder label shown while the text is empty.
class UITextViewPlaceholder : public platform::TextView {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString placeHolder READ placeHolder WRITE setPlaceHolder NOTIFY styleChanged FINAL)
    Q_PROPERTY(
        QColor placeHolderColor READ placeHolderColor WRITE setPlaceHolderColor NOTIFY styleChanged FINAL)
public:
    explicit UITextViewPlaceholder(QQuickItem* parent = nullptr);
    QString placeHolder() const { return m_placeHolder; }
    void setPlaceHolder(const QString& text);
    QColor placeHolderColor() const { return m_placeHolderColor; }
    void setPlaceHolderColor(const QColor& color);
    platform::Label* label() const { return m_label; }

protected:
    void firstDraw() override;
    void layoutSubviews() override;

private:
    void refreshPlaceholder();
    QString m_placeHolder;
    QColor m_placeHolderColor = QColor(255, 255, 255, 128);
    platform::Label* m_label;
};

} // namespace ui
