/*
 * Carries out the app's lifecycle hooks: the launch steps in a fixed order, the host look-ups
 * again once the scene connects, and at termination one last commit of the current art if the
 * library already holds it.
 */
#include "app/AppDelegate.h"

#include "generation/AnimeProcessHandle.h"
#include "generation/NetworkOpera.h"
#include "generation/StableDiffusion.h"
#include "library/ModelManager.h"
#include "platform/DeploymentConfig.h"
#include "platform/Services.h"
#include "platform/UserDefaults.h"

namespace app {

bool AppDelegate::didFinishLaunching() {
    platform::UserDefaults::standard().setBool(QStringLiteral("ev"), true);
    // The services read the settings made current by applyOptions, so launch has to come after it.
    platform::configureServices(platform::DeploymentConfig::current());
    generation::StableDiffusion::shared().loadHostURLs();
    generation::AnimeProcessHandle::shared().loadHostURL();
    generation::NetworkOpera::shared().start();
    return true;
}

void AppDelegate::willTerminate() {
    ModelManager& library = ModelManager::shared();
    const ModelPtr art = library.model;
    // An art still without its picture is no art yet: the library takes only what it already keeps.
    if (art && !art->imageOutput.isNull() && library.history.bonusModels.contains(art))
        library.commitArt();
}

void SceneDelegate::willConnect() {
    generation::StableDiffusion::shared().loadHostURLs();
    generation::AnimeProcessHandle::shared().loadHostURL();
}

} // namespace app
