#include "app/AppDelegate.h"

#include "generation/AnimeProcessHandle.h"
#include "generation/NetworkOpera.h"
#include "generation/StableDiffusion.h"
#include "platform/DeploymentConfig.h"
#include "platform/Services.h"
#include "platform/UserDefaults.h"

namespace app {

bool AppDelegate::didFinishLaunching() {
    platform::UserDefaults::standard().setBool(QStringLiteral("ev"), true);
    platform::configureServices(platform::DeploymentConfig::current());
    generation::StableDiffusion::shared().loadHostURLs();
    generation::AnimeProcessHandle::shared().loadHostURL();
    generation::NetworkOpera::shared().start();
    return true;
}

void SceneDelegate::willConnect() {
    generation::StableDiffusion::shared().loadHostURLs();
    generation::AnimeProcessHandle::shared().loadHostURL();
}

} // namespace app
