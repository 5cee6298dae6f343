// Stopping drains: the generation under way is answered, a request that arrives meanwhile is answered (a
// generation with 503) and its connection closed, idle connections close, and the service ends once nothing
// is left or the grace period has passed. In-process, over real loopback sockets; the signal and the real
// executable are in ServiceProcessTest.cpp.
#include "FakeDiffusion.h"
#include "RawClient.h"
#include "ServiceHarness.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace servertest;

namespace {

// A service whose run() the test watches end.
class Running {
public:
    explicit Running(service::ServiceConfig config)
        : m_service(config, service::makeBackend(config)) {
        if (m_service.bind() < 0) {
            throw std::runtime_error("cannot bind a loopback port");
        }
        m_thread = std::thread([this] {
            m_service.run();
            m_returned = true;
        });
    }
    ~Running() {
        m_service.stop();
        m_thread.join();
    }
    service::GenerationService& service() { return m_service; }
    int port() const {
        const std::string url = m_service.ownAddress();
        return std::stoi(url.substr(url.rfind(':') + 1));
    }
    bool returned() const { return m_returned; }
    bool waitReturned(double seconds) {
        return testsupport::waitUntil([this] { return m_returned.load(); },
                                      std::chrono::milliseconds(static_cast<int>(seconds * 1000)));
    }

private:
    service::GenerationService m_service;
    std::thread m_thread;
    std::atomic<bool> m_returned{false};
};

service::ServiceConfig heldUpstream(const FakeDiffusion& upstream) {
    service::ServiceConfig c = baseConfig();
    c.backend = service::BackendKind::SdWebUi;
    c.upstream.url = upstream.url();
    return c;
}

Upload smallUpload() {
    QJsonObject c = claims();
    c["width"] = 320;
    c["height"] = 240;
    c["upscale"] = false;
    return upload(c, photo(320, 240));
}

} // namespace

TEST(Stop, AnswersTheGenerationUnderWayAndRefusesAPipelinedOneWith503) {
    FakeDiffusion upstream;
    upstream.setMode(FakeDiffusion::Mode::Hold);
    upstream.setAnswerSize(cv::Size(320, 240));
    Running s(heldUpstream(upstream));

    // Two generations back to back on one keep-alive connection; the first is under way.
    RawClient client(s.port());
    ASSERT_TRUE(client.send(uploadRequest(smallUpload()) + uploadRequest(smallUpload())));
    ASSERT_TRUE(upstream.waitForCalls(1));
    s.service().stop();
    // Not before the generation is answered.
    EXPECT_FALSE(s.waitReturned(0.5));

    upstream.release();
    EXPECT_TRUE(client.waitClosed(10));
    const std::vector<RawAnswer> answers = answersIn(client.received());
    ASSERT_EQ(answers.size(), 2u) << client.received().substr(0, 400);
    EXPECT_EQ(answers[0].status, 200) << answers[0].body;
    EXPECT_EQ(decoded(answers[0].body).size(), cv::Size(320, 240));
    EXPECT_EQ(answers[1].status, 503) << answers[1].body;
    EXPECT_NE(answers[1].body.find("stopping"), std::string::npos) << answers[1].body;
    EXPECT_EQ(answers[1].header("Retry-After"), "5");
    EXPECT_TRUE(answers[1].closes()) << answers[1].head;
    EXPECT_TRUE(s.waitReturned(5));
    EXPECT_EQ(s.service().inFlight(), 0);
    EXPECT_EQ(s.service().bufferedBodyBytes(), 0u);
}

TEST(Stop, ConnectionsBetweenRequestsCloseAndLightRequestsAreStillAnswered) {
    service::ServiceConfig c = baseConfig();
    c.headerTimeoutSeconds = 60; // the drain, not the idle deadline, closes them
    Running s(c);
    const std::string lookup = "GET /endpoint/anime/ HTTP/1.1\r\nHost: x\r\n\r\n";

    RawClient idle(s.port());
    RawClient halfway(s.port());
    RawClient asking(s.port());
    ASSERT_TRUE(idle.send(lookup));
    ASSERT_TRUE(idle.waitFor(s.service().ownAddress(), 10));
    ASSERT_TRUE(asking.send(lookup));
    ASSERT_TRUE(asking.waitFor(s.service().ownAddress(), 10));
    ASSERT_TRUE(halfway.send("GET /endpoint/an"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return s.service().openConnections() == 3; }));

    s.service().stop();
    // A look-up sent right after the stop is still answered, and its connection closes behind it.
    ASSERT_TRUE(asking.send(lookup));
    EXPECT_TRUE(asking.waitClosed(10));
    const std::vector<RawAnswer> answers = answersIn(asking.received());
    ASSERT_EQ(answers.size(), 2u) << asking.received();
    EXPECT_EQ(answers[1].status, 200);
    EXPECT_TRUE(answers[1].closes()) << answers[1].head;
    EXPECT_FALSE(answers[0].closes()) << "answered before the stop: kept alive";

    // The others close without anything more, and the service ends long before any deadline.
    EXPECT_TRUE(idle.waitClosed(10));
    EXPECT_TRUE(halfway.waitClosed(10));
    EXPECT_EQ(answersIn(idle.received()).size(), 1u);
    EXPECT_EQ(halfway.received(), "");
    EXPECT_TRUE(s.waitReturned(10));
}

TEST(Stop, PastTheGracePeriodWorkStillRunningIsAnswered503) {
    FakeDiffusion upstream;
    upstream.setMode(FakeDiffusion::Mode::Hold);
    service::ServiceConfig c = heldUpstream(upstream);
    c.stopGraceSeconds = 1;
    Running s(c);

    RawClient client(s.port());
    ASSERT_TRUE(client.send(uploadRequest(smallUpload())));
    ASSERT_TRUE(upstream.waitForCalls(1));
    const auto stopped = std::chrono::steady_clock::now();
    s.service().stop();
    ASSERT_TRUE(s.waitReturned(10));
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped).count();
    EXPECT_GE(took, 0.9);

    ASSERT_TRUE(client.waitClosed(10));
    const std::vector<RawAnswer> answers = answersIn(client.received());
    ASSERT_EQ(answers.size(), 1u) << client.received();
    EXPECT_EQ(answers[0].status, 503);
    EXPECT_TRUE(answers[0].closes());
    EXPECT_EQ(s.service().abandonedWork(), 1) << "the upstream still holds it";

    // The pool's late answer goes nowhere.
    upstream.release();
    EXPECT_TRUE(testsupport::waitUntil([&] { return s.service().abandonedWork() == 0; }));
    EXPECT_EQ(s.service().inFlight(), 0);
}
