// The service over real loopback HTTP: directories, generations, every refusal, and the sdwebui backend
// against a fake diffusion server.
#include "FakeDiffusion.h"
#include "ServiceHarness.h"

#include <gtest/gtest.h>

#include <future>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace servertest;

namespace {

// Posts the default upload and requires a 200. Tests call it after a run of refusals or abandoned
// connections to show that none of them left the service unable to generate.
void expectStillServing(const std::string& url) {
    const httplib::Result ok = post(url, upload());
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);
}

} // namespace

// Both directory paths answer with the generation host as a plain-text body. Without
// generationHostURL set, that body is the harness's own URL.
TEST(Service, DirectoriesAnswerTheGenerationHost) {
    ServiceHarness own(baseConfig());
    httplib::Client client(own.url());
    for (const char* path : {"/endpoint/anime/", "/endpoint/enhance/"}) {
        SCOPED_TRACE(path);
        const httplib::Result r = client.Get(path);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
        EXPECT_EQ(r->body, own.url());
    }

    // A second harness with generationHostURL set shows the body comes from that setting, not from
    // the address the service listens on.
    service::ServiceConfig moved = baseConfig();
    moved.generationHostURL = "https://gen.example.test:8443";
    ServiceHarness elsewhere(moved);
    const httplib::Result r = httplib::Client(elsewhere.url()).Get("/endpoint/anime/");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, "https://gen.example.test:8443");
}

// With the default claims the answer is a JPEG at 2048×1536. That is twice the 1024×768 working
// size seen below when upscale is false.
TEST(Service, AnswersAStylisedPictureAtTheUpscaledSize) {
    ServiceHarness h(baseConfig());
    const httplib::Result r = post(h.url(), upload());
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    EXPECT_EQ(r->get_header_value("Content-Type"), "image/jpeg");
    const cv::Mat art = decoded(r->body);
    ASSERT_FALSE(art.empty());
    EXPECT_EQ(art.size(), cv::Size(2048, 1536));

    // Same request, same picture; without upscaling, the working size.
    const httplib::Result again = post(h.url(), upload());
    ASSERT_TRUE(again);
    // Byte-for-byte equality: any change that makes the output differ between two identical
    // requests fails here.
    EXPECT_EQ(again->body, r->body);
    QJsonObject plain = claims();
    plain["upscale"] = false;
    const httplib::Result small = post(h.url(), upload(plain));
    ASSERT_TRUE(small);
    ASSERT_EQ(small->status, 200) << small->body;
    EXPECT_EQ(decoded(small->body).size(), cv::Size(1024, 768));
}

TEST(Service, WithoutTheDataPartTheSignedClaimsAreUsed) {
    ServiceHarness h(baseConfig());
    Upload u = upload();
    // Dropping the data part still gives the upscaled size, so the parameters come from the claims
    // signed into the token.
    u.data.reset();
    const httplib::Result r = post(h.url(), u);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    EXPECT_EQ(decoded(r->body).size(), cv::Size(2048, 1536));
}

TEST(Service, RefusesEveryBadTokenWith401) {
    ServiceHarness h(baseConfig());
    // One clock reading for every token in the table. Expiry and issue times are offsets from the
    // same t, e.g. claims(t - 3600) for the expired case and iat = t + 600 for the future one.
    const double t = now();
    QJsonObject expired = claims(t - 3600);
    QJsonObject future = claims(t);
    future["iat"] = t + 600;
    QJsonObject wrongId = claims(t);
    wrongId["jti"] = "someone99";
    QJsonObject noExp = claims(t);
    noExp.remove("exp");
    QJsonObject textExp = claims(t);
    // The same expiry number written as a string is refused. This shows the type of exp is
    // checked, not only its value.
    textExp["exp"] = QString::number(t + 60);

    const std::string good = jwt(hs256(), claims(t));
    std::string tampered = good;
    {
        // Same signature over a payload with another strength.
        QJsonObject other = claims(t);
        other["strength"] = 1.0;
        // The token splits as header.payload.signature. Taking up to dot1 + 1 keeps "header.", and
        // taking from dot2 keeps ".signature". For example, "h.p.s" gives dot1 = 1 and dot2 = 3,
        // producing "h." + new payload + ".s".
        const size_t dot1 = good.find('.'), dot2 = good.rfind('.');
        tampered = good.substr(0, dot1 + 1) + b64u(compact(other)) + good.substr(dot2);
    }
    // An alg none header and no signature at all: the token ends in a bare trailing dot.
    const std::string unsignedNone =
        b64u(compact({{"alg", "none"}, {"typ", "JWT"}})) + "." + b64u(compact(claims(t))) + ".";
    const struct {
        const char* name;
        std::string token;
        std::string header; // the whole Authorization value when set
    } cases[] = {
        {"no token", "", ""},
        {"not a bearer", "", "Basic dXNlcjpwYXNz"},
        {"wrong key", jwt(hs256(), claims(t), QString(64, QLatin1Char('a'))), ""},
        {"alg none, no signature", unsignedNone, ""},
        {"alg none, signed anyway", jwt({{"alg", "none"}}, claims(t)), ""},
        {"alg HS512", jwt({{"alg", "HS512"}, {"typ", "JWT"}}, claims(t)), ""},
        {"alg missing", jwt({{"typ", "JWT"}}, claims(t)), ""},
        {"expired", jwt(hs256(), expired), ""},
        {"issued in the future", jwt(hs256(), future), ""},
        {"wrong jti", jwt(hs256(), wrongId), ""},
        {"no exp", jwt(hs256(), noExp), ""},
        {"exp as text", jwt(hs256(), textExp), ""},
        {"payload changed after signing", tampered, ""},
        {"two parts", good.substr(0, good.rfind('.')), ""},
        {"padding", good + "==", ""},
        {"not base64", "a$b.c%d.e^f", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        httplib::Client client(h.url());
        httplib::Headers headers;
        // A set header value wins and is sent as is. Otherwise a non-empty token is sent as
        // "Bearer <token>". The "no token" case sends no Authorization header at all.
        if (!c.header.empty()) {
            headers.emplace("Authorization", c.header);
        } else if (!c.token.empty()) {
            headers.emplace("Authorization", "Bearer " + c.token);
        }
        // Every case sends valid claims and a valid picture, so only the token can account for the
        // 401.
        const Upload u = upload(claims(t));
        const httplib::Result r =
            client.Post("/img2img", headers,
                        httplib::MultipartFormDataItems{{"img", *u.img, "test.jpeg", "image/jpeg"},
                                                        {"data", *u.data, "", ""}});
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 401);
        EXPECT_FALSE(r->body.empty());
        // The reason never echoes the key.
        EXPECT_EQ(r->body.find(kSecret.toStdString()), std::string::npos);
    }
    expectStillServing(h.url());
}

TEST(Service, ChecksTheAttestationWhenRequired) {
    service::ServiceConfig c = baseConfig();
    // Requiring attestation only makes sense with a key to check it against, so both are set
    // together.
    c.deployment.attestationKey = kAttestationKey;
    c.requireAttestation = true;
    ServiceHarness h(c);
    // makeToken takes whole seconds, so the current time is truncated once and shared by every
    // case.
    const qint64 t = static_cast<qint64>(now());
    const QByteArray key = kAttestationKey.toUtf8();
    // Only a token built with the configured key at the current time passes. The stale case is an
    // hour old, "other key" uses another key, "unknown version" replaces the first two characters
    // with "v2", and "garbage" is not a token at all.
    const struct {
        const char* name;
        std::optional<std::string> header;
        int status;
    } cases[] = {
        {"valid, from the app's provider", platform::AppAttestProvider::makeToken(key, t).toStdString(), 200},
        {"missing", std::nullopt, 401},
        {"other key", platform::AppAttestProvider::makeToken("other", t).toStdString(), 401},
        {"stale", platform::AppAttestProvider::makeToken(key, t - 3600).toStdString(), 401},
        {"unknown version", "v2" + platform::AppAttestProvider::makeToken(key, t).toStdString().substr(2),
         401},
        {"garbage", "hello", 401},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Upload u = upload();
        // std::nullopt leaves the attestation out, which is the "missing" case.
        u.attestation = k.header;
        const httplib::Result r = post(h.url(), u);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, k.status) << r->body;
    }

    // Not required: ignored, whatever it holds.
    ServiceHarness relaxed(baseConfig());
    // This harness uses the default configuration without requireAttestation, so even "hello" is
    // accepted.
    Upload u = upload();
    u.attestation = "hello";
    const httplib::Result r = post(relaxed.url(), u);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
}

TEST(Service, RefusesMalformedUploadsWithClearCodes) {
    service::ServiceConfig c = baseConfig();
    // Limits are set low enough that the oversized cases below hit them with small test data.
    c.maxBodyBytes = 2 * 1024 * 1024;
    c.limits.maxPicturePixels = 2'000'000;
    ServiceHarness h(c);

    // A PNG whose header claims 100000 × 100000 pixels: refused before decoding.
    std::string hugePng = png(cv::Mat(8, 8, CV_8UC3, cv::Scalar(1, 2, 3)));
    // In a PNG, the IHDR width and height sit at bytes 16–19 and 20–23, big-endian, after the
    // 8-byte signature and the chunk's length and type. Here i picks width or height, and b picks
    // the byte, shifted 24, 16, 8, 0. The header then claims 100000 × 100000 = 10^10 pixels, far
    // over 2,000,000.
    for (int i = 0; i < 2; ++i) {
        const uint32_t v = 100000;
        for (int b = 0; b < 4; ++b) {
            hugePng[static_cast<size_t>(16 + 4 * i + b)] = static_cast<char>((v >> (24 - 8 * b)) & 0xFF);
        }
    }
    std::string truncated = jpeg(photo());
    // A JPEG cut off after 600 bytes must be refused, not half-decoded.
    truncated.resize(600);
    QJsonObject outOfRange = claims();
    outOfRange["strength"] = 1.5;
    QJsonObject wrongType = claims();
    wrongType["num_inference_steps"] = "twenty";
    QJsonObject tooLarge = claims();
    // A ratio of 4 on 2048×1536 asks for an 8192×6144 result.
    tooLarge["upscale_ratio"] = 4;
    tooLarge["width"] = 2048;
    tooLarge["height"] = 1536;

    struct Case {
        const char* name;
        Upload u;
        int status;
    };
    std::vector<Case> cases;
    // Each case starts from a fresh, valid upload built from the given claims (by default a new
    // claims()). The lambda applies one change and records the expected status.
    auto add = [&](const char* name, int status, auto change, const QJsonObject& cl = claims()) {
        Upload u = upload(cl);
        change(u);
        cases.push_back({name, u, status});
    };
    add("missing img", 400, [](Upload& u) { u.img.reset(); });
    add("empty img", 400, [](Upload& u) { u.img = std::string(); });
    add("garbage img", 400, [](Upload& u) { u.img = std::string(5000, 'x'); });
    add("truncated jpeg", 400, [&](Upload& u) { u.img = truncated; });
    add("too many pixels", 400, [&](Upload& u) { u.img = hugePng; });
    add("data not JSON", 400, [](Upload& u) { u.data = "prompt=cat"; });
    add("data a JSON list", 400, [](Upload& u) { u.data = "[1, 2]"; });
    // The data part is re-encoded with another prompt, so it no longer matches the signed claims.
    add("data differs from the token", 400, [](Upload& u) {
        QJsonObject other = QJsonDocument::fromJson(QByteArray::fromStdString(*u.data)).object();
        other["prompt"] = "something else";
        u.data = compact(other);
    });
    add(
        "strength out of range", 400, [](Upload&) {}, outOfRange);
    add(
        "steps of the wrong type", 400, [](Upload&) {}, wrongType);
    add(
        "upscaled beyond the limit", 400, [](Upload&) {}, tooLarge);
    // The whole body here is about 70 KiB, far under the 2 MiB body limit, yet the expected status
    // is 413. So the data part is checked against a limit of its own.
    add("data part too large", 413, [](Upload& u) { u.data = std::string(70 * 1024, ' ') + "{}"; });
    // A 3 MiB picture exceeds the 2 MiB body limit set above.
    add("body too large", 413, [](Upload& u) { u.img = std::string(3 * 1024 * 1024, 'x'); });
    // A valid PNG is accepted. This shows the refusals above come from the faults, not from the
    // picture format.
    add("a PNG is fine", 200, [](Upload& u) { u.img = png(photo()); });

    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const httplib::Result r = post(h.url(), k.u);
        // Even the 413 cases must produce an HTTP answer, not a dropped connection. On failure,
        // the transport error is printed.
        ASSERT_TRUE(r) << httplib::to_string(r.error());
        EXPECT_EQ(r->status, k.status) << r->body;
        if (k.status != 200) {
            EXPECT_FALSE(r->body.empty());
        }
    }

    // Not multipart at all.
    httplib::Client client(h.url());
    // A valid bearer token with a JSON body: refused with 400 because the body is not multipart.
    const httplib::Result form =
        client.Post("/img2img", httplib::Headers{{"Authorization", "Bearer " + jwt(hs256(), claims())}}, "{}",
                    "application/json");
    ASSERT_TRUE(form);
    EXPECT_EQ(form->status, 400);
    expectStillServing(h.url());
}

TEST(Service, RefusedWordsAnswer403) {
    service::ServiceConfig c = baseConfig();
    // Judging by the expected statuses, matching ignores case, runs of spaces and punctuation. It
    // matches whole words only and checks the prompt but not the negative prompt.
    c.refusedWords = {"gore", "red carpet"};
    ServiceHarness h(c);
    const struct {
        const char* prompt;
        const char* negative;
        int status;
    } cases[] = {
        {"anime portrait, GORE", "", 403},
        {"walking the Red   carpet!", "", 403},
        {"folklore hero", "", 200},             // "gore" inside a word
        {"anime portrait", "gore, blood", 200}, // the negative prompt may name them
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.prompt);
        QJsonObject cl = claims();
        cl["prompt"] = k.prompt;
        cl["negative_prompt"] = k.negative;
        // No upscaling and a 320×240 photo keep each case quick.
        cl["upscale"] = false;
        const httplib::Result r = post(h.url(), upload(cl, photo(320, 240)));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, k.status) << r->body;
    }
}

TEST(Service, OverloadAnswers503WithRetryAfterAndRecovers) {
    FakeDiffusion upstream;
    // Hold mode keeps the upstream call waiting, so the first request occupies the single place.
    upstream.setMode(FakeDiffusion::Mode::Hold);
    service::ServiceConfig c = baseConfig();
    c.backend = service::BackendKind::SdWebUi;
    c.upstream.url = upstream.url();
    c.maxRequestsInFlight = 1;
    c.retryAfterSeconds = 7;
    ServiceHarness h(c);

    auto first = std::async(std::launch::async, [&] { return post(h.url(), upload()); });
    // The test waits until the fake has seen the first call before sending the second. Without
    // this, the second request could arrive first and take the place itself.
    ASSERT_TRUE(upstream.waitForCalls(1));
    const httplib::Result second = post(h.url(), upload());
    ASSERT_TRUE(second);
    EXPECT_EQ(second->status, 503);
    EXPECT_EQ(second->get_header_value("Retry-After"), "7");

    // Once released, the first request completes with 200. An inFlight count of 0 shows its place
    // was given back.
    upstream.release();
    const httplib::Result done = first.get();
    ASSERT_TRUE(done);
    EXPECT_EQ(done->status, 200);
    EXPECT_EQ(h.service().inFlight(), 0);
    expectStillServing(h.url());
}

TEST(SdWebUiBackend, ForwardsTheRequestAndReturnsTheFirstPicture) {
    FakeDiffusion upstream;
    upstream.setAnswerSize(cv::Size(1024, 768));
    service::ServiceConfig c = baseConfig();
    c.backend = service::BackendKind::SdWebUi;
    // A trailing slash on the upstream URL must still work.
    c.upstream.url = upstream.url() + "/";
    ServiceHarness h(c);

    QJsonObject cl = claims();
    cl["width"] = 1024;
    // The upstream receives height 680, i.e. 682 rounded down to a multiple of 8, while the init
    // image stays 1024×682. The fake answers 1024×768, yet the result is 2048×1364, twice the
    // uploaded size.
    cl["height"] = 682; // not a multiple of 8
    const httplib::Result r = post(h.url(), upload(cl, photo(1024, 682)));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    EXPECT_EQ(decoded(r->body).size(), cv::Size(2048, 1364));

    // The default claims reach the upstream under its own field names, along with the model
    // checkpoint override.
    const QJsonObject sent = upstream.received();
    EXPECT_EQ(sent["prompt"].toString(), "anime portrait");
    EXPECT_EQ(sent["negative_prompt"].toString(), "blurry");
    EXPECT_EQ(sent["cfg_scale"].toDouble(), 7.0);
    EXPECT_EQ(sent["steps"].toInt(), 20);
    EXPECT_DOUBLE_EQ(sent["denoising_strength"].toDouble(), 0.8);
    EXPECT_EQ(sent["seed"].toInteger(), 1234);
    EXPECT_EQ(sent["sampler_name"].toString(), "Euler a");
    EXPECT_EQ(sent["width"].toInt(), 1024);
    EXPECT_EQ(sent["height"].toInt(), 680);
    EXPECT_EQ(sent["override_settings"].toObject()["sd_model_checkpoint"].toString(), "anythingv3");
    const QJsonArray init = sent["init_images"].toArray();
    ASSERT_EQ(init.size(), 1);
    const QByteArray initBytes = QByteArray::fromBase64(init.first().toString().toLatin1());
    EXPECT_EQ(decoded(initBytes.toStdString()).size(), cv::Size(1024, 682));
}

TEST(SdWebUiBackend, UpstreamFailuresMapTo502And504) {
    FakeDiffusion upstream;
    service::ServiceConfig c = baseConfig();
    c.backend = service::BackendKind::SdWebUi;
    c.upstream.url = upstream.url();
    // A one-second timeout lets the Hold case turn into a 504 quickly.
    c.upstream.timeoutSeconds = 1;
    ServiceHarness h(c);

    upstream.setMode(FakeDiffusion::Mode::Status500);
    httplib::Result r = post(h.url(), upload());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 502);
    // The 502 body carries the upstream's status code.
    EXPECT_NE(r->body.find("500"), std::string::npos);

    upstream.setMode(FakeDiffusion::Mode::Garbage);
    r = post(h.url(), upload());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 502);

    upstream.setMode(FakeDiffusion::Mode::Hold);
    r = post(h.url(), upload());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 504);
    // Releasing the held call lets the fake upstream finish it.
    upstream.release();

    // Nobody listening there.
    service::ServiceConfig gone = baseConfig();
    gone.backend = service::BackendKind::SdWebUi;
    // Nothing listens on port 1 of loopback, so the connection fails and is reported as 502.
    gone.upstream.url = "http://127.0.0.1:1";
    ServiceHarness unreachable(gone);
    r = post(unreachable.url(), upload());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 502);
}

TEST(Service, SurvivesClientsThatGiveUpHalfway) {
    ServiceHarness h(baseConfig());
    // The port is everything after the last colon of the harness URL.
    const int port = std::stoi(h.url().substr(h.url().rfind(':') + 1));
    const Upload u = upload();
    const std::string boundary = "----halfway";
    // A multipart body with only an img part. The header declares its full length, so the first
    // two cases leave the service waiting for bytes that never come.
    const std::string body = "--" + boundary +
                             "\r\nContent-Disposition: form-data; name=\"img\"; filename=\"test.jpeg\"\r\n"
                             "Content-Type: image/jpeg\r\n\r\n" +
                             *u.img + "\r\n--" + boundary + "--\r\n";
    const std::string head = "POST /img2img HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + u.token +
                             "\r\nContent-Type: multipart/form-data; boundary=" + boundary +
                             "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    // Headers only; half the body; the whole body but the connection closed before the answer.
    for (const size_t sent : {size_t{0}, body.size() / 2, body.size()}) {
        SCOPED_TRACE(sent);
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        const std::string bytes = head + body.substr(0, sent);
        // MSG_NOSIGNAL keeps a connection closed by the service from raising SIGPIPE in the test
        // process.
        ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
        ::close(fd);
    }
    // Two generations in a row after the abandoned connections.
    expectStillServing(h.url());
    expectStillServing(h.url());
}
