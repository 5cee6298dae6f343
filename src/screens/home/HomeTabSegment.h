// The two-tab control at the bottom of home: tab 0 the theme showcase page, tab 1 the user's library page.
// A tap slides the pages (on the nearest Home), recolours the labels and plays the tabs' icons; choosing the
// theme tab leaves edit mode. It hides while the gallery has a selection in edit mode, where the edit
// toolbar takes its place.
//
// Each tab is a View whose first child is a stack: its first arranged item is the icon place (a
// HomeTabIcon, or an item holding the tab's animations, one per appearance, and a HomeTabIcon that stands in
// where they cannot be loaded), its last the tab's label. Main thread only.
#pragma once

#include "ui/UIStackViewHighlight.h"

namespace screens {

// A tab's icon: a small drawing in the tint colour (0: the theme showcase, 1: the library).
class HomeTabIcon : public platform::View {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int kind MEMBER m_kind NOTIFY appearanceChanged FINAL)
    // 0 … 1: how far the icon's choose (0 → 0.5) and leave (0.5 → 1) motion has run.
    Q_PROPERTY(qreal progress READ progress WRITE setProgress NOTIFY appearanceChanged FINAL)
public:
    using platform::View::View;
    qreal progress() const { return m_progress; }
    void setProgress(qreal p);
    // Runs the motion from one progress to another (the icon's "play").
    void play(qreal from, qreal to);
    QStringList animatableProperties() const override;
    void paint(QPainter* painter) override;

private:
    int m_kind = 0;
    qreal m_progress = 0.5;
};

class HomeTabSegment : public ui::UIStackViewHighlight {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int selectedTab READ selectedTab NOTIFY tabChanged FINAL)

public:
    explicit HomeTabSegment(QQuickItem* parent = nullptr);

    int selectedTab() const { return m_i; }
    void switchTypeWithG(platform::GestureRecognizer* g) override;
    // A tap on tab t, as the finger would give it.
    Q_INVOKABLE void switchTo(int t);
    Q_INVOKABLE void toYourArts();
    Q_INVOKABLE void toFilters();
    void settingAppear();

Q_SIGNALS:
    void tabChanged();

protected:
    void firstDraw() override;
    void layoutSubviews() override;

private:
    void movePages(bool animated);
    int m_i = 1;
    bool m_switched = false;
};

} // namespace screens
