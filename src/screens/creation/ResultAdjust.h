// The adjustment panel's two controls: the row of round items, one per colour adjustment (ResultAdjustStack
// with ResultAdjustItem), and the ruler under it (ResultAdjustSlider) that sets the chosen adjustment's
// position. They talk only through the result notifications; the values live in the art's adjustments.
//
// Ruler positions: a centred ruler runs from −1 to 1 over 600 points, a one-sided one from 0 to 1 over 300;
// the fixed centre marker points at the position. Main thread only.
#pragma once

#include "imaging/ModelAdjustType.h"
#include "platform/ui/Appearance.h"
#include "ui/UIStackViewHighlight.h"

#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace screens {

class ResultIcon;

// The ring of an item: an arc from the top, clockwise for a positive position, counter-clockwise otherwise.
class ResultAdjustRing : public platform::View {
    Q_OBJECT
public:
    explicit ResultAdjustRing(QQuickItem* parent = nullptr);
    void setAmount(double n);
    double amount() const { return m_n; }
    // The sweep in degrees, positive clockwise (screen coordinates), as drawn.
    double sweepDegrees() const;
    void paint(QPainter* painter) override;

private:
    double m_n = 0;
};

class ResultAdjustItem : public platform::View {
    Q_OBJECT
public:
    explicit ResultAdjustItem(QQuickItem* parent = nullptr);
    std::optional<imaging::ModelAdjustType> type;
    void setType(imaging::ModelAdjustType t);

    ResultIcon* icon() const { return m_icon; }
    platform::View* hover() const { return m_hover; }
    platform::Label* hoverFloat() const { return m_hoverFloat; }
    ResultAdjustRing* hoverLine() const { return m_ring; }
    // The ring and the percentage for position n (the label is clamped to −100 … 100).
    void showPosition(double n);

protected:
    void layoutSubviews() override;

private:
    void applyColours();
    ResultIcon* m_icon;
    platform::View* m_hover;
    platform::Label* m_hoverFloat;
    ResultAdjustRing* m_ring;
};

// The row: a scroll view holding the items, whose first and last item can be brought to the centre.
class ResultAdjustStack : public platform::View {
    Q_OBJECT
    QML_ELEMENT
public:
    static constexpr qreal SPACING = 12;
    explicit ResultAdjustStack(QQuickItem* parent = nullptr);

    platform::ScrollView* scroll() const { return m_scroll; }
    const QList<ResultAdjustItem*>& views() const { return m_items; }
    ResultAdjustItem* selectedView() const { return m_selected; }

    // Selecting an item: the ruler of its kind at its position, the badge's text, the item marked; with
    // `centre`, the row scrolls so that it stands in the middle.
    void select(ResultAdjustItem* item, bool centre);
    // Where the row comes to rest after a drag released at content offset t: the item index truncated from
    // t over the stack's width per item, kept inside the items.
    int snapIndex(qreal t) const;
    // Releases a drag at offset t: the row snaps to that item, which becomes the selected one.
    void endDrag(qreal t);
    // Content offset that centres item i.
    qreal offsetFor(int i) const;

protected:
    void firstDraw() override;
    void layoutSubviews() override;

private:
    void apply(double n);
    platform::ScrollView* m_scroll;
    platform::View* m_stack;
    QList<ResultAdjustItem*> m_items;
    QPointer<ResultAdjustItem> m_selected;
};

class ResultAdjustSlider : public platform::View {
    Q_OBJECT
    QML_ELEMENT
public:
    static constexpr qreal MID_RANGE = 600;
    static constexpr qreal LEAD_RANGE = 300;
    static constexpr qreal DETENT = 5;

    explicit ResultAdjustSlider(QQuickItem* parent = nullptr);

    platform::ScrollView* scrollMid() const { return m_mid; }
    platform::ScrollView* scrollLead() const { return m_lead; }
    platform::View* markCenterSlider() const { return m_marker; }
    bool showsLead() const { return m_showsLead; }

    // m: half the slider's width.
    qreal m() const { return width() / 2; }
    // Position ↔ content offset x (the ruler's offset, with insets of m on both sides).
    static double positionFor(bool lead, qreal x, qreal m);
    static qreal offsetFor(bool lead, double n, qreal m);
    // The offset x of a ruler (−m … range − m).
    qreal offset(bool lead) const;
    // Scrolls a ruler to offset x as a drag would: detents, then "result.adjust.change".
    void scrollTo(bool lead, qreal x);
    // Shows one ruler at position n (as on "result.adjust.switch.lead"/".mid").
    void showRuler(bool lead, double n);

    // Creation moment (seconds since 1970): scroll events in the first 0.5 s after it are ignored.
    double time;
    // The offset seen 0.2 s before, per the ruler last scrolled.
    qreal previous = 0;
    const platform::ImpactFeedbackGenerator& haptic() const { return m_haptic; }

protected:
    void firstDraw() override;
    void layoutSubviews() override;

private:
    void scrolled(bool lead);
    platform::ScrollView* m_mid;
    platform::ScrollView* m_lead;
    platform::View* m_midTicks;
    platform::View* m_leadTicks;
    platform::View* m_marker;
    platform::ImpactFeedbackGenerator m_haptic{platform::ImpactFeedbackGenerator::Style::Heavy};
    bool m_showsLead = false;
    bool m_snapping = false;
};

} // namespace screens
