// The app's own generation client against the service on loopback: the directory look-up, the upload, and
// how every refusal reaches the client's completion.
#include "FakeDiffusion.h"
#include "ServiceHarness.h"

#include "generation/AnimeProcessHandle.h"
#include "platform/Services.h"
#include "support/TestSupport.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using generation::AnimeProcessHandle;
using namespace servertest;

namespace {

// What the client's completion delivered; status stays -1 and calls 0 if the completion never ran,
// and calls lets a test check that it ran exactly once.
struct Outcome {
    int calls = 0;
    QImage picture;
    int status = -1;
};

// A photo with a face-coloured oval and some texture, so the renderer has something to draw.
QImage portraitPhoto(int w, int h) {
    // The oval is centred across and at 40% down, with radii of a sixth of the width and a quarter
    // of the height; for 1500 × 1200 that is centre (750, 480) with radii 250 × 300.
    QImage img = testsupport::gradientPicture(w, h);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(225, 180, 150));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(w / 2.0, h / 2.5), w / 6.0, h / 4.0);
    // Two dark eyes at h / 2.7, each w / 14 off the centre line, with radius w / 60.
    p.setBrush(QColor(40, 30, 30));
    p.drawEllipse(QPointF(w / 2.0 - w / 14.0, h / 2.7), w / 60.0, w / 60.0);
    p.drawEllipse(QPointF(w / 2.0 + w / 14.0, h / 2.7), w / 60.0, w / 60.0);
    return img;
}

// The request parameters as an art record builds them.
const QVariantMap kParameters{{"prompt", "anime portrait, soft light"},
                              {"negative_prompt", "blurry"},
                              {"scale", 7},
                              {"num_inference_steps", 20},
                              {"strength", 0.8},
                              {"seed", 4242},
                              {"model_name", "anythingv3"},
                              {"scheduler", "euler_a"},
                              {"hide_nsfw", false},
                              {"should_activate_token", true},
                              {"upscale", true},
                              {"upscale_ratio", 2},
                              {"lowStr", 0.4}};

// Both directory URLs sit under the same service, so the service itself answers the look-up. A
// secret other than kSecret makes every request fail authentication.
platform::DeploymentConfig appConfig(const std::string& serviceUrl, const QString& secret = kSecret) {
    platform::DeploymentConfig c;
    c.animeDirectoryURL = QUrl(QString::fromStdString(serviceUrl) + QStringLiteral("/endpoint/anime/"));
    c.enhanceDirectoryURL = QUrl(QString::fromStdString(serviceUrl) + QStringLiteral("/endpoint/enhance/"));
    c.secret = secret;
    c.tokenID = kTokenID;
    return c;
}

// A client that found its host through the service's directory, as at start-up.
std::unique_ptr<AnimeProcessHandle> connectedClient(const std::string& serviceUrl,
                                                    const QString& secret = kSecret) {
    auto handle = std::make_unique<AnimeProcessHandle>(appConfig(serviceUrl, secret));
    // The look-up is asynchronous, so wait until a host URL is set; the directory is expected to
    // name the service's own URL.
    handle->loadHostURL();
    EXPECT_TRUE(testsupport::waitUntil([&] { return !handle->hostURL().isEmpty(); }));
    EXPECT_EQ(handle->hostURL().toStdString(), serviceUrl);
    return handle;
}

Outcome generate(AnimeProcessHandle& handle, const QImage& photo,
                 const QVariantMap& parameters = kParameters) {
    // The completion captures o by reference and writes calls last of nothing in particular, so
    // the wait below polls calls; up to 60 s allows for a slow renderer.
    Outcome o;
    handle.process(photo, parameters, [&o](const QImage& picture, int status) {
        ++o.calls;
        o.picture = picture;
        o.status = status;
    });
    EXPECT_TRUE(testsupport::waitUntil([&] { return o.calls > 0; }, std::chrono::seconds(60)));
    EXPECT_EQ(o.calls, 1);
    return o;
}

// Keeps the app's attestation provider as a test found it.
struct AttestationKey {
    // Configures the process-wide provider for this scope and resets it to an empty key on
    // destruction, so later tests do not sign requests with it.
    explicit AttestationKey(const QString& key) { platform::AppAttestProvider::shared().configure(key); }
    ~AttestationKey() { platform::AppAttestProvider::shared().configure({}); }
};

} // namespace

// The 1500×1200 photo is scaled so its long side is 1024, giving 1024 × 819 (1200 × 1024 / 1500 =
// 819.2), and the answer is twice that, 2048 × 1638; the tolerance of 2 allows for rounding at
// either scaling.
TEST(EndToEnd, APhotoComesBackStylisedAtTwiceTheWorkingSize) {
    service::ServiceConfig c = baseConfig();
    c.deployment.attestationKey = kAttestationKey;
    c.requireAttestation = true;
    ServiceHarness h(c);
    const AttestationKey attest(kAttestationKey);
    auto client = connectedClient(h.url());

    const QImage photo = portraitPhoto(1500, 1200); // working size 1024 × 819
    const Outcome o = generate(*client, photo);
    ASSERT_EQ(o.status, 200);
    ASSERT_FALSE(o.picture.isNull());
    EXPECT_NEAR(o.picture.width(), 2048, 2);
    EXPECT_NEAR(o.picture.height(), 1638, 2);

    // It is a drawing of the photo, not the photo: compare at the photo's size.
    const QImage back = o.picture.scaled(photo.size()).convertToFormat(QImage::Format_RGB32);
    const QImage orig = photo.convertToFormat(QImage::Format_RGB32);
    // Mean absolute grey difference over every 7th pixel in each direction, divided by the
    // approximate sample count. Above 2 rules out the photo coming back unchanged, and below 60
    // rules out an unrelated picture.
    double diff = 0;
    for (int y = 0; y < orig.height(); y += 7) {
        for (int x = 0; x < orig.width(); x += 7) {
            diff += std::abs(qGray(back.pixel(x, y)) - qGray(orig.pixel(x, y)));
        }
    }
    diff /= (orig.height() / 7.0) * (orig.width() / 7.0);
    EXPECT_GT(diff, 2.0);
    EXPECT_LT(diff, 60.0);
}

// Each case gets a fresh service built from baseConfig plus its own change, so no setting carries
// over from one case to the next.
TEST(EndToEnd, RefusalsReachTheClientAsStatusCodes) {
    struct Case {
        const char* name;
        std::function<void(service::ServiceConfig&)> configure;
        QString clientSecret;
        double clockShift; // seconds the service's clock is ahead
        QVariantMap parameters;
        int status;
    };
    QVariantMap refused = kParameters;
    refused["prompt"] = "anime portrait, gore";
    QVariantMap outOfRange = kParameters;
    outOfRange["upscale_ratio"] = 9;
    // The pixel-limit case fails because 800 × 600 = 480000 is above 100000. The body-limit case
    // fails because the encoded photo exceeds 64 KiB. An upscale_ratio of 9 is outside the
    // accepted range.
    const Case cases[] = {
        {"wrong key", [](service::ServiceConfig&) {}, QString(64, QLatin1Char('b')), 0, kParameters, 401},
        {"expired token", [](service::ServiceConfig&) {}, kSecret, 3600, kParameters, 401},
        {"missing attestation",
         [](service::ServiceConfig& c) {
             c.deployment.attestationKey = kAttestationKey;
             c.requireAttestation = true;
         },
         kSecret, 0, kParameters, 401},
        {"body over the limit", [](service::ServiceConfig& c) { c.maxBodyBytes = 64 * 1024; }, kSecret, 0,
         kParameters, 413},
        {"picture over the pixel limit",
         [](service::ServiceConfig& c) { c.limits.maxPicturePixels = 100000; }, kSecret, 0, kParameters, 400},
        {"value out of range", [](service::ServiceConfig&) {}, kSecret, 0, outOfRange, 400},
        {"refused content", [](service::ServiceConfig& c) { c.refusedWords = {"gore"}; }, kSecret, 0, refused,
         403},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        service::ServiceConfig c = baseConfig();
        k.configure(c);
        const double shift = k.clockShift;
        // The clock lambda copies shift by value. A shift of 3600 puts the service an hour ahead,
        // so the client's fresh token looks expired.
        ServiceHarness h(c, [shift] { return now() + shift; });
        auto client = connectedClient(h.url(), k.clientSecret);
        const Outcome o = generate(*client, portraitPhoto(800, 600), k.parameters);
        EXPECT_EQ(o.status, k.status);
        EXPECT_TRUE(o.picture.isNull());
        // The service keeps serving good requests.
        if (k.status != 401 && k.status != 403) {
            const httplib::Result r = post(h.url(), upload(claims(), photo(320, 240)));
            ASSERT_TRUE(r);
            EXPECT_EQ(r->status, 200);
        }
    }
}

TEST(EndToEnd, OverloadGives503ToTheSecondClient) {
    FakeDiffusion upstream;
    upstream.setMode(FakeDiffusion::Mode::Hold);
    upstream.setAnswerSize(cv::Size(1024, 768));
    service::ServiceConfig c = baseConfig();
    c.backend = service::BackendKind::SdWebUi;
    c.upstream.url = upstream.url();
    // With a single slot, the held first request keeps the service full for as long as upstream
    // holds.
    c.maxRequestsInFlight = 1;
    ServiceHarness h(c);

    auto first = connectedClient(h.url());
    auto second = connectedClient(h.url());
    Outcome a;
    // The completion is registered directly, not through generate, because generate would block
    // until the first request finished, and it cannot finish while upstream holds.
    first->process(portraitPhoto(1024, 768), kParameters, [&a](const QImage& picture, int status) {
        ++a.calls;
        a.picture = picture;
        a.status = status;
    });
    // Sending the second request only once the first is counted in flight keeps the 503 from
    // depending on timing.
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return h.service().inFlight() == 1; }, std::chrono::seconds(20)));
    const Outcome b = generate(*second, portraitPhoto(1024, 768));
    EXPECT_EQ(b.status, 503);
    EXPECT_TRUE(b.picture.isNull());

    // Release lets the held upstream handler answer a 1024 × 768 picture, which comes back doubled
    // to 2048 × 1536.
    upstream.release();
    ASSERT_TRUE(testsupport::waitUntil([&] { return a.calls > 0; }, std::chrono::seconds(30)));
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.picture.size(), QSize(2048, 1536));
}
