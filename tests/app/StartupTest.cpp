/*
 * Tests the app's start-up. A deployment file points both host directories at a loopback server,
 * the parsed options are applied, and then launch and scene connection run once. The checks cover
 * the stored flag, the configured services, the started network monitor, how often each directory
 * was asked and the host URLs taken from the answers. A second test checks option errors and
 * argument parsing.
 */
#include "app/AppDelegate.h"
#include "app/AppOptions.h"
#include "generation/AnimeProcessHandle.h"
#include "generation/NetworkOpera.h"
#include "generation/StableDiffusion.h"
#include "platform/DeploymentConfig.h"
#include "platform/Services.h"
#include "platform/UserDefaults.h"
#include "support/LoopbackServer.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using testsupport::Answer;
using testsupport::ReceivedRequest;

namespace {

// Writes a deployment file whose two directory URLs lie under `base` and whose secret is 64
// characters long, and answers its path.
QString writeConfig(const QTemporaryDir& dir, const QString& base) {
    const QString path = dir.filePath("deployment.json");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(QStringLiteral(
                R"({"animeDirectoryURL":"%1/endpoint/anime/","enhanceDirectoryURL":"%1/endpoint/enhance/",
        "secret":"%2","tokenID":"tok123456","supportMailAddress":"a@b.c","storePageURL":"https://x.example/app"})")
                .arg(base, QString(64, QLatin1Char('7')))
                .toUtf8());
    return path;
}

} // namespace

// One cold start per process: the shared services are single instances.
TEST(Startup, ColdStartRecordsTheFlagAndLooksEachHostUpTwice) {
    QTemporaryDir dir;
    // Settings go to a file in the temporary folder, which the test later checks exists.
    qputenv("VELUMO_SETTINGS", dir.filePath("prefs.json").toUtf8());
    testsupport::LoopbackServer server;
    server.onGet("/endpoint/anime/", [](const ReceivedRequest&) { return Answer{200, "anime.example.org"}; });
    server.onGet("/endpoint/enhance/", [](const ReceivedRequest&) {
        return Answer{200, "enhance.example.org"};
    });

    app::AppOptions options = app::AppOptions::parse(
        {"velumo", "--config", writeConfig(dir, server.url()), "--library", dir.filePath("docs")});
    // An empty string means the options were applied without error.
    ASSERT_EQ(app::applyOptions(options), QString());

    EXPECT_TRUE(app::AppDelegate::didFinishLaunching());
    app::SceneDelegate::willConnect();

    EXPECT_TRUE(platform::UserDefaults::standard().boolForKey("ev"));
    EXPECT_TRUE(platform::servicesConfigured());
    EXPECT_TRUE(generation::NetworkOpera::shared().monitor().isStarted());

    // Two look-ups of each client at each directory: launch and scene connection.
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.requests().size() == 6; }));
    // Four look-ups plus two make the six requests awaited above.
    EXPECT_EQ(server.count("/endpoint/anime/"), 4);
    EXPECT_EQ(server.count("/endpoint/enhance/"), 2);
    // The host URLs are set after the answers arrive, so the test waits for them. Each one is the
    // answered host name with an https scheme.
    ASSERT_TRUE(testsupport::waitUntil([] {
        return generation::AnimeProcessHandle::shared().hostURL() == "https://anime.example.org" &&
               generation::StableDiffusion::shared().enhanceHostURL() == "https://enhance.example.org";
    }));
    EXPECT_EQ(QFile::exists(dir.filePath("prefs.json")), true);
}

TEST(Startup, OptionsThatCannotWorkAreClearErrors) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QStringList args;
        const char* mentions;
    } cases[] = {
        {"missing value", {"velumo", "--config"}, "--config needs a value"},
        {"missing file", {"velumo", "--config", dir.filePath("none.json")}, "cannot read"},
    };
    // Each case's error must contain its text, and the trace names the case that failed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString error = app::applyOptions(app::AppOptions::parse(c.args));
        EXPECT_TRUE(error.contains(QLatin1String(c.mentions))) << error.toStdString();
    }
    // The equals form also sets a value, and an argument that is not an option is kept in `rest`.
    const auto parsed = app::AppOptions::parse({"velumo", "--library=/tmp/x", "--help", "extra"});
    EXPECT_EQ(parsed.libraryPath, "/tmp/x");
    EXPECT_TRUE(parsed.help);
    EXPECT_EQ(parsed.rest, QStringList{"extra"});
}
