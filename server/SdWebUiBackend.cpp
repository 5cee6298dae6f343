/*
 * Forwards a generation to a diffusion server's img2img HTTP API and turns its answer back into a
 * JPEG of the requested output size. generate() encodes the request's picture as Base64 JPEG
 * inside a JSON body and posts it with a fresh httplib client bounded by the configured timeout.
 * It then takes the first returned image, decodes it and resizes it to outputSize(). Every
 * failure, from an unusable address to an undecodable picture, becomes a BackendAnswer with status
 * 502 (500 only when re-encoding fails) instead of an exception. The class is file-local, so
 * makeSdWebUiBackend is the only way to build one.
 */
#include "server/Backend.h"
#include "server/Upstream.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <httplib.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <map>

namespace service {

namespace {

// The client's scheduler names to the diffusion server's sampler names.
std::string samplerName(const std::string& scheduler) {
    // Built once, on the first call. The spellings "dpm++_2m" and "dpmpp_2m" both map to the same
    // sampler.
    static const std::map<std::string, std::string> names = {
        {"euler_a", "Euler a"},   {"euler", "Euler"},         {"lms", "LMS"},
        {"heun", "Heun"},         {"dpm2", "DPM2"},           {"dpm2_a", "DPM2 a"},
        {"ddim", "DDIM"},         {"plms", "PLMS"},           {"dpm++_2m", "DPM++ 2M"},
        {"dpmpp_2m", "DPM++ 2M"}, {"dpm++_sde", "DPM++ SDE"}, {"unipc", "UniPC"},
    };
    // Any scheduler not in the table, an empty one included, falls back to "Euler a".
    const auto it = names.find(scheduler);
    return it == names.end() ? "Euler a" : it->second;
}

class SdWebUiBackend final : public Backend {
public:
    // The upstream URL is split once here into scheme-host-port and base path, and every
    // generate() reuses both.
    explicit SdWebUiBackend(UpstreamOptions options)
        : m_options(std::move(options))
        , m_address(splitUpstreamUrl(m_options.url)) {}

    const char* name() const override { return "sdwebui"; }

    BackendAnswer generate(const GenerationRequest& r) override {
        BackendAnswer answer;
        const std::string input = encodeJpeg(r.picture);
        // A width or height of 0 or less means none was asked for, so the picture's own is sent;
        // e.g. 0 with a 640-pixel-wide picture sends 640.
        const int width = r.width > 0 ? r.width : r.picture.cols;
        const int height = r.height > 0 ? r.height : r.picture.rows;

        QJsonObject body;
        body.insert(QStringLiteral("init_images"),
                    QJsonArray{QString::fromLatin1(QByteArray::fromStdString(input).toBase64())});
        body.insert(QStringLiteral("prompt"), QString::fromStdString(r.prompt));
        body.insert(QStringLiteral("negative_prompt"), QString::fromStdString(r.negativePrompt));
        body.insert(QStringLiteral("cfg_scale"), r.scale);
        body.insert(QStringLiteral("steps"), r.steps);
        body.insert(QStringLiteral("denoising_strength"), r.strength);
        // QJsonObject holds numbers as double, hence the explicit cast of the seed.
        body.insert(QStringLiteral("seed"), static_cast<double>(r.seed));
        body.insert(QStringLiteral("sampler_name"), QString::fromStdString(samplerName(r.scheduler)));
        body.insert(QStringLiteral("width"), upstreamMultipleOf8(width));
        body.insert(QStringLiteral("height"), upstreamMultipleOf8(height));
        body.insert(QStringLiteral("batch_size"), 1);
        body.insert(QStringLiteral("n_iter"), 1);
        // The model override goes into the body only when a model is named; otherwise the body
        // names no model at all.
        if (!r.modelName.empty()) {
            body.insert(
                QStringLiteral("override_settings"),
                QJsonObject{{QStringLiteral("sd_model_checkpoint"), QString::fromStdString(r.modelName)}});
            body.insert(QStringLiteral("override_settings_restore_afterwards"), true);
        }
        const QByteArray json = QJsonDocument(body).toJson(QJsonDocument::Compact);

        // A new client is built on each call, so no client object is shared between generations.
        httplib::Client client(m_address.schemeHostPort);
        if (!client.is_valid()) {
            answer.status = 502;
            answer.reason = "the upstream address is not usable";
            return answer;
        }
        client.set_connection_timeout(m_options.timeoutSeconds, 0);
        client.set_read_timeout(m_options.timeoutSeconds, 0);
        client.set_write_timeout(m_options.timeoutSeconds, 0);
        // Only the post itself is timed, and the result goes to upstreamFailure together with the
        // timeout when no HTTP answer came back.
        const auto started = std::chrono::steady_clock::now();
        const httplib::Result result = client.Post(m_address.basePath + "/sdapi/v1/img2img", json.constData(),
                                                   static_cast<size_t>(json.size()), "application/json");
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (!result) {
            return upstreamFailure(result.error(), elapsed, m_options.timeoutSeconds);
        }
        // Any status other than 200, even another 2xx, counts as a failure.
        if (result->status != 200) {
            answer.status = 502;
            answer.reason = "the upstream server answered " + std::to_string(result->status);
            return answer;
        }
        QJsonParseError parseError{};
        const QJsonDocument doc =
            QJsonDocument::fromJson(QByteArray::fromStdString(result->body), &parseError);
        const QJsonArray images = doc.object().value(QStringLiteral("images")).toArray();
        // A body that is not a JSON object, has no "images" array, or whose first entry is not a
        // string is answered 502. Only the first image is ever used.
        if (!doc.isObject() || images.isEmpty() || !images.first().isString()) {
            answer.status = 502;
            answer.reason = "the upstream answer holds no picture";
            return answer;
        }
        QString first = images.first().toString();
        // Some servers answer a data URL rather than bare Base64.
        if (const qsizetype comma = first.indexOf(QLatin1Char(','));
            first.startsWith(QLatin1String("data:")) && comma > 0) {
            // For example, "data:image/png;base64,AAAA" keeps only the text after the first comma.
            first = first.mid(comma + 1);
        }
        const auto decoded =
            QByteArray::fromBase64Encoding(first.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        cv::Mat picture;
        if (decoded) {
            const std::vector<uchar> bytes(decoded.decoded.begin(), decoded.decoded.end());
            try {
                // IMREAD_COLOR gives three-channel BGR whatever format the server sent. An OpenCV
                // exception is folded into the same empty-picture path.
                picture = cv::imdecode(bytes, cv::IMREAD_COLOR);
            } catch (const cv::Exception&) {
                picture.release();
            }
        }
        if (picture.empty()) {
            answer.status = 502;
            answer.reason = "the upstream picture cannot be decoded";
            return answer;
        }
        // outputSize() is computed on a copy that carries the effective width and height, so a
        // request that named no size is measured by the size sent upstream.
        GenerationRequest sized = r;
        sized.width = width;
        sized.height = height;
        const cv::Size out = sized.outputSize();
        if (picture.size() != out) {
            // Lanczos is used when enlarging and area averaging when shrinking; e.g. a 512x512
            // answer for a 1024x1024 output is enlarged with Lanczos.
            cv::resize(picture, picture, out, 0, 0,
                       out.area() > picture.size().area() ? cv::INTER_LANCZOS4 : cv::INTER_AREA);
        }
        answer.jpeg = encodeJpeg(picture);
        answer.status = answer.jpeg.empty() ? 500 : 200;
        if (answer.jpeg.empty()) {
            answer.reason = "the picture could not be encoded";
        }
        return answer;
    }

private:
    UpstreamOptions m_options;
    UpstreamAddress m_address;
};

} // namespace

// The backend keeps its own copy of the options for its whole lifetime.
std::unique_ptr<Backend> makeSdWebUiBackend(const UpstreamOptions& options) {
    return std::make_unique<SdWebUiBackend>(options);
}

} // namespace service
