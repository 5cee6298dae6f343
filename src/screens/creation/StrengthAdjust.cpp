/*
 * Drives the strength screen. On load it finds its outlets by object name, keeps a copy of the art
 * for "restrength", builds the photo view inside the gallery, and starts loading the photo and the
 * theme's round picture. Both pictures are decoded on the global queue and handed back on the main
 * queue, guarded by a QPointer in case the screen is gone. Gallery resizes and layout passes refit
 * the photo through fitSize. generate and regenerate store the input picture and push a progress
 * screen onto a stack that depends on how this screen was reached: presented, pushed over the
 * onboarding's photo screens, or pushed plainly. close puts back the kept art unless generation
 * happened.
 */
#include "screens/creation/StrengthAdjust.h"

#include "app/state/ArtHelpers.h"
#include "app/state/NotificationNames.h"
#include "catalogue/CSImageFilterCollection.h"
#include "catalogue/Constants.h"
#include "library/LibraryFolder.h"
#include "library/ModelManager.h"
#include "platform/NotificationCenter.h"
#include "platform/Picture.h"
#include "platform/Queues.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/ItemTree.h"
#include "platform/ui/Widgets.h"
#include "screens/creation/Load.h"
#include "screens/creation/StrengthGender.h"
#include "screens/creation/StrengthSlider.h"
#include "screens/creation/StrengthTheme.h"
#include "ui/AlertView.h"

#include <QDebug>
#include <QQuickItem>

namespace screens {

using platform::Animator;
using platform::NavigationController;
using platform::ScreenRegistry;
using platform::ViewController;

namespace {

// The picker's closed look: a little smaller and 10 points higher.
const platform::ViewTransform kPickerClosed = platform::ViewTransform::scaleThenTranslate(0.8, 0, -10);

// Builds a fresh progress screen from the registry under the given layout; the onboarding flow
// passes "OnBoarding". Every caller checks the result before pushing it.
ViewController* progressScreen(const char* layout = Load::layoutName) {
    return ScreenRegistry::shared().instantiate(QString::fromLatin1(layout),
                                                QString::fromLatin1(Load::identifier));
}

// The navigation stack of the screen that presented `screen`, when it was presented by one.
NavigationController* presentingStack(const ViewController* screen) {
    // A screen that was not presented has no presenting stack.
    ViewController* presenter = screen->presentingViewController();
    if (!presenter)
        return nullptr;
    // The presenter may be a stack itself; otherwise the stack that holds the presenter is used,
    // which may be null.
    if (auto* stack = qobject_cast<NavigationController*>(presenter))
        return stack;
    return presenter->navigationController();
}

// The onboarding's stack, when `stack` is it: the first-use flow keeps its own progress screen.
bool isOnboardingStack(const NavigationController* stack) {
    // True only for a non-empty stack whose first screen uses the "OnBoarding" layout, and only
    // when the registry can build a progress screen under that layout.
    return stack && !stack->viewControllers().isEmpty() &&
           stack->viewControllers().first()->layoutName() == QLatin1String("OnBoarding") &&
           ScreenRegistry::shared().contains(QStringLiteral("OnBoarding"),
                                             QString::fromLatin1(Load::identifier));
}

// The stack below the photo screens this screen was pushed onto, when the onboarding presented them.
NavigationController* onboardingBelow(const ViewController* screen) {
    // Walks from this screen's own stack to whatever presented that stack, then to the presenter
    // as a stack or to its stack. A null at any step gives null.
    const NavigationController* own = screen->navigationController();
    ViewController* presenter = own ? own->presentingViewController() : nullptr;
    if (!presenter)
        return nullptr;
    auto* stack = qobject_cast<NavigationController*>(presenter);
    if (!stack)
        stack = presenter->navigationController();
    return isOnboardingStack(stack) ? stack : nullptr;
}

// The theme's picture as the screen shows it: its first sample set's plain picture, covering 512 × 512.
QImage themePicture(const ThemePtr& theme) {
    // A null theme, an empty sample list or a null first set gives a null picture.
    if (!theme || theme->imageFilters.isEmpty() || !theme->imageFilters.first())
        return {};
    return platform::scaledPicture(theme->imageFilters.first()->pure.image(), QSizeF(512, 512), false);
}

QString themeTitle(const ThemePtr& theme) {
    // The same guards as themePicture, giving an empty title.
    if (!theme || theme->imageFilters.isEmpty() || !theme->imageFilters.first())
        return {};
    return Constants::displayName(theme->imageFilters.first()->name);
}

} // namespace

StrengthAdjust::StrengthAdjust(QObject* parent)
    : ViewController(parent) {}

StrengthAdjust::~StrengthAdjust() = default;

platform::ImageView* StrengthAdjust::imageView() const {
    return m_imageView;
}
platform::View* StrengthAdjust::themePicker() const {
    return m_themePicker;
}
platform::ImageView* StrengthAdjust::themeImg() const {
    return m_themeImg;
}
platform::Label* StrengthAdjust::themeName() const {
    return m_themeName;
}

bool StrengthAdjust::isRestrength() const {
    // The registry identifier decides the mode, so one class serves both "strength" and
    // "restrength".
    return ViewController::identifier() == QLatin1String(restrengthIdentifier);
}

QSizeF StrengthAdjust::fitSize(const QSizeF& photo, const QSizeF& gallery) {
    // `!(x > 0)` also rejects NaN. Example: a 1000 × 500 photo in a 300 × 400 gallery gives
    // min(400/500, 300/1000) = 0.3, so the photo is 300 × 150.
    if (!(photo.width() > 0) || !(photo.height() > 0) || gallery.isEmpty())
        return {};
    const double s = std::min(gallery.height() / photo.height(), gallery.width() / photo.width());
    return photo * s;
}

void StrengthAdjust::viewDidLoad() {
    // Outlets that are missing only log a warning; every later use checks its pointer.
    QQuickItem* root = view();
    m_themeImg =
        qobject_cast<platform::ImageView*>(platform::findNamedItem(root, QStringLiteral("themeImg")));
    m_themeName = qobject_cast<platform::Label*>(platform::findNamedItem(root, QStringLiteral("themeName")));
    m_themePicker =
        qobject_cast<platform::View*>(platform::findNamedItem(root, QStringLiteral("themePicker")));
    m_gallery = qobject_cast<platform::View*>(platform::findNamedItem(root, QStringLiteral("gallery")));
    if (!m_themeImg || !m_themeName || !m_themePicker || !m_gallery)
        qWarning() << "StrengthAdjust: the layout lacks one of its outlets";

    const ModelPtr art = ModelManager::shared().model;
    // The snapshot is taken before anything on the screen can change the art. Strength falls back
    // to 0.5 when the art has no image input.
    if (isRestrength() && art) {
        m_original = art;
        m_originalGender = art->gender;
        m_originalStrength = art->_imageInput ? art->_imageInput->strength : 0.5;
    }
    // Without an art or an image input, no photo view, theme or observers are set up, so fit and
    // showPhoto do nothing afterwards.
    if (!art || !art->_imageInput)
        return;

    if (m_gallery) {
        m_imageView = new platform::ImageView(m_gallery);
        m_imageView->setObjectName(QStringLiteral("strengthPhoto"));
        m_imageView->setCornerRadius(CORNER_RADIUS);
        m_imageView->setClipsToBounds(true);
        m_imageView->setContentMode(platform::ImageView::ScaleAspectFill);
        m_imageView->setUserInteractionEnabled(false);
        // Each change in the gallery's width or height refits the photo.
        connect(m_gallery, &QQuickItem::widthChanged, this, &StrengthAdjust::fit);
        connect(m_gallery, &QQuickItem::heightChanged, this, &StrengthAdjust::fit);
    }
    if (m_themePicker) {
        // The picker starts hidden in its closed look. themeSelect reads this opacity to tell
        // whether the picker is open.
        m_themePicker->setOpacity(0);
        m_themePicker->setViewTransform(kPickerClosed);
    }
    showPhoto();
    showTheme();

    auto& center = platform::NotificationCenter::defaultCenter();
    // The gender switch posts the tapped item; theme selection closes the picker and redraws the
    // theme.
    center.addObserver(this, notification::strengthAdjustGenderSwitch,
                       [this](const platform::Notification& note) { strengthGender(note); });
    center.addObserver(this, notification::strengthAdjustThemeSelected,
                       [this](const auto&) { themePickerHidden(); });
}

void StrengthAdjust::viewDidLayoutSubviews() {
    fit();
}

void StrengthAdjust::viewDidAppear(bool) {
    // The photo may have changed while another screen was on top (a new pick).
    if (m_didLoad)
        showPhoto();
    // Posted on every appearance, so the gender switch chooses the art's gender again, detecting
    // it first when needed.
    platform::NotificationCenter::defaultCenter().post(notification::strengthGenderDetection);
    m_didLoad = true;
}

void StrengthAdjust::fit() {
    if (!m_imageView || !m_gallery)
        return;
    // A photo without a size is no photo: nothing to fit, and nothing to divide by.
    const QSizeF size = fitSize(platform::pointSize(m_photo), m_gallery->size());
    // An empty fit hides the photo view rather than leaving it at a stale size.
    m_imageView->setVisible(!size.isEmpty());
    if (size.isEmpty())
        return;
    m_imageView->setSize(size);
    // Centres the photo. For the 300 × 150 example in a 300 × 400 gallery, the position is (0,
    // 125).
    m_imageView->setPosition(
        {(m_gallery->width() - size.width()) / 2, (m_gallery->height() - size.height()) / 2});
}

void StrengthAdjust::showPhoto() {
    const ModelPtr art = ModelManager::shared().model;
    if (!art || !art->_imageInput || !m_imageView)
        return;
    // The path is read on the main thread; only the decoding runs on the global queue.
    const QString path = library::artFilePath(art->inputName);
    QPointer<StrengthAdjust> self(this);
    platform::globalQueue().async([self, path] {
        const QImage photo = platform::pictureFromFile(path);
        platform::mainQueue().async([self, photo] {
            if (!self)
                return;
            self->m_photo = photo;
            // Set even when decoding gave a null image, so isPhotoLoaded means that the read
            // finished, not that a photo exists.
            self->m_photoLoaded = true;
            if (self->m_imageView)
                self->m_imageView->setImage(photo);
            self->fit();
            Q_EMIT self->photoShown();
        });
    });
}

void StrengthAdjust::showTheme() {
    const ModelPtr art = ModelManager::shared().model;
    const ThemePtr theme = art ? art->theme : nullptr;
    if (m_themeName)
        m_themeName->setText(themeTitle(theme));
    QPointer<StrengthAdjust> self(this);
    // The ring colour is looked up on the main thread and passed into the background task.
    const QColor ring = platform::namedColor(QStringLiteral("Purple"));
    platform::globalQueue().async([self, theme, ring] {
        const QImage picture = StrengthTheme::roundPicture(themePicture(theme), 256, 0, ring);
        platform::mainQueue().async([self, picture] {
            if (!self)
                return;
            if (self->m_themeImg)
                self->m_themeImg->setImage(picture);
            Q_EMIT self->themeShown();
        });
    });
}

void StrengthAdjust::strengthGender(const platform::Notification& note) {
    // The payload is a list whose second element is the tapped item. The gender comes from that
    // item's first child label. A missing piece gives empty text, and genderForLabel turns empty
    // text into the default.
    const QVariantList pair = note.object.toList();
    auto* item = pair.size() >= 2 ? qobject_cast<QQuickItem*>(pair.at(1).value<QObject*>()) : nullptr;
    QString text;
    if (item && !item->childItems().isEmpty())
        if (auto* label = qobject_cast<platform::Label*>(item->childItems().first()))
            text = label->text();
    const Model::Gender gender = StrengthGender::genderForLabel(text);
    if (const ModelPtr art = ModelManager::shared().model)
        art->setGender(gender);
    // Tells the slider to re-read the strength for the new gender.
    platform::NotificationCenter::defaultCenter().post(notification::strengthGenderChange);
}

void StrengthAdjust::themeSelect() {
    // An opacity above 0.5 counts as already open, so a second tap starts no new animation.
    if (!m_themePicker || m_themePicker->opacity() > 0.5)
        return;
    QPointer<platform::View> picker = m_themePicker;
    Animator::spring(0.25, [picker] {
        picker->setOpacity(1);
        picker->setViewTransform(platform::ViewTransform::identity());
    });
}

// Called when a theme is chosen: the picker closes and the new theme's title and picture are
// shown.
void StrengthAdjust::themePickerHidden() {
    if (m_themePicker) {
        QPointer<platform::View> picker = m_themePicker;
        Animator::spring(0.25, [picker] {
            picker->setOpacity(0);
            picker->setViewTransform(kPickerClosed);
        });
    }
    showTheme();
}

void StrengthAdjust::explainIntensity() {
    StrengthSlider::explainIntensity(this);
}

void StrengthAdjust::generate() {
    // Without a usable photo an alert is shown and nothing is stored or pushed.
    if (m_photo.isNull() || platform::pointSize(m_photo).isEmpty()) {
        using platform::namedColor;
        ui::showAlert(this, QStringLiteral("No photo"), namedColor(QStringLiteral("Adaptive_Black")),
                      QStringLiteral("Pick a photo first: there is nothing to turn into art yet."),
                      namedColor(QStringLiteral("Gray_50")),
                      {ui::StringStyle{QStringLiteral("OK"), namedColor(QStringLiteral("Purple"))}}, {});
        return;
    }
    // The input is stored before any navigation. m_generated then stops close from putting back
    // the kept art.
    storeInputPictureAndPrepare(m_photo);
    m_generated = true;
    // Presented case: this screen is dismissed first, then the progress screen goes onto the
    // presenting stack. Over a result screen it is pushed without animation. Otherwise it is
    // pushed animated, using the onboarding's layout when that stack is the onboarding's.
    if (NavigationController* stack = presentingStack(this); stack && !stack->viewControllers().isEmpty()) {
        QPointer<ViewController> last = stack->viewControllers().last();
        QPointer<NavigationController> target = stack;
        dismiss(true, [target, last] {
            if (!target)
                return;
            if (last && last->layoutName() == QLatin1String("Result")) {
                if (ViewController* load = progressScreen())
                    target->pushViewController(load, false);
                return;
            }
            ViewController* load =
                isOnboardingStack(target) ? progressScreen("OnBoarding") : progressScreen();
            if (load)
                target->pushViewController(load, true);
        });
        return;
    }
    // Over the onboarding this screen sits on the photo screens' stack that the onboarding presented: the
    // photo screens go, and the art is made on the onboarding's own progress screen, on its stack.
    // The progress screen goes onto that stack first, unseen under the photo screens, so their dismissal
    // uncovers it: pushed after the dismissal, the onboarding's first screen came back for a moment between.
    if (NavigationController* onboarding = onboardingBelow(this)) {
        // Pushed without animation so that it is already in place when the photo screens' stack is
        // dismissed.
        if (ViewController* load = progressScreen("OnBoarding"))
            onboarding->pushViewController(load, false);
        navigationController()->dismiss(true);
        return;
    }
    // Plain case: the progress screen is pushed onto this screen's own stack.
    if (NavigationController* own = navigationController())
        if (ViewController* load = progressScreen())
            own->pushViewController(load, true);
}

void StrengthAdjust::regenerate() {
    // Does nothing without a photo. Unlike generate, no alert is shown.
    if (m_photo.isNull() || platform::pointSize(m_photo).isEmpty())
        return;
    storeInputPictureAndPrepare(m_photo);
    NavigationController* stack = presentingStack(this);
    // Regenerating works only from a presented screen. When there is no presenting stack, the
    // input is still stored but m_generated stays false, so close still puts back the kept art.
    if (!stack || stack->viewControllers().isEmpty())
        return;
    m_generated = true;
    QPointer<NavigationController> target = stack;
    dismiss(true, [target] {
        if (!target)
            return;
        // Any progress screens already on the stack are removed before a fresh one is pushed, so
        // the stack never holds two.
        QList<ViewController*> kept;
        for (ViewController* screen : target->viewControllers())
            if (!qobject_cast<Load*>(screen))
                kept << screen;
        target->setViewControllers(kept);
        if (ViewController* load = progressScreen())
            target->pushViewController(load, false);
    });
}

void StrengthAdjust::restoreArtOnLeaving() {
    // Applies only to "restrength" screens that left without generating and that kept an art.
    if (!isRestrength() || m_generated || !m_original)
        return;
    ModelManager& manager = ModelManager::shared();
    // The model pointer is put back first. Then the gender goes through setGender only when it
    // differs, and the strength is restored on the same input.
    manager.model = m_original;
    if (m_original->gender != m_originalGender)
        m_original->setGender(m_originalGender);
    if (m_original->_imageInput)
        m_original->_imageInput->strength = m_originalStrength;
}

void StrengthAdjust::close() {
    restoreArtOnLeaving();
    // A presented screen is dismissed. A pushed one is popped only when it is on top of its stack.
    if (presentingViewController()) {
        dismiss(true);
        return;
    }
    if (NavigationController* stack = navigationController(); stack && stack->topViewController() == this)
        stack->popViewController(true);
}

void StrengthAdjust::pickImage() {
    // After the photo screen closes, viewDidAppear reloads the photo in case a new one was picked.
    if (ViewController* photo =
            ScreenRegistry::shared().instantiate(QStringLiteral("Photo"), QStringLiteral("photo")))
        present(photo, true);
}

} // namespace screens
