// The result screen: the art under work in its frame, alone or beside its photo, with the ratio panel, the
// adjustment panel, the save sheet and the way on (album, restyle, close). Opened after a generation with
// a reveal that turns the photo into the art, or from the gallery directly.
//
// Main thread only. The screen acts on ModelManager::shared().model; without an art under work the frame
// is empty and the actions that need the art do nothing.
#pragma once

#include "library/Model.h"
#include "platform/ui/Screens.h"
#include "platform/ui/Widgets.h"
#include "screens/creation/ResultImageHandle.h"

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace screens {

class Result : public platform::ViewController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the screen registry")
    Q_PROPERTY(QString previewTitle READ previewTitle NOTIFY previewChanged FINAL)

public:
    static constexpr const char* layoutName = "Result";
    static constexpr const char* identifier = "result";
    static constexpr const char* navigationIdentifier = "resultNavi";
    // The reveal: 72 ticks of 1/60 s; the picture flies into the frame from the tenth.
    static constexpr int REVEAL_TICKS = 72;

    explicit Result(QObject* parent = nullptr);
    ~Result() override;

    // Registers "Result"/"result" and the navigation container "Result"/"resultNavi".
    static void registerScreens();
    // After a generation: this screen over the progress screen, with the reveal. Answers the new screen.
    static Result* showResult(platform::ViewController* progress);
    // From the gallery: `art` becomes the art under work (its pictures loaded, the previous art's unloaded)
    // and the screen is pushed on the caller's navigation stack, or presented in "resultNavi" without one.
    static Result* openResult(platform::ViewController* from, const ModelPtr& art);

    QString previewTitle() const;

    // The layout's actions.
    Q_INVOKABLE void singleTwinToggle();
    Q_INVOKABLE void toAspect();
    Q_INVOKABLE void closeAspect();
    Q_INVOKABLE void doneAspect();
    Q_INVOKABLE void toAdjust();
    Q_INVOKABLE void closeAdjust();
    Q_INVOKABLE void doneAdjust();
    Q_INVOKABLE void saveImage();
    Q_INVOKABLE void saveProject();
    Q_INVOKABLE void pickImage();
    Q_INVOKABLE void toStrength();
    Q_INVOKABLE void close();

    ResultGallery* gallery() const { return m_gallery; }
    const QList<QPointer<platform::View>>& allButton() const { return m_allButton; }
    // The ratio panel and the adjustment panel, in that order.
    const QList<QPointer<platform::View>>& aspectAdjust() const { return m_panels; }
    platform::View* single() const { return m_single; }
    platform::View* twin() const { return m_twin; }
    platform::View* botUp() const { return m_botUp; }
    platform::View* botDown() const { return m_botDown; }
    platform::ImageView* imageTran() const { return m_imageTran; }
    bool didLoad() const { return m_didLoad; }

    // The reveal's clock, one tick of 1/60 s (the timer calls it; tests may too).
    void revealTick();
    int revealTicks() const { return m_tick; }
    bool revealRunning() const { return m_revealTimer.isActive(); }
    void animAppear();

Q_SIGNALS:
    void previewChanged();
    void revealFlightStarted(int tick);
    void revealFrameShown(int tick);
    void revealFinished();
    // The flow is gone and the art kept (after close).
    void closed();

private Q_SLOTS:
    void leaveAfterAlbum();

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

private:
    void showPanel(int index);
    void closePanels();
    void animatePanels();
    // The alphas of the panels and bars for the panel open now (-1: none).
    void applyPanelState();
    void dropStepsBetween();
    platform::View* outlet(const char* name) const;
    platform::ViewController* flowPresenter();

    QPointer<ResultGallery> m_gallery;
    QList<QPointer<platform::View>> m_allButton;
    QList<QPointer<platform::View>> m_panels;
    QPointer<platform::View> m_single;
    QPointer<platform::View> m_twin;
    QPointer<platform::View> m_botUp;
    QPointer<platform::View> m_botDown;
    QPointer<platform::View> m_changePhotoB;
    QPointer<platform::ImageView> m_imageTran;
    QPointer<platform::ImageView> m_snapshot;
    bool m_didLoad = false;
    bool m_closing = false;
    int m_openPanel = -1;
    int m_panelSprings = 0; // springs of the panels started so far; only the last one settles them

    // The reveal.
    QTimer m_revealTimer;
    int m_tick = 0;
    QImage m_smallPhoto;
    QImage m_smallResult;
};

} // namespace screens
