// The choice row (one chosen item, marked by colours and a scale, announced by a named notification) and the
// touch-area views, which change only which touches they accept. Main thread only.
#pragma once

#include "platform/ui/Widgets.h"

#include <QPointer>

namespace platform {
class GestureRecognizer;
}

namespace ui {

class UIStackViewHighlight : public platform::StackView {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        QColor buttonClickColor READ buttonClickColor WRITE setButtonClickColor NOTIFY settingsChanged FINAL)
    Q_PROPERTY(QColor buttonUnClickColor READ buttonUnClickColor WRITE setButtonUnClickColor NOTIFY
                   settingsChanged FINAL)
    Q_PROPERTY(QColor iconClickColor READ iconClickColor WRITE setIconClickColor NOTIFY settingsChanged FINAL)
    Q_PROPERTY(
        QColor iconUnClickColor READ iconUnClickColor WRITE setIconUnClickColor NOTIFY settingsChanged FINAL)
    Q_PROPERTY(double scaleX100 READ scaleX100 WRITE setScaleX100 NOTIFY settingsChanged FINAL)
    Q_PROPERTY(QString notification READ notification WRITE setNotification NOTIFY settingsChanged FINAL)
    Q_PROPERTY(int index READ index NOTIFY indexChanged FINAL)

public:
    explicit UIStackViewHighlight(QQuickItem* parent = nullptr);
    int index() const { return m_index; }
    QString notification() const { return m_notification; }
    QColor buttonClickColor() const { return m_buttonClickColor; }
    QColor buttonUnClickColor() const { return m_buttonUnClickColor; }
    QColor iconClickColor() const { return m_iconClickColor; }
    QColor iconUnClickColor() const { return m_iconUnClickColor; }
    double scaleX100() const { return m_scaleX100; }
    void setButtonClickColor(const QColor& v) {
        m_buttonClickColor = v;
        Q_EMIT settingsChanged();
    }
    void setButtonUnClickColor(const QColor& v) {
        m_buttonUnClickColor = v;
        Q_EMIT settingsChanged();
    }
    void setIconClickColor(const QColor& v) {
        m_iconClickColor = v;
        Q_EMIT settingsChanged();
    }
    void setIconUnClickColor(const QColor& v) {
        m_iconUnClickColor = v;
        Q_EMIT settingsChanged();
    }
    void setScaleX100(double v) {
        m_scaleX100 = v;
        Q_EMIT settingsChanged();
    }
    void setNotification(const QString& v) {
        m_notification = v;
        Q_EMIT settingsChanged();
    }

    // The action of every item's tap recogniser; subclasses replace it.
    virtual void switchTypeWithG(platform::GestureRecognizer* g);
    // Marks `item` as the chosen one (colours, scale, index) and lays the row out.
    void applyHighlight(QQuickItem* item);

Q_SIGNALS:
    void settingsChanged();
    void indexChanged();

protected:
    void firstDraw() override;

private:
    QColor m_buttonClickColor = Qt::white;
    QColor m_buttonUnClickColor = Qt::black;
    QColor m_iconClickColor = Qt::white;
    QColor m_iconUnClickColor = Qt::white;
    double m_scaleX100 = 100;
    QString m_notification;
    int m_index = 0;
};

// Touch areas: each answers pointInside with the rule in its comment.

// In the bounds inset by `inset` (negative: larger), or inside a subview.
class UIViewBiggerPoint : public platform::View {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QPointF inset MEMBER m_inset FINAL)
public:
    using platform::View::View;
    bool pointInside(const QPointF& point) const override;

private:
    QPointF m_inset{-10, -10};
};

class UIStackViewBiggerPoint : public platform::StackView {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QPointF inset MEMBER m_inset FINAL)
public:
    using platform::StackView::StackView;
    bool pointInside(const QPointF& point) const override;

private:
    QPointF m_inset{-10, -10};
};

class UIVisualBiggerPoint : public platform::VisualEffectView {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QPointF inset MEMBER m_inset FINAL)
public:
    using platform::VisualEffectView::VisualEffectView;
    bool pointInside(const QPointF& point) const override;

private:
    QPointF m_inset{-10, -10};
};

// Always inside.
class UIViewPointOut : public platform::View {
    Q_OBJECT
    QML_ELEMENT
public:
    using platform::View::View;
    bool pointInside(const QPointF&) const override { return true; }
};

class UIScrollViewPointOut : public platform::ScrollView {
    Q_OBJECT
    QML_ELEMENT
public:
    using platform::ScrollView::ScrollView;
    bool pointInside(const QPointF&) const override { return true; }
};

class UICollectionViewPointOut : public platform::ScrollView {
    Q_OBJECT
    QML_ELEMENT
public:
    using platform::ScrollView::ScrollView;
    bool pointInside(const QPointF&) const override { return true; }
};

// Inside one of its subviews that is visible (alpha above 0.01) and takes touches; never its empty area.
class UIViewPointSubview : public platform::View {
    Q_OBJECT
    QML_ELEMENT
public:
    using platform::View::View;
    bool pointInside(const QPointF& point) const override;
};

// Inside one of its arranged items that is visible (alpha above 0.01).
class UIStackViewForwardPointSubview : public platform::StackView {
    Q_OBJECT
    QML_ELEMENT
public:
    using platform::StackView::StackView;
    bool pointInside(const QPointF& point) const override;
};

// Inside one of the content view's subviews that is visible (alpha above 0.01).
class UIVisualPointSubview : public platform::VisualEffectView {
    Q_OBJECT
    QML_ELEMENT
public:
    using platform::VisualEffectView::VisualEffectView;
    bool pointInside(const QPointF& point) const override;
};

// With a pass view: the pass view answers for the point and receives the touch; the scroll view never does.
class UIScrollViewForward : public platform::ScrollView {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* passView READ passView WRITE setPassView FINAL)
public:
    using platform::ScrollView::ScrollView;
    QQuickItem* passView() const { return m_passView; }
    void setPassView(QQuickItem* view) { m_passView = view; }
    bool pointInside(const QPointF& point) const override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void touchEvent(QTouchEvent* event) override;

private:
    QPointer<QQuickItem> m_passView;
};

// A zoomable scroll view that lets one-finger touches below the pass view's top edge through to it.
class UIScrollViewMultitouch : public platform::ScrollView {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(platform::View* passView READ passView WRITE setPassView FINAL)
public:
    using platform::ScrollView::ScrollView;
    platform::View* passView() const { return m_passView; }
    void setPassView(platform::View* view) { m_passView = view; }
    bool pointInside(const QPointF&) const override { return true; }
    bool gestureRecognizerShouldBegin(Gesture gesture, const QList<QPointF>& scenePoints) override;
    void touchesBegan(const QList<QPointF>& scenePoints) override;
    void touchesMoved(const QList<QPointF>& scenePoints) override;
    void touchesEnded(const QList<QPointF>& scenePoints) override;
    void touchesCancelled(const QList<QPointF>& scenePoints) override;

private:
    bool passes(const QList<QPointF>& scenePoints) const;
    QPointer<platform::View> m_passView;
};

} // namespace ui
