// The story viewer ("HomeStory"/"story"): the story themes one picture at a time, full screen, with step
// bars; the picture advances every 4 s (a tick every 0.5 s), a tap on the right or left half goes forward or
// back (wrapping), a drag down closes it, and "Try this theme" starts a creation with the theme on screen.
// The position lives in STVStory::index. Main thread only.
#pragma once

#include "catalogue/CSImageFilterCollection.h"
#include "platform/ui/Screens.h"
#include "platform/ui/Widgets.h"
#include "screens/home/HomeThemePageWipe.h"

#include <QDateTime>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace screens {

class HomeStory : public platform::ViewController {
    Q_OBJECT
    QML_NAMED_ELEMENT(HomeStoryScreen)
    QML_UNCREATABLE("Made by the screen registry")
    Q_PROPERTY(int index READ index NOTIFY storyChanged FINAL)
    Q_PROPERTY(QString themeTitle READ themeTitle NOTIFY storyChanged FINAL)
    // The title over the picture: the shown story's, changed when its picture has arrived rather than when
    // the story changes (else the next story's name sits over the last one's picture for a moment).
    Q_PROPERTY(QString shownTitle READ shownTitle NOTIFY shownTitleChanged FINAL)

public:
    static constexpr const char* layoutName = "HomeStory";
    static constexpr const char* identifier = "story";
    static constexpr double advanceSeconds = 4;
    static constexpr int tickMilliseconds = 500;

    explicit HomeStory(QObject* parent = nullptr);
    // Over another story list (tests).
    HomeStory(const CSImageFilterCollectionList& stories, QObject* parent = nullptr);
    ~HomeStory() override;

    // The last change of picture or tap; the 4 s count starts from it.
    QDateTime time;
    bool isTimeTickInterval = true;

    int index() const;
    QString themeTitle() const;
    QString shownTitle() const { return m_shownTitle; }
    const CSImageFilterCollectionList& stories() const { return m_stories; }

    // The layout's parts: the sliding content, the step-bar row and the picture.
    Q_INVOKABLE void setOutlets(platform::View* container, platform::StackView* storyStep,
                                screens::ThemeWipe* imageView);
    platform::View* container() const { return m_container; }
    platform::StackView* storyStep() const { return m_storyStep; }
    ThemeWipe* imageView() const { return m_imageView; }

    // One tick of the advance timer (the timer runs it every 0.5 s while the viewer is shown).
    void tick();
    // Forward or back one story (wrapping), with the picture's cross-dissolve.
    Q_INVOKABLE void forward();
    Q_INVOKABLE void back();
    // A tap at a point of the picture: the 4 s count restarts; right half forward, left half back.
    void tapAt(const QPointF& point);
    // A drag down by t points: the content follows; released, it closes beyond 0.47 × half the height.
    void dragChanged(qreal t);
    void dragEnded(qreal t);
    // The drag distance beyond which a released drag closes the viewer.
    qreal closeDistance();
    Q_INVOKABLE void close();
    Q_INVOKABLE void tryPhoto();

Q_SIGNALS:
    void storyChanged();
    void shownTitleChanged();
    void closed();

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    // The shown title follows the picture.
    void showTitle();
    void scheduleTick();
    void showCurrent();
    void buildStepBars();
    void colorStepBars();
    qreal viewHeight();
    void setDrag(qreal offset, qreal alpha);

    CSImageFilterCollectionList m_stories;
    QPointer<platform::View> m_container;
    QPointer<platform::StackView> m_storyStep;
    QPointer<ThemeWipe> m_imageView;
    QString m_shownTitle;
    bool m_didLoad = false;
    bool m_closing = false;
    bool m_tickScheduled = false;
};

} // namespace screens
