/*
 * Checks how the handles look up their generation hosts through the directory endpoints served by
 * a LoopbackServer. `loadHostURL` stores a normalised host, while `fetchHostURL` hands the same
 * normalised value to a callback and leaves the stored host as it was. StableDiffusion's
 * `loadHostURLs` queries both the anime and the enhance endpoints each time it is called and sends
 * nothing but GETs. The last check covers `stretchTo`, which resizes to the exact size asked for.
 */
#include "GenerationFixture.h"

#include "generation/StableDiffusion.h"

#include <gtest/gtest.h>

using generation::AnimeProcessHandle;
using testsupport::Answer;
using testsupport::LoopbackServer;
using testsupport::ReceivedRequest;

TEST(Directory, NormalisationOfTheAnswer) {
    struct Case {
        const char* name;
        Answer answer;
        QString host;
    } cases[] = {
        {"bare host", {200, "gen.example.org", "text/plain"}, "https://gen.example.org"},
        {"scheme, port and path kept",
         {200, "http://127.0.0.1:8080/v2", "text/plain"},
         "http://127.0.0.1:8080/v2"},
        {"https kept", {200, "https://a.example.org", "text/plain"}, "https://a.example.org"},
        {"trailing line break dropped",
         {200, "https://a.example.org\n", "text/plain"},
         "https://a.example.org"},
        {"empty answer", {200, "", "text/plain"}, "https://"},
        {"error page is not a host", {404, "Not Found", "text/plain"}, "https://"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server;
        server.onGet("/endpoint/anime/", [a = c.answer](const ReceivedRequest&) { return a; });
        AnimeProcessHandle handle(testConfig(server.url()));
        handle.loadHostURL();
        // Polls until the asynchronous look-up has stored something, since every case stores a
        // non-empty value.
        ASSERT_TRUE(testsupport::waitUntil([&] { return !handle.hostURL().isEmpty(); }));
        EXPECT_EQ(handle.hostURL(), c.host);

        QString fetched;
        // A sentinel host proves that `fetchHostURL` reports its result without storing it.
        handle.setHostURL(QStringLiteral("unchanged"));
        handle.fetchHostURL([&](const QString& h) { fetched = h; });
        ASSERT_TRUE(testsupport::waitUntil([&] { return !fetched.isEmpty(); }));
        EXPECT_EQ(fetched, c.host);
        EXPECT_EQ(handle.hostURL(), "unchanged");
    }
}

TEST(Directory, AFailedRequestLeavesOnlyTheScheme) {
    AnimeProcessHandle handle(
        testConfig(QStringLiteral("http://127.0.0.1:%1").arg(testsupport::closedPort())));
    handle.loadHostURL();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !handle.hostURL().isEmpty(); }));
    EXPECT_EQ(handle.hostURL(), "https://");
}

TEST(Directory, OlderClientLooksUpBothHostsAndSendsNothingElse) {
    LoopbackServer server;
    server.onGet("/endpoint/anime/", [](const ReceivedRequest&) { return Answer{200, "anime.example.org"}; });
    server.onGet("/endpoint/enhance/", [](const ReceivedRequest&) {
        return Answer{200, "http://enhance:1"};
    });
    generation::StableDiffusion client(testConfig(server.url()));
    // Two calls must give four GETs, one per endpoint per call.
    client.loadHostURLs();
    client.loadHostURLs();
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.requests().size() == 4; }));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return !client.enhanceHostURL().isEmpty() && !client.hostURL().isEmpty(); }));
    EXPECT_EQ(client.hostURL(), "https://anime.example.org");
    EXPECT_EQ(client.enhanceHostURL(), "http://enhance:1");
    EXPECT_EQ(server.count("/endpoint/anime/"), 2);
    EXPECT_EQ(server.count("/endpoint/enhance/"), 2);
    for (const auto& r : server.requests()) {
        EXPECT_EQ(r.method, "GET");
    }
    // 10 × 40 becomes 300 × 20: the target size is taken as given, without keeping the 1:4
    // proportions.
    EXPECT_EQ(
        generation::StableDiffusion::stretchTo(testsupport::gradientPicture(10, 40), QSizeF(300, 20)).size(),
        QSize(300, 20));
}
