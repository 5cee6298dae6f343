/*
 * Drives AnimeProcessHandle against a LoopbackServer and checks what reaches the server and what
 * reaches the caller's completion. The fixture points the handle straight at the server and runs
 * one generation at a time through `run`, which expects exactly one completion. The checks cover
 * the signed bearer token and the two multipart parts, scaling of the photo and of the answer, and
 * the default strength. They also cover the statuses reported for failed or unusable answers,
 * cancellation, a newer generation replacing an older one, and preparation off the main thread.
 * The last test checks `tunedStrength` on face and person boxes directly.
 */
#include "GenerationFixture.h"

#include "platform/Foundation.h"
#include "platform/Picture.h"
#include "platform/Queues.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSemaphore>
#include <QTcpServer>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using generation::AnimeProcessHandle;
using testsupport::Answer;
using testsupport::LoopbackServer;
using testsupport::ReceivedRequest;

namespace {

// Undoes base64url, then parses JSON; bytes that do not parse as a JSON object give an empty
// object, so a comparison against it fails rather than crashes.
QJsonObject decodePart(const QByteArray& base64url) {
    return QJsonDocument::fromJson(QByteArray::fromBase64(base64url, QByteArray::Base64UrlEncoding)).object();
}

// Members are built in declaration order: the server must exist before `config` reads its URL, and
// `config` before `handle` is built from it.
class GenerationTest : public ::testing::Test {
protected:
    LoopbackServer server;
    platform::DeploymentConfig config = testConfig(server.url());
    AnimeProcessHandle handle{config};

    // Setting the host here means generations go straight to the loopback server without a
    // directory look-up.
    void SetUp() override { handle.setHostURL(server.url()); }

    // Waits up to 20 seconds for the first completion, then idles 30 ms so that a second, stray
    // completion would be counted before `calls` is checked to be exactly 1.
    Outcome run(const QImage& photo, const QVariantMap& parameters) {
        Outcome o;
        handle.process(photo, parameters, recordInto(o));
        EXPECT_TRUE(testsupport::waitUntil([&] { return o.calls > 0; }, std::chrono::seconds(20)));
        testsupport::waitUntil([] { return false; },
                               std::chrono::milliseconds(30)); // a second call would show
        EXPECT_EQ(o.calls, 1);
        return o;
    }

    // Returns the first recorded request to `/img2img`, or a default-constructed request when none
    // was made; every test using it makes a single upload.
    ReceivedRequest lastUpload() const {
        for (const auto& r : server.requests()) {
            if (r.path == "/img2img") {
                return r;
            }
        }
        return {};
    }
};

// `lowStr` is included so the first test can check that it never appears in the signed claims.
const QVariantMap kParameters{
    {"prompt", "anime portrait"}, {"strength", 0.8}, {"lowStr", 0.3}, {"seed", 1234}, {"scale", 7},
    {"model_name", "anythingv3"}};

} // namespace

// A 3000 × 4000 photo goes out as 768 × 1024, and the 768 × 1024 answer comes back unchanged.
TEST_F(GenerationTest, UploadCarriesASignedTokenAndTheTwoPartsInOrder) {
    server.onPost("/img2img", [](const ReceivedRequest&) {
        return Answer{200, testsupport::jpegBytes(testsupport::gradientPicture(768, 1024)), "image/jpeg"};
    });
    // The token is signed somewhere inside the run, however long a loaded machine makes it.
    const double before = platform::secondsSince1970();
    const Outcome o = run(testsupport::gradientPicture(3000, 4000), kParameters);
    const double after = platform::secondsSince1970();
    EXPECT_EQ(o.status, 200);
    EXPECT_EQ(o.picture.size(), QSize(768, 1024));

    const ReceivedRequest up = lastUpload();
    const std::string auth = up.header("authorization");
    // `rfind` with position 0 only matches at the start, so this checks for a prefix.
    ASSERT_EQ(auth.rfind("Bearer ", 0), 0u);
    const QList<QByteArray> jwt = QByteArray::fromStdString(auth.substr(7)).split('.');
    ASSERT_EQ(jwt.size(), 3);
    EXPECT_EQ(decodePart(jwt[0]), (QJsonObject{{"alg", "HS256"}, {"typ", "JWT"}}));
    // The signature is recomputed over `header.payload` with HMAC-SHA256, keyed by the config
    // secret, and must equal the third segment byte for byte.
    const QByteArray expected =
        platform::base64Url(platform::hmacSha256(config.secret.toUtf8(), jwt[0] + '.' + jwt[1]));
    EXPECT_EQ(jwt[2], expected) << "signature must verify with the key's UTF-8 bytes";

    const QJsonObject claims = decodePart(jwt[1]);
    EXPECT_FALSE(claims.contains("lowStr"));
    EXPECT_EQ(claims.value("jti").toString(), config.tokenID);
    EXPECT_EQ(claims.value("width").toInt(), 768);
    EXPECT_EQ(claims.value("height").toInt(), 1024);
    const double iat = claims.value("iat").toDouble();
    // `iat` is backdated 30 seconds from signing time, so it must lie between before−31 and
    // after−29; `exp` is 90 seconds after `iat`, that is 60 seconds after signing.
    EXPECT_GE(iat, before - 30 - 1);
    EXPECT_LE(iat, after - 30 + 1);
    EXPECT_NEAR(claims.value("exp").toDouble(), iat + 90, 1);
    EXPECT_EQ(claims.value("prompt").toString(), "anime portrait");

    EXPECT_EQ(up.header("content-type").rfind("multipart/form-data; boundary=", 0), 0u);
    const auto& parts = up.parts;
    // Exactly two parts, image first, then a `data` part with no filename or content type.
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].name, "img");
    EXPECT_EQ(parts[0].filename, "test.jpeg");
    EXPECT_EQ(parts[0].contentType, "image/jpeg");
    EXPECT_EQ(platform::pictureFromData(parts[0].body).size(), QSize(768, 1024));
    EXPECT_EQ(parts[1].name, "data");
    EXPECT_EQ(parts[1].filename, "");
    EXPECT_EQ(parts[1].contentType, "");
    EXPECT_TRUE(parts[1].body.contains('\n')) << "the data part is pretty-printed";
    // The data part carries the same JSON as the token's claims, only pretty-printed.
    EXPECT_EQ(QJsonDocument::fromJson(parts[1].body).object(), claims);
}

// 500 × 400 scaled to width 1024 gives 1024 × 819.2; the claims carry 819 while the encoded
// picture is 1024 × 820. The 1000 × 1000 answer is resized to width 1000 and the photo's 5:4
// ratio, giving 1000 × 800.
TEST_F(GenerationTest, SmallPhotoIsEnlargedAndTheAnswerKeepsThePhotosProportions) {
    server.onPost("/img2img", [](const ReceivedRequest&) {
        // A square answer for a 5:4 photo is stretched, not cropped.
        return Answer{200, testsupport::jpegBytes(testsupport::gradientPicture(1000, 1000)), "image/jpeg"};
    });
    const Outcome o = run(testsupport::gradientPicture(500, 400), {{"strength", 0.5}});
    const auto parts = lastUpload().parts;
    ASSERT_EQ(parts.size(), 2u);
    const QJsonObject data = QJsonDocument::fromJson(parts[1].body).object();
    EXPECT_EQ(data.value("width").toInt(), 1024);
    EXPECT_EQ(data.value("height").toInt(), 819);
    EXPECT_EQ(platform::pictureFromData(parts[0].body).size(), QSize(1024, 820));
    EXPECT_EQ(o.status, 200);
    EXPECT_EQ(o.picture.size(), QSize(1000, 800));
}

// A 3024 × 4032 photo with a 1536 × 2048 answer: the answer already has the photo's 3:4
// proportions and comes back at that size.
TEST_F(GenerationTest, FinalPictureForATwelveMegapixelPhoto) {
    server.onPost("/img2img", [](const ReceivedRequest&) {
        return Answer{200, testsupport::jpegBytes(testsupport::gradientPicture(1536, 2048)), "image/jpeg"};
    });
    const Outcome o = run(testsupport::gradientPicture(3024, 4032), {});
    EXPECT_EQ(o.status, 200);
    EXPECT_EQ(o.picture.size(), QSize(1536, 2048));
}

TEST_F(GenerationTest, StrengthWithoutFacesOrPersons) {
    // The answer is a 500 because only the strength in the upload matters here.
    server.onPost("/img2img", [](const ReceivedRequest&) { return Answer{500, "", "text/plain"}; });
    struct Case {
        const char* name;
        QVariantMap parameters;
        double sent;
    } cases[] = {
        {"no strength: 0.7 is sent", {{"prompt", "x"}}, 0.7},
        {"a given strength is kept", {{"strength", 0.42}}, 0.42},
        {"a text is not a number", {{"strength", "0.9"}}, 0.7},
    };
    // Each case must add exactly one upload, so the last recorded request is the one this case
    // made.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = server.count("/img2img");
        run(testsupport::gradientPicture(400, 300), c.parameters);
        ASSERT_EQ(server.count("/img2img"), before + 1);
        const auto r = server.requests().back();
        const auto& parts = r.parts;
        ASSERT_EQ(parts.size(), 2u);
        EXPECT_DOUBLE_EQ(QJsonDocument::fromJson(parts[1].body).object().value("strength").toDouble(),
                         c.sent);
    }
}

// A non-200 status is passed through; a 200 whose body does not decode as a picture keeps status
// 200 with a null picture.
TEST_F(GenerationTest, StatusCodesAndUnusableAnswers) {
    struct Case {
        const char* name;
        Answer answer;
        int status;
    } cases[] = {
        {"refused content", {403, "refused", "text/plain"}, 403},
        {"server error", {500, "", "text/plain"}, 500},
        {"200 that is not a picture", {200, "<html>hello</html>", "text/html"}, 200},
        {"200 with an empty body", {200, "", "image/jpeg"}, 200},
    };
    // The handler reads `current` while the loop writes it; the mutex keeps the two from
    // overlapping.
    Answer current;
    std::mutex m;
    server.onPost("/img2img", [&](const ReceivedRequest&) {
        std::lock_guard lock(m);
        return current;
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard lock(m);
            current = c.answer;
        }
        const Outcome o = run(testsupport::gradientPicture(64, 64), kParameters);
        EXPECT_EQ(o.status, c.status);
        EXPECT_TRUE(o.picture.isNull());
    }
}

// When no HTTP answer arrives at all, whether the host is unreachable, empty or unusable or the
// photo cannot be decoded, the completion still runs once, with status 200 and a null picture.
TEST(GenerationFailures, NoAnswerAtAllGivesNoneAnd200) {
    struct Case {
        const char* name;
        QString host;
        QImage photo;
    } cases[] = {
        {"closed port", QStringLiteral("http://127.0.0.1:%1").arg(testsupport::closedPort()),
         testsupport::gradientPicture(64, 64)},
        {"failed look-up left only the scheme", QStringLiteral("https://"),
         testsupport::gradientPicture(64, 64)},
        {"host from a garbage directory answer", QStringLiteral("https://\x01garbage host!"),
         testsupport::gradientPicture(64, 64)},
        {"no look-up answered yet", QString(), testsupport::gradientPicture(64, 64)},
        {"zero-byte photo", QStringLiteral("http://127.0.0.1:1"), platform::pictureFromData(QByteArray())},
        {"corrupt photo", QStringLiteral("http://127.0.0.1:1"),
         platform::pictureFromData(QByteArray("\xff\xd8\xff\xe0 truncated jpeg"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh handle for each case, so no state is carried from one failure to the next.
        AnimeProcessHandle handle(testConfig(QStringLiteral("http://127.0.0.1:1")));
        handle.setHostURL(c.host);
        Outcome o;
        handle.process(c.photo, kParameters, recordInto(o));
        ASSERT_TRUE(testsupport::waitUntil([&] { return o.calls > 0; }, std::chrono::seconds(20)));
        testsupport::waitUntil([] { return false; }, std::chrono::milliseconds(30));
        EXPECT_EQ(o.calls, 1);
        EXPECT_EQ(o.status, 200);
        EXPECT_TRUE(o.picture.isNull());
    }
}

// The server holds the upload open until `release`, so the abort happens while the request is in
// flight.
TEST_F(GenerationTest, CancellingTheUploadEndsInOneCompletion) {
    std::atomic<bool> release{false};
    server.onPost("/img2img", [&](const ReceivedRequest&) {
        while (!release.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return Answer{200, testsupport::jpegBytes(testsupport::gradientPicture(64, 64)), "image/jpeg"};
    });
    Outcome o;
    handle.process(testsupport::gradientPicture(64, 64), kParameters, recordInto(o));
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return server.count("/img2img") == 1 && handle.req() != nullptr; }));
    handle.req()->abort();
    ASSERT_TRUE(testsupport::waitUntil([&] { return o.calls > 0; }));
    // Releasing the handler after the completion lets a late answer arrive; the 50 ms wait gives
    // it time to cause a second completion, which must not happen.
    release = true;
    testsupport::waitUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(o.calls, 1);
    EXPECT_EQ(o.status, 200);
    EXPECT_TRUE(o.picture.isNull());
}

// Two back-to-back `process` calls: the first completes first, with 200 and no picture; only the
// second is uploaded and receives the answer.
TEST_F(GenerationTest, ANewGenerationEndsThePreviousOneBeforeItUploadsAndIsAnsweredAfterIt) {
    server.onPost("/img2img", [](const ReceivedRequest&) {
        return Answer{200, testsupport::jpegBytes(testsupport::gradientPicture(64, 64)), "image/jpeg"};
    });
    struct Case {
        const char* name;
        QSize first;
        QSize second;
    } cases[] = {
        {"photos of the same size", {64, 64}, {64, 64}},
        // The newer photo is ready first; the older one, ready later, must not go out nor end the newer.
        {"the first photo takes longer to prepare", {3000, 4000}, {64, 64}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int uploads = server.count("/img2img");
        std::vector<std::string> order;
        Outcome first;
        Outcome second;
        const auto firstDone = recordInto(first);
        const auto secondDone = recordInto(second);
        QVariantMap firstParameters = kParameters;
        firstParameters.insert("prompt", "first");
        QVariantMap secondParameters = kParameters;
        secondParameters.insert("prompt", "second");
        // Each completion records its name before forwarding, so `order` shows the sequence of
        // completions.
        handle.process(testsupport::gradientPicture(c.first.width(), c.first.height()), firstParameters,
                       [&](const QImage& picture, int status) {
                           order.push_back("first");
                           firstDone(picture, status);
                       });
        handle.process(testsupport::gradientPicture(c.second.width(), c.second.height()), secondParameters,
                       [&](const QImage& picture, int status) {
                           order.push_back("second");
                           secondDone(picture, status);
                       });
        ASSERT_TRUE(testsupport::waitUntil([&] { return first.calls > 0 && second.calls > 0; },
                                           std::chrono::seconds(20)));
        // Checked before the assertions below so that no preparation from either generation is
        // still pending when the upload count and `req()` are read.
        ASSERT_TRUE(settlePreparations());
        EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
        EXPECT_EQ(first.status, 200);
        EXPECT_TRUE(first.picture.isNull());
        EXPECT_FALSE(second.picture.isNull());
        EXPECT_EQ(server.count("/img2img"), uploads + 1);
        EXPECT_EQ(handle.lastSentParameters().value("prompt").toString(), "second");
        // `req()` being null after the newer answer shows no later request went out for the older
        // generation.
        EXPECT_EQ(handle.req(), nullptr) << "nothing may go out after the newer generation was answered";
        const auto parts = server.requests().back().parts;
        ASSERT_EQ(parts.size(), 2u);
        EXPECT_EQ(QJsonDocument::fromJson(parts[1].body).object().value("prompt").toString(), "second");
    }
}

// `process` must return before preparing or sending, and must keep its own copy of the photo.
TEST_F(GenerationTest, TheMainQueueRunsWhileThePhotoIsPrepared) {
    server.onPost("/img2img", [](const ReceivedRequest&) {
        return Answer{200, testsupport::jpegBytes(testsupport::gradientPicture(768, 1024)), "image/jpeg"};
    });
    QImage photo = testsupport::gradientPicture(3000, 4000);
    Outcome o;
    bool ran = false;
    bool sentBeforeIt = true;
    int answersBeforeIt = -1;
    handle.process(photo, kParameters, recordInto(o));
    // Posted right after `process` returned, so it runs before anything the preparation posts when it
    // ends: a `process` that prepared (or sent) inside the call would already have set what was sent.
    platform::mainQueue().async([&] {
        ran = true;
        sentBeforeIt = !handle.lastSentParameters().isEmpty();
        answersBeforeIt = o.calls;
    });
    // The caller's picture is the caller's again once `process` has returned.
    photo.fill(Qt::black);
    ASSERT_TRUE(testsupport::waitUntil([&] { return o.calls > 0; }, std::chrono::seconds(20)));
    EXPECT_TRUE(ran);
    EXPECT_FALSE(sentBeforeIt);
    EXPECT_EQ(answersBeforeIt, 0);
    EXPECT_EQ(o.status, 200);
    EXPECT_EQ(o.picture.size(), QSize(768, 1024));
    const auto parts = lastUpload().parts;
    ASSERT_EQ(parts.size(), 2u);
    const QImage sent = platform::pictureFromData(parts[0].body);
    ASSERT_EQ(sent.size(), QSize(768, 1024));
    // The gradient's bottom-right corner is nearly white-yellow, nothing like the black filled in later.
    EXPECT_GT(qRed(sent.pixel(750, 1000)), 200);
    EXPECT_GT(qGreen(sent.pixel(750, 1000)), 200);
}

// A photo the caller hands over as a reader (a file to decode) is read with the preparation, off the main
// thread, once; a generation ended before its preparation began never reads its photo.
TEST_F(GenerationTest, APhotoGivenAsAReaderIsReadOffTheMainThreadAndOnlyForAGenerationStillOn) {
    server.onPost("/img2img", [](const ReceivedRequest&) {
        return Answer{200, testsupport::jpegBytes(testsupport::gradientPicture(768, 1024)), "image/jpeg"};
    });
    // Every utility thread held, so both generations wait for one before their preparation starts.
    QSemaphore gate;
    std::atomic<int> held{0};
    // `held` counts blockers that have started; waiting until every one has started leaves no
    // utility thread free.
    const int threads = std::max(1, QThread::idealThreadCount());
    for (int i = 0; i < threads; ++i) {
        platform::utilityQueue().async([&] {
            ++held;
            gate.acquire();
        });
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return held == threads; }));

    std::atomic<int> firstReads{0};
    std::atomic<int> secondReads{0};
    std::atomic<bool> readOnMain{false};
    Outcome first;
    Outcome second;
    // Both readers are queued while every utility thread is blocked, so the first generation is
    // replaced before its preparation can begin.
    handle.process(
        [&] {
            ++firstReads;
            return testsupport::gradientPicture(600, 800);
        },
        kParameters, recordInto(first));
    handle.process(
        [&] {
            ++secondReads;
            // Stays true once any read happened on the main thread.
            readOnMain = readOnMain || platform::isMainThread();
            return testsupport::gradientPicture(300, 400);
        },
        kParameters, recordInto(second));
    // Releases every blocker at once, letting the queued preparations run.
    gate.release(threads);
    ASSERT_TRUE(testsupport::waitUntil([&] { return second.calls > 0; }, std::chrono::seconds(20)));
    ASSERT_TRUE(settlePreparations());

    EXPECT_EQ(first.calls, 1);
    EXPECT_TRUE(first.picture.isNull());
    // The first reader was never called and the second exactly once, with a single upload in
    // total.
    EXPECT_EQ(firstReads, 0);
    EXPECT_EQ(secondReads, 1);
    EXPECT_FALSE(readOnMain);
    EXPECT_EQ(second.status, 200);
    EXPECT_EQ(server.count("/img2img"), 1);
    // The 300 × 400 photo went out enlarged to 768 × 1024; the 600 × 800 one would have too, so the
    // reads above tell the two apart, and the upload says one photo went out, read on a utility thread.
    EXPECT_EQ(platform::pictureFromData(lastUpload().parts.at(0).body).size(), QSize(768, 1024));
}

// From the expected values: the size is the largest box width and largest height combined as
// √(w·h) times `factor`; then (size − 0.04) / 0.21 is limited to 0…1, its square root scales the
// range from low to strength, and low is added. For a 0.1 face: (0.1 − 0.04) / 0.21 ≈ 0.286, √ ≈
// 0.535, × 0.5 + 0.3 ≈ 0.567.
TEST(StrengthTuning, FaceAndPersonBoxes) {
    struct Case {
        const char* name;
        QList<QRectF> boxes;
        double factor;
        double strength;
        double expected;
    } cases[] = {
        {"face a quarter of each side or more keeps the strength",
         {QRectF(0.2, 0.2, 0.5, 0.5)},
         1.0,
         0.8,
         0.8},
        {"face of 0.1", {QRectF(0.4, 0.4, 0.1, 0.1)}, 1.0, 0.8, std::sqrt(0.06 / 0.21) * 0.5 + 0.3},
        {"tiny face gets low", {QRectF(0, 0, 0.01, 0.01)}, 1.0, 0.8, 0.3},
        {"largest width and height taken separately",
         {QRectF(0, 0, 0.1, 0.02), QRectF(0.5, 0.5, 0.02, 0.1)},
         1.0,
         0.8,
         std::sqrt(0.06 / 0.21) * 0.5 + 0.3},
        {"person counts nine times smaller",
         {QRectF(0.1, 0.05, 0.6, 0.9)},
         1.0 / 9.0,
         0.9,
         std::sqrt((std::sqrt(0.54) / 9 - 0.04) / 0.21) * 0.6 + 0.3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(generation::tunedStrength(c.boxes, c.factor, c.strength, 0.3), c.expected, 1e-9);
    }
    // The same 0.1 face as a plain number, as a check on the formula written in the cases.
    EXPECT_NEAR(generation::tunedStrength({QRectF(0, 0, 0.1, 0.1)}, 1.0, 0.8, 0.3), 0.567, 1e-3);
}
