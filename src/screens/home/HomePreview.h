// The theme preview ("HomePreview"/"preview"): a sheet over the home screen with the carousel of the
// previewed themes and the strip of the centred theme's sample sets. "Choose a photo" starts a creation for
// the centred theme and opens photo picking; a camera picture starts one and opens the strength screen; a
// drag down beyond 150 points or the close button slides the sheet away. Main thread only.
#pragma once

#include "platform/ui/Screens.h"
#include "screens/home/HomeCarousel.h"

#include <QImage>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace screens {

class HomePreview : public platform::ViewController {
    Q_OBJECT
    QML_NAMED_ELEMENT(HomePreviewScreen)
    QML_UNCREATABLE("Made by the screen registry")
    Q_PROPERTY(QString themeTitle READ themeTitle NOTIFY themeChanged FINAL)

public:
    static constexpr const char* layoutName = "HomePreview";
    static constexpr const char* identifier = "preview";
    // A released drag farther than this closes the sheet.
    static constexpr qreal closeDistance = 150;

    explicit HomePreview(QObject* parent = nullptr);
    ~HomePreview() override;

    QString themeTitle() const;

    Q_INVOKABLE void setOutlets(platform::View* contentV, screens::HomeCarousel* col);
    platform::View* contentV() const { return m_contentV; }
    HomeCarousel* col() const { return m_col; }

    // The sheet's drag: the content follows; released, it closes beyond 150 points or jumps back.
    void dragChanged(qreal t);
    void dragEnded(qreal t);
    Q_INVOKABLE void close();
    Q_INVOKABLE void pickPhoto();
    Q_INVOKABLE void openCam();
Q_SIGNALS:
    void themeChanged();

public Q_SLOTS:
    // What a camera picture does: a null picture nothing; otherwise a new art for the centred theme, the
    // picture as its input, the preview goes and the strength screen is pushed on the navigation stack
    // below it. The camera screen reaches it through its `pictureTaken(QImage)` signal.
    void cameraDidFinish(const QImage& picture);

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

private:
    qreal viewHeight();
    QPointer<platform::View> m_contentV;
    QPointer<HomeCarousel> m_col;
    QSizeF m_lastSize;
    bool m_closing = false;
};

} // namespace screens
