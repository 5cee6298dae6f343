// The strength and theme screen: the photo with its theme, the gender switch, the strength slider and the
// theme picker, and the way on to the progress screen. Reached as "strength" (pushed from the photo screen
// and the theme preview) and as "restrength" (presented from the result screen); leaving "restrength"
// without generating puts back the art the result screen shows, as it was.
//
// Main thread only; the photo and the theme picture are decoded on the global queue.
#pragma once

#include "library/Model.h"
#include "platform/ui/Screens.h"

#include <QImage>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace platform {
class ImageView;
class Label;
class View;
struct Notification;
} // namespace platform

namespace screens {

class StrengthAdjust : public platform::ViewController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the screen registry")
    Q_PROPERTY(bool isRestrength READ isRestrength CONSTANT FINAL)

public:
    static constexpr const char* layoutName = "StrengthAdjust";
    static constexpr const char* identifier = "strength";
    static constexpr const char* restrengthIdentifier = "restrength";
    static constexpr double CORNER_RADIUS = 12;

    explicit StrengthAdjust(QObject* parent = nullptr);
    ~StrengthAdjust() override;

    bool isRestrength() const;

    // The photo's size in a gallery: scaled by the smaller of the two factors; empty for an empty photo.
    static QSizeF fitSize(const QSizeF& photo, const QSizeF& gallery);

    Q_INVOKABLE void generate();
    Q_INVOKABLE void regenerate();
    Q_INVOKABLE void themeSelect();
    Q_INVOKABLE void close();
    Q_INVOKABLE void pickImage();
    Q_INVOKABLE void explainIntensity();

    platform::ImageView* imageView() const;
    platform::View* themePicker() const;
    platform::ImageView* themeImg() const;
    platform::Label* themeName() const;
    bool didLoad() const { return m_didLoad; }
    // The input picture has been read (it may be empty: no photo).
    bool isPhotoLoaded() const { return m_photoLoaded; }

Q_SIGNALS:
    void photoShown();
    void themeShown();

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

private:
    void fit();
    void showPhoto();
    void showTheme();
    void strengthGender(const platform::Notification& note);
    void themePickerHidden();
    void restoreArtOnLeaving();

    QPointer<platform::ImageView> m_themeImg;
    QPointer<platform::Label> m_themeName;
    QPointer<platform::View> m_themePicker;
    QPointer<platform::View> m_gallery;
    QPointer<platform::ImageView> m_imageView;
    QImage m_photo;
    bool m_didLoad = false;
    bool m_photoLoaded = false;
    bool m_generated = false;
    // "restrength": the art the result screen shows, with what this screen may change on it.
    ModelPtr m_original;
    std::optional<Model::Gender> m_originalGender;
    double m_originalStrength = 0.5;
};

} // namespace screens
