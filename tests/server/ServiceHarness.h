// A generation service on a loopback port of its own for one test, and helpers that build requests the way
// the app's client does (tokens signed with the app's own HMAC and Base64url helpers, not the service's).
#pragma once

#include "platform/Foundation.h"
#include "platform/Services.h"
#include "server/Service.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <httplib.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <QRandomGenerator>
#include <chrono>
#include <memory>

#include <stdexcept>
#include <thread>

namespace servertest {

// A fresh signing key per test process, so no key ever sits in the repository.
inline const QString kSecret = [] {
    // Same recipe as freshKey. As an inline variable it is built once per process and shared by
    // every translation unit that includes this header.
    QByteArray key(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(key.data()), 8);
    return QString::fromLatin1(key.toHex());
}();
inline const QString kTokenID = QStringLiteral("tok000042");
inline const QString kAttestationKey = QStringLiteral("attest-key-for-tests");

// Seconds since the epoch as a double, the unit used by the iat and exp claims.
inline double now() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Port 0 lets the kernel pick a free port for each harness. Tests that need a fixed port copy this
// config and set port themselves.
inline service::ServiceConfig baseConfig() {
    service::ServiceConfig c;
    c.deployment.animeDirectoryURL = QUrl(QStringLiteral("http://127.0.0.1:1/endpoint/anime/"));
    c.deployment.enhanceDirectoryURL = QUrl(QStringLiteral("http://127.0.0.1:1/endpoint/enhance/"));
    c.deployment.secret = kSecret;
    c.deployment.tokenID = kTokenID;
    c.host = "127.0.0.1";
    c.port = 0;
    return c;
}

// Binds in the constructor before starting the thread. url() is therefore valid as soon as
// construction returns, and a bind failure throws before any thread exists.
class ServiceHarness {
public:
    explicit ServiceHarness(service::ServiceConfig config, service::GenerationService::Clock clock = {}) {
        auto backend = service::makeBackend(config);
        m_service = std::make_unique<service::GenerationService>(std::move(config), std::move(backend),
                                                                 std::move(clock));
        if (m_service->bind() < 0) {
            throw std::runtime_error("cannot bind a loopback port");
        }
        m_thread = std::thread([this] { m_service->run(); });
    }
    ~ServiceHarness() {
        // stop is called before join because run is the thread's only work, and join waits for it
        // to return.
        m_service->stop();
        m_thread.join();
    }
    // portOf reads the port from this address by taking the digits after its last colon.
    std::string url() const { return m_service->ownAddress(); }
    service::GenerationService& service() { return *m_service; }

private:
    std::unique_ptr<service::GenerationService> m_service;
    std::thread m_thread;
};

inline std::string compact(const QJsonObject& o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

inline std::string b64u(const std::string& bytes) {
    return platform::base64Url(QByteArray::fromStdString(bytes)).toStdString();
}

// Signs "header.payload", both compact JSON in Base64url, with HMAC-SHA256 keyed by the UTF-8
// bytes of key. Passing another key gives a token with a different signature.
inline std::string jwt(const QJsonObject& header, const QJsonObject& payload, const QString& key = kSecret) {
    const std::string input = b64u(compact(header)) + "." + b64u(compact(payload));
    const QByteArray sig = platform::hmacSha256(key.toUtf8(), QByteArray::fromStdString(input));
    return input + "." + platform::base64Url(sig).toStdString();
}

inline QJsonObject hs256() {
    return {{"alg", "HS256"}, {"typ", "JWT"}};
}

// The parameters the app sends for a 1024 × 768 working size, with fresh times.
inline QJsonObject claims(double at = now()) {
    return QJsonObject{{"prompt", "anime portrait"},
                       {"negative_prompt", "blurry"},
                       {"scale", 7},
                       {"num_inference_steps", 20},
                       {"strength", 0.8},
                       {"seed", 1234},
                       {"model_name", "anythingv3"},
                       {"scheduler", "euler_a"},
                       {"hide_nsfw", false},
                       {"should_activate_token", true},
                       {"upscale", true},
                       {"upscale_ratio", 2},
                       {"width", 1024},
                       {"height", 768},
                       {"iat", at - 30},
                       {"exp", at + 60},
                       {"jti", kTokenID}};
}

// A photo-like test picture: gradients, a face-coloured ellipse and fixed-seed noise.
inline cv::Mat photo(int w = 1024, int h = 768) {
    // OpenCV stores channels in B, G, R order. The first channel ramps from 60 towards 180 across
    // x and the second from 90 towards 150 down y, using integer division.
    cv::Mat m(h, w, CV_8UC3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            m.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uchar>(60 + 120 * x / w),
                                              static_cast<uchar>(90 + 60 * y / h), static_cast<uchar>(140));
        }
    }
    cv::ellipse(m, cv::Point(w / 2, h / 2), cv::Size(w / 6, h / 4), 0, 0, 360, cv::Scalar(150, 180, 225),
                cv::FILLED);
    // The noise is signed 16-bit so it can darken as well as brighten. The fixed seed 11 makes
    // every call return the same picture, and cv::add saturates the sum into 0..255.
    cv::Mat noise(m.size(), CV_16SC3);
    cv::RNG rng(11);
    rng.fill(noise, cv::RNG::NORMAL, 0, 6);
    cv::Mat out;
    cv::add(m, noise, out, cv::noArray(), CV_8UC3);
    return out;
}

// The result of imencode is not checked; a failed encode gives an empty string.
inline std::string jpeg(const cv::Mat& m, int quality = 92) {
    std::vector<uchar> bytes;
    cv::imencode(".jpg", m, bytes, {cv::IMWRITE_JPEG_QUALITY, quality});
    return std::string(bytes.begin(), bytes.end());
}

inline std::string png(const cv::Mat& m) {
    std::vector<uchar> bytes;
    cv::imencode(".png", m, bytes);
    return std::string(bytes.begin(), bytes.end());
}

// An empty or absent field leaves that part out of the request, so tests can send uploads that
// lack a part.
struct Upload {
    std::string token;                      // empty: no Authorization header
    std::optional<std::string> img;         // the "img" part
    std::optional<std::string> data;        // the "data" part
    std::optional<std::string> attestation; // the attestation header
};

// The data part carries the same claims as the token, but as indented JSON, whereas the token
// payload is compact.
inline Upload upload(const QJsonObject& c = claims(), const cv::Mat& picture = photo()) {
    Upload u;
    u.token = jwt(hs256(), c);
    u.img = jpeg(picture);
    u.data = QJsonDocument(c).toJson(QJsonDocument::Indented).toStdString();
    return u;
}

// The read time-out is 60 s, so a slow generation is not cut off by the client's default.
inline httplib::Result post(const std::string& url, const Upload& u) {
    httplib::Client client(url);
    client.set_read_timeout(60, 0);
    httplib::Headers headers;
    if (!u.token.empty()) {
        headers.emplace("Authorization", "Bearer " + u.token);
    }
    if (u.attestation) {
        headers.emplace(platform::kAttestationHeader, *u.attestation);
    }
    httplib::MultipartFormDataItems items;
    if (u.img) {
        items.push_back({"img", *u.img, "test.jpeg", "image/jpeg"});
    }
    if (u.data) {
        items.push_back({"data", *u.data, "", ""});
    }
    return client.Post("/img2img", headers, items);
}

// The whole HTTP request of an upload as a client writes it on a connection (keep-alive unless `close`).
inline std::string uploadRequest(const Upload& u, bool close = false) {
    const std::string boundary = "----velumo-test-boundary";
    std::string body;
    if (u.img) {
        body += "--" + boundary +
                "\r\nContent-Disposition: form-data; name=\"img\"; filename=\"test.jpeg\"\r\n"
                "Content-Type: image/jpeg\r\n\r\n" +
                *u.img + "\r\n";
    }
    if (u.data) {
        body +=
            "--" + boundary + "\r\nContent-Disposition: form-data; name=\"data\"\r\n\r\n" + *u.data + "\r\n";
    }
    // The closing boundary with its trailing "--" ends the multipart body.
    body += "--" + boundary + "--\r\n";
    std::string head = "POST /img2img HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!u.token.empty()) {
        head += "Authorization: Bearer " + u.token + "\r\n";
    }
    if (u.attestation) {
        head += std::string(platform::kAttestationHeader) + ": " + *u.attestation + "\r\n";
    }
    head += "Content-Type: multipart/form-data; boundary=" + boundary +
            "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
            (close ? "Connection: close\r\n" : "") + "\r\n";
    return head + body;
}

// cv::imdecode returns an empty Mat when the bytes are not a picture it can decode.
inline cv::Mat decoded(const std::string& body) {
    const std::vector<uchar> bytes(body.begin(), body.end());
    return cv::imdecode(bytes, cv::IMREAD_COLOR);
}

} // namespace servertest
