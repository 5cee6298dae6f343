// The result screen's pictures ("Move", "Done", "Compare", the ten adjustment icons named by their raw
// values, and the screen's tool icons), drawn as outlines on a 24-point grid in the view's tint colour at
// whatever size the view has, so they stay sharp at every pixel density and follow light and dark.
#pragma once

#include "platform/ui/Widgets.h"

#include <QPainterPath>

namespace screens {

class ResultIcon : public platform::View {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged FINAL)
    Q_PROPERTY(qreal lineWidth READ lineWidth WRITE setLineWidth NOTIFY nameChanged FINAL)

public:
    explicit ResultIcon(QQuickItem* parent = nullptr);
    QString name() const { return m_name; }
    void setName(const QString& name);
    qreal lineWidth() const { return m_lineWidth; }
    void setLineWidth(qreal width);

    // The outline of a named icon on the 24 × 24 grid (stroked), and its filled parts; both empty for an
    // unknown name.
    static QPainterPath strokePath(const QString& name);
    static QPainterPath fillPath(const QString& name);
    static bool knows(const QString& name);
    // The icon drawn into a picture of `side` pixels in `color`.
    static QImage picture(const QString& name, const QColor& color, int side, qreal lineWidth = 1.8);

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void nameChanged();

private:
    QString m_name;
    qreal m_lineWidth = 1.8;
};

} // namespace screens
