// The service stays available whatever a few clients do: connections that send half a request or dribble it,
// idle keep-alive connections, too many connections from one address, bodies larger than the limit, more
// uploads at once than the memory budget holds. Real sockets on loopback.
#include "RawClient.h"
#include "ServiceHarness.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <vector>

using namespace servertest;

namespace {

int portOf(const ServiceHarness& h) {
    const std::string url = h.url();
    return std::stoi(url.substr(url.rfind(':') + 1));
}

std::string bearer() {
    return "Bearer " + jwt(hs256(), claims());
}

// The head of an upload that declares `length` bytes of body.
std::string uploadHead(std::size_t length, const std::string& extra = {}) {
    return "POST /img2img HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: " + bearer() +
           "\r\nContent-Type: multipart/form-data; boundary=xyz\r\nContent-Length: " +
           std::to_string(length) + "\r\n" + extra + "\r\n";
}

httplib::Result directoryFrom(const std::string& url) {
    httplib::Client client(url);
    client.set_connection_timeout(10, 0);
    client.set_read_timeout(10, 0);
    return client.Get("/endpoint/anime/");
}

bool waitUntil(const std::function<bool()>& done, double seconds = 10) {
    return testsupport::waitUntil(done, std::chrono::milliseconds(static_cast<int>(seconds * 1000)));
}

} // namespace

TEST(SlowClients, HalfSentRequestsDoNotStopLookupsOrGenerations) {
    ServiceHarness h(baseConfig());
    const int port = portOf(h);
    // Far more than the eight threads the service once had for all connections: half a request line,
    // headers without their end, a body that stops.
    std::vector<std::unique_ptr<RawClient>> slow;
    for (int i = 0; i < 48; ++i) {
        auto c = std::make_unique<RawClient>(port, "127.0.0.1");
        ASSERT_TRUE(c->connected());
        switch (i % 3) {
        case 0:
            ASSERT_TRUE(c->send("GET /endpoint/an"));
            break;
        case 1:
            ASSERT_TRUE(c->send("GET /endpoint/anime/ HTTP/1.1\r\nHost: x\r\nX-Slow: "));
            break;
        default:
            ASSERT_TRUE(c->send(uploadHead(100000) + "--xyz\r\n"));
            break;
        }
        slow.push_back(std::move(c));
    }
    ASSERT_TRUE(waitUntil([&] { return h.service().openConnections() >= 48; }));

    const httplib::Result r = directoryFrom(h.url());
    ASSERT_TRUE(r) << httplib::to_string(r.error());
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, h.url());
    const httplib::Result art = post(h.url(), upload(claims(), photo(320, 240)));
    ASSERT_TRUE(art) << httplib::to_string(art.error());
    EXPECT_EQ(art->status, 200) << art->body;

    // Once they go, nothing of them is left.
    slow.clear();
    EXPECT_TRUE(waitUntil([&] { return h.service().openConnections() == 0; }))
        << h.service().openConnections() << " connections left";
}

TEST(SlowClients, DeadlinesDropClientsThatStallOrDribble) {
    struct Case {
        const char* name;
        double headerSeconds, bodySeconds;
        int idleSeconds;
        std::string start;     // sent at once
        std::string dribble;   // one byte of it sent every 200 ms until the connection is dropped
        bool answeredFirst;    // a whole request is answered before the client falls silent
        double atLeastSeconds; // the drop comes no earlier than the deadline
    };
    const std::string getHead = "GET /endpoint/anime/ HTTP/1.1\r\nHost: x\r\n";
    const Case cases[] = {
        {"headers stop", 1, 60, 60, getHead, "", false, 0.9},
        {"headers dribble", 1, 60, 60, getHead, std::string(200, 'X'), false, 0.9},
        {"body stops", 60, 1, 60, uploadHead(1000) + "--xyz", "", false, 0.9},
        {"body dribbles", 60, 1, 60, uploadHead(1000) + "--xyz", std::string(900, 'a'), false, 0.9},
        {"idle keep-alive after an answer", 1, 60, 60, getHead + "\r\n", "", true, 0.9},
        {"body stops, idle time-out", 60, 60, 1, uploadHead(1000) + "--xyz", "", false, 0.9},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        service::ServiceConfig c = baseConfig();
        c.headerTimeoutSeconds = k.headerSeconds;
        c.bodyTimeoutSeconds = k.bodySeconds;
        c.idleTimeoutSeconds = k.idleSeconds;
        ServiceHarness h(c);
        RawClient client(portOf(h));
        ASSERT_TRUE(client.connected());
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(client.send(k.start));
        if (k.answeredFirst) {
            ASSERT_TRUE(client.waitFor(h.url(), 10)) << client.received();
        }
        size_t next = 0;
        const auto giveUp = start + std::chrono::seconds(15);
        while (!client.closed() && std::chrono::steady_clock::now() < giveUp) {
            client.readFor(200);
            if (next < k.dribble.size() && !client.closed()) {
                client.send(k.dribble.substr(next++, 1));
            }
        }
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_TRUE(client.closed()) << "still open after " << took << " s";
        EXPECT_GE(took, k.atLeastSeconds);
        if (!k.dribble.empty()) {
            EXPECT_LT(next, k.dribble.size()) << "dropped only once it had sent everything";
        }
        // The service itself goes on.
        const httplib::Result r = directoryFrom(h.url());
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
    }
}

TEST(ConnectionLimits, PerAddressAndTotalLimitsRefuseAtOnce) {
    service::ServiceConfig c = baseConfig();
    c.maxConnectionsPerAddress = 3;
    c.maxConnections = 6;
    ServiceHarness h(c);
    const int port = portOf(h);

    std::vector<std::unique_ptr<RawClient>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(std::make_unique<RawClient>(port, "127.0.0.2"));
        ASSERT_TRUE(held.back()->connected());
    }
    ASSERT_TRUE(waitUntil([&] { return h.service().openConnections() == 3; }));

    // A fourth from the same address: closed at once, without an answer.
    RawClient fourth(port, "127.0.0.2");
    ASSERT_TRUE(fourth.connected());
    fourth.send("GET /endpoint/anime/ HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_TRUE(fourth.waitClosed(10));
    EXPECT_EQ(fourth.received(), "");
    // Other addresses are served meanwhile.
    const httplib::Result other = directoryFrom(h.url());
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 200);

    // The total: three more from a second address fill it, a seventh from a third is closed.
    for (int i = 0; i < 3; ++i) {
        held.push_back(std::make_unique<RawClient>(port, "127.0.0.3"));
        ASSERT_TRUE(held.back()->connected());
    }
    ASSERT_TRUE(waitUntil([&] { return h.service().openConnections() == 6; }));
    RawClient seventh(port, "127.0.0.4");
    seventh.send("GET /endpoint/anime/ HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_TRUE(seventh.waitClosed(10));
    EXPECT_EQ(seventh.received(), "");

    // When they go, their places come back.
    held.clear();
    ASSERT_TRUE(waitUntil([&] { return h.service().openConnections() == 0; }));
    RawClient again(port, "127.0.0.2");
    again.send("GET /endpoint/anime/ HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_TRUE(again.waitFor("HTTP/1.1 200", 10)) << again.received();
}

TEST(BodyLimit, ABodyLargerThanTheLimitIsRefusedWhileItIsSent) {
    service::ServiceConfig c = baseConfig();
    c.maxBodyBytes = 1024 * 1024;
    ServiceHarness h(c);
    constexpr std::size_t kHuge = 64 * 1024 * 1024;
    const struct {
        const char* name;
        std::string head;
        bool chunked;
    } cases[] = {
        {"declared length", uploadHead(kHuge), false},
        // Undeclared: noticed on the way, the connection is closed (no status can go halfway through a body).
        {"chunked, no length",
         "POST /img2img HTTP/1.1\r\nHost: x\r\nAuthorization: " + bearer() +
             "\r\nContent-Type: multipart/form-data; boundary=xyz\r\nTransfer-Encoding: chunked\r\n\r\n",
         true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        RawClient client(portOf(h));
        ASSERT_TRUE(client.send(k.head));
        const std::string block(64 * 1024, 'x');
        std::string piece = block;
        if (k.chunked) {
            char size[16];
            std::snprintf(size, sizeof size, "%zx\r\n", block.size());
            piece = size + block + "\r\n";
        }
        std::size_t sent = 0;
        std::size_t offset = 0;
        while (sent < kHuge && !client.closed() && client.received().find("\r\n\r\n") == std::string::npos) {
            pollfd p{client.fd(), POLLIN | POLLOUT, 0};
            ASSERT_GT(::poll(&p, 1, 10000), 0) << "neither readable nor writable after " << sent << " bytes";
            if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
                client.readFor(0);
                continue;
            }
            const ssize_t n = ::send(client.fd(), piece.data() + offset, piece.size() - offset,
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0) {
                client.readFor(1000); // a reset: whatever came before it is still readable
                break;
            }
            offset += static_cast<size_t>(n);
            if (offset == piece.size()) {
                offset = 0;
                sent += block.size();
            }
        }
        client.waitClosed(10);
        EXPECT_TRUE(client.closed());
        EXPECT_LT(sent, kHuge / 4) << "refused only after most of the body";
        if (!k.chunked) {
            // A declared length is refused from the headers, with the status.
            EXPECT_EQ(client.received().rfind("HTTP/1.1 413", 0), 0u) << client.received();
        }
    }
    EXPECT_EQ(h.service().bufferedBodyBytes(), 0u);
    const httplib::Result r = directoryFrom(h.url());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
}

TEST(BodyLimit, UploadsBeyondTheMemoryBudgetAre503UntilItFrees) {
    service::ServiceConfig c = baseConfig();
    c.maxBodyBytes = 1024 * 1024;
    c.maxBufferedBodyBytes = 1536 * 1024;
    c.retryAfterSeconds = 9;
    ServiceHarness h(c);
    const int port = portOf(h);

    // One upload of 1 MiB under way holds its share of the budget.
    auto first = std::make_unique<RawClient>(port);
    ASSERT_TRUE(first->send(uploadHead(1024 * 1024) + "--xyz\r\n"));
    ASSERT_TRUE(waitUntil([&] { return h.service().bufferedBodyBytes() == 1024u * 1024; }));

    // A second that does not fit beside it: its body is read and dropped, then 503.
    const std::string body(800 * 1024, 'b');
    RawClient second(port);
    ASSERT_TRUE(second.send(uploadHead(body.size()) + body));
    ASSERT_TRUE(second.waitFor("\r\n\r\n", 10)) << second.received();
    EXPECT_EQ(second.received().rfind("HTTP/1.1 503", 0), 0u) << second.received();
    EXPECT_NE(second.received().find("Retry-After: 9"), std::string::npos) << second.received();
    EXPECT_EQ(h.service().bufferedBodyBytes(), 1024u * 1024);

    // The first gives up: the same upload is taken (and, not being a form, refused for what it is).
    first.reset();
    ASSERT_TRUE(waitUntil([&] { return h.service().bufferedBodyBytes() == 0; }));
    RawClient third(port);
    ASSERT_TRUE(third.send(uploadHead(body.size()) + body));
    ASSERT_TRUE(third.waitFor("\r\n\r\n", 10)) << third.received();
    EXPECT_EQ(third.received().rfind("HTTP/1.1 400", 0), 0u) << third.received();
    EXPECT_TRUE(waitUntil([&] { return h.service().bufferedBodyBytes() == 0; }));
}

TEST(BodyLimit, AStrangersUploadTakesNoShareOfTheBudget) {
    service::ServiceConfig c = baseConfig();
    c.maxBodyBytes = 2 * 1024 * 1024;
    c.maxBufferedBodyBytes = c.maxBodyBytes; // room for one upload of the largest size
    ServiceHarness h(c);

    // Someone without a token starts a large upload and stops halfway...
    RawClient stranger(portOf(h));
    const std::string head = "POST /img2img HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer not.a.token\r\n"
                             "Content-Type: multipart/form-data; boundary=xyz\r\nContent-Length: " +
                             std::to_string(c.maxBodyBytes) + "\r\n\r\n";
    ASSERT_TRUE(stranger.send(head + std::string(1024 * 1024, 'z')));
    EXPECT_EQ(h.service().bufferedBodyBytes(), 0u);

    // ...and a user's upload is still taken.
    const httplib::Result art = post(h.url(), upload(claims(), photo(320, 240)));
    ASSERT_TRUE(art) << httplib::to_string(art.error());
    EXPECT_EQ(art->status, 200) << art->body;

    // The stranger, once done, is told why.
    ASSERT_TRUE(stranger.send(std::string(1024 * 1024, 'z')));
    ASSERT_TRUE(stranger.waitFor("\r\n\r\n", 10));
    EXPECT_EQ(stranger.received().rfind("HTTP/1.1 401", 0), 0u) << stranger.received();
}

// Content-Length and Transfer-Encoding together: two framings of one body, which a proxy in front and this
// service could read differently (request smuggling). Refused from the headers with 400, nothing of the body
// taken, and the connection closed: the bytes after the headers are never read as a request.
TEST(BodyLimit, BothContentLengthAndTransferEncodingAre400AndClose) {
    service::ServiceConfig c = baseConfig();
    c.maxBodyBytes = 1024 * 1024;
    c.maxBufferedBodyBytes = c.maxBodyBytes;
    ServiceHarness h(c);
    const std::string chunk = "400\r\n" + std::string(1024, 'x') + "\r\n";
    const std::string smuggled = "GET /endpoint/anime/ HTTP/1.1\r\nHost: x\r\n\r\n";
    const struct {
        const char* name;
        std::string headers;
    } cases[] = {
        {"length 0, then chunked", "Content-Length: 0\r\nTransfer-Encoding: chunked\r\n"},
        {"chunked, then a length", "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n"},
        {"a length larger than the chunks", "Content-Length: 900000\r\ntransfer-encoding: chunked\r\n"},
        {"another coding", "Content-Length: 10\r\nTransfer-Encoding: gzip, chunked\r\n"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        RawClient client(portOf(h));
        ASSERT_TRUE(client.send("POST /img2img HTTP/1.1\r\nHost: x\r\nAuthorization: " + bearer() +
                                "\r\nContent-Type: multipart/form-data; boundary=xyz\r\n" + k.headers +
                                "\r\n" + chunk + chunk + "0\r\n\r\n" + smuggled));
        EXPECT_TRUE(client.waitClosed(10));
        const std::vector<RawAnswer> answers = answersIn(client.received());
        ASSERT_EQ(answers.size(), 1u) << client.received();
        EXPECT_EQ(answers[0].status, 400);
        EXPECT_NE(answers[0].body.find("Transfer-Encoding"), std::string::npos) << answers[0].body;
        EXPECT_TRUE(answers[0].closes()) << answers[0].head;
        EXPECT_EQ(h.service().bufferedBodyBytes(), 0u);
    }

    // A chunked body alone takes its share of the budget as it arrives: one of 1 MiB held open fills it,
    // and a second is refused with 503 instead of going beyond it.
    RawClient first(portOf(h));
    const std::string head =
        "POST /img2img HTTP/1.1\r\nHost: x\r\nAuthorization: " + bearer() +
        "\r\nContent-Type: multipart/form-data; boundary=xyz\r\nTransfer-Encoding: chunked\r\n\r\n";
    std::string body;
    for (int i = 0; i < 1024; ++i) {
        body += chunk;
    }
    ASSERT_TRUE(first.send(head + body));
    ASSERT_TRUE(waitUntil([&] { return h.service().bufferedBodyBytes() == 1024u * 1024; }))
        << h.service().bufferedBodyBytes();
    RawClient second(portOf(h));
    ASSERT_TRUE(second.send(head + chunk + chunk + "0\r\n\r\n"));
    ASSERT_TRUE(second.waitFor("\r\n\r\n", 10)) << second.received();
    EXPECT_EQ(second.received().rfind("HTTP/1.1 503", 0), 0u) << second.received();
    EXPECT_EQ(h.service().bufferedBodyBytes(), 1024u * 1024);
}
