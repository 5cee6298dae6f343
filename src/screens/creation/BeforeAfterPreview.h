// Small views of the result screen that other screens place too.
//
// BeforeAfterPreview: an endless wipe between two pictures. A white bar moves across the view and back in
// 3.5 s; left of it the "before" picture, right of it the "after" one, both easing from 1.2 times to their
// size and back. Setting a picture cross-dissolves to it.
//
// RotateCropper: a red view that shows itself only inside its bounds inset by insetsLT (left, top) and
// insetsRB (right, bottom), rotated by `angle` degrees about the centre.
//
// Main thread only.
#pragma once

#include "platform/ui/Widgets.h"

#include <QtQml/qqmlregistration.h>

namespace screens {

class BeforeAfterPreview : public platform::View {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QImage imageBefore READ imageBefore WRITE setImageBefore NOTIFY picturesChanged FINAL)
    Q_PROPERTY(QImage imageAfter READ imageAfter WRITE setImageAfter NOTIFY picturesChanged FINAL)
public:
    static constexpr double WIPE_SECONDS = 3.5;
    static constexpr qreal ZOOM = 1.2;

    explicit BeforeAfterPreview(QQuickItem* parent = nullptr);

    QImage imageBefore() const { return m_imageBefore; }
    void setImageBefore(const QImage& image);
    QImage imageAfter() const { return m_imageAfter; }
    void setImageAfter(const QImage& image);

    // The bar's centre from the view's left edge; the croppers meet there.
    qreal sliderLeading() const;
    platform::View* slider() const { return m_slider; }
    platform::View* cropper(int i) const { return m_croppers[i]; }
    platform::ImageView* image(int i) const { return m_images[i]; }
    bool isWiping() const { return m_wiping; }
    // Starts the wipe (again) from the left; it runs until the view goes away.
    void startWipe();

Q_SIGNALS:
    void picturesChanged();

protected:
    void firstDraw() override;
    void layoutSubviews() override;

private:
    void placeCroppers();
    QImage m_imageBefore;
    QImage m_imageAfter;
    platform::View* m_croppers[2];
    platform::ImageView* m_images[2];
    platform::View* m_slider;
    bool m_wiping = false;
    int m_generation = 0;
    QSizeF m_wipedFor;
};

class RotateCropper : public platform::View {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal angle READ angle WRITE setAngle NOTIFY maskChanged FINAL)
    Q_PROPERTY(QPointF insetsLT READ insetsLT WRITE setInsetsLT NOTIFY maskChanged FINAL)
    Q_PROPERTY(QPointF insetsRB READ insetsRB WRITE setInsetsRB NOTIFY maskChanged FINAL)
public:
    explicit RotateCropper(QQuickItem* parent = nullptr);
    qreal angle() const { return m_angle; }
    void setAngle(qreal degrees);
    QPointF insetsLT() const { return m_lt; }
    void setInsetsLT(const QPointF& inset);
    QPointF insetsRB() const { return m_rb; }
    void setInsetsRB(const QPointF& inset);
    // The mask: the inset bounds rotated about the centre, in the view's coordinates.
    QPolygonF mask() const;
    bool pointInside(const QPointF& point) const override;
    void paint(QPainter* painter) override;

Q_SIGNALS:
    void maskChanged();

private:
    qreal m_angle = 0;
    QPointF m_lt;
    QPointF m_rb;
};

} // namespace screens
