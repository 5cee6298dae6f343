// The shared busy overlay: a dimmed cover with a ring whose purple-to-pink quarter turns without end. It
// takes every touch while shown, so the screen under it waits. One instance serves every screen: showing it
// moves it over the caller's view.
//
// Main thread only. Not a QML type (QtQuick has its own Loader); screens show it from C++.
#pragma once

#include "platform/ui/View.h"

#include <QPointer>
#include <QVariantAnimation>

namespace screens {

class Loader : public platform::View {
    Q_OBJECT
    Q_PROPERTY(qreal angle READ angle WRITE setAngle NOTIFY angleChanged FINAL)

public:
    static Loader* shared();
    explicit Loader(QQuickItem* parent = nullptr);
    ~Loader() override;

    // The ring's radius in points (0 until a caller sets it).
    qreal size = 0;

    // Covers `view` (as its last child, filling it), transparent and spinning; the caller sets the alpha.
    void start(QQuickItem* view);
    // Shows it over `view` at once: start, size, alpha 1.
    void showOver(QQuickItem* view, qreal ringRadius);
    // Fades it out (0.25 s spring); it stays where it is, transparent and out of the way of touches.
    void hide();
    bool isSpinning() const { return m_spin.state() == QAbstractAnimation::Running; }

    qreal angle() const { return m_angle; }
    void setAngle(qreal degrees);

    bool pointInside(const QPointF&) const override { return true; }
    void paint(QPainter* painter) override;

Q_SIGNALS:
    void angleChanged();

protected:
    void layoutSubviews() override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void restartSpin();
    QVariantAnimation m_spin;
    qreal m_angle = 0;
};

} // namespace screens
