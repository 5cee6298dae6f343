// The before/after card of the theme page and the preview: the after picture wipes over the before picture
// from left to right and back, without end (3.5 s a round trip, pictures scaled 1.2 → 1 → 1.2), behind a
// 3-point white bar. Pictures come reduced through ThemePictures; one shared clock drives every card, and a
// card repaints only while it is on screen. Main thread only.
#pragma once

#include "platform/resources/Resources.h"
#include "platform/ui/View.h"

#include <QElapsedTimer>
#include <QImage>
#include <QMetaObject>

namespace screens {

class ThemeWipe : public platform::View {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool wiping READ isWiping WRITE setWiping NOTIFY wipingChanged FINAL)
    Q_PROPERTY(int contentMode READ contentMode WRITE setContentMode NOTIFY appearanceChanged FINAL)

public:
    // A round trip of the bar, in seconds.
    static constexpr double wipeDuration = 3.5;
    static constexpr double startScale = 1.2;

    explicit ThemeWipe(QQuickItem* parent = nullptr);
    ~ThemeWipe() override;

    // Asks for both pictures reduced; each arrives with a 0.25 s cross-dissolve. A later call wins over the
    // answers of an earlier one (a reused card ignores a late picture).
    void setPictures(const platform::AssetPicture& before, const platform::AssetPicture& after);
    // One picture, still: the wipe stops and the card shows `picture` alone.
    void setStill(const platform::AssetPicture& picture);
    platform::AssetPicture beforePicture() const { return m_beforeAsset; }
    platform::AssetPicture afterPicture() const { return m_afterAsset; }

    QImage imageBefore() const { return m_before; }
    QImage imageAfter() const { return m_after; }
    void setImageBefore(const QImage& image);
    void setImageAfter(const QImage& image);

    // Whether the wipe runs (it starts running); stopped, the card shows the after picture.
    bool isWiping() const { return m_wiping; }
    void setWiping(bool on);
    // Fill (2, default) or fit (1) of the pictures in the card.
    int contentMode() const { return m_mode; }
    void setContentMode(int mode);

    // Where the wipe stands at `seconds` into a round trip: the bar's centre in points from the left edge
    // (−10 … width + 10) and the pictures' scale.
    struct Phase {
        qreal bar;
        qreal scale;
    };
    static Phase phaseAt(double seconds, qreal width);

    // True when some of the card is inside its window's content and no screen is presented over the card's
    // own (then it repaints every frame).
    bool isOnScreen() const;

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void wipingChanged();
    void picturesArrived();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void attachClock();
    void tick();
    QImage m_before;
    QImage m_after;
    QImage m_oldBefore;
    QImage m_oldAfter;
    QElapsedTimer m_fadeBefore;
    QElapsedTimer m_fadeAfter;
    platform::AssetPicture m_beforeAsset;
    platform::AssetPicture m_afterAsset;
    quint64 m_generation = 0;
    bool m_wiping = true;
    int m_mode = 2;
    QMetaObject::Connection m_clock;
};

} // namespace screens
