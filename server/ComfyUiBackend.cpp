/*
 * Turns a generation request into a picture through four HTTP exchanges on one client made for
 * each call. The request's picture is JPEG-encoded and uploaded, an img2img graph built from the
 * request is queued, and the history entry for the queued id is polled with a growing pause until
 * it completes, fails or the deadline passes. The first output picture is then fetched, decoded,
 * resized to the request's output size and re-encoded. Every exchange goes through failed(), which
 * turns a transport error or a non-200 answer into the BackendAnswer that generate returns at
 * once. Between calls the backend keeps only the options and address set at construction, and
 * generate only reads them.
 */
#include "server/Backend.h"
#include "server/Upstream.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <httplib.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <map>
#include <random>
#include <thread>

namespace service {

namespace {

using Clock = std::chrono::steady_clock;

// The client's scheduler names to the node-graph server's sampler names.
std::string comfySampler(const std::string& scheduler) {
    static const std::map<std::string, std::string> names = {
        {"euler_a", "euler_ancestral"},
        {"euler", "euler"},
        {"lms", "lms"},
        {"heun", "heun"},
        {"dpm2", "dpm_2"},
        {"dpm2_a", "dpm_2_ancestral"},
        {"ddim", "ddim"},
        {"dpm++_2m", "dpmpp_2m"},
        {"dpmpp_2m", "dpmpp_2m"},
        {"dpm++_sde", "dpmpp_sde"},
        {"dpmpp_sde", "dpmpp_sde"},
        {"unipc", "uni_pc"},
    };
    const auto it = names.find(scheduler);
    // A scheduler missing from the table, an empty one included, falls back to euler_ancestral
    // instead of failing the request; "dpm++_2m" and "dpmpp_2m" both give "dpmpp_2m".
    return it == names.end() ? "euler_ancestral" : it->second;
}

// The server names checkpoints by file; the clients send the model's bare name.
std::string checkpointFile(const std::string& model) {
    // Any dot counts as an extension, so "model.v2" is sent unchanged, while "sd15" becomes
    // "sd15.safetensors".
    if (model.find('.') != std::string::npos) {
        return model;
    }
    return model + ".safetensors";
}

// An input wired to another node's output as [node id, output index]; in this graph the checkpoint
// node "1" feeds the model from output 0, clip from output 1 and vae from output 2.
QJsonArray link(const char* node, int output) {
    return QJsonArray{QString::fromLatin1(node), output};
}

QJsonObject node(const char* type, QJsonObject inputs) {
    return QJsonObject{{"class_type", QString::fromLatin1(type)}, {"inputs", inputs}};
}

// The img2img graph: checkpoint, the uploaded picture scaled to the working size, encoded to latents,
// sampled with the prompts at the strength as denoise, decoded and saved.
QJsonObject comfyUiWorkflow(const GenerationRequest& r, const std::string& uploadedName, int width,
                            int height, std::uint64_t seed) {
    // The keys "1" to "9" are the ids that link() refers to, so renumbering a node means changing
    // every link that points at it.
    QJsonObject graph;
    graph.insert("1", node("CheckpointLoaderSimple",
                           {{"ckpt_name", QString::fromStdString(checkpointFile(r.modelName))}}));
    graph.insert("2", node("LoadImage", {{"image", QString::fromStdString(uploadedName)}}));
    graph.insert("3", node("ImageScale", {{"image", link("2", 0)},
                                          {"upscale_method", "lanczos"},
                                          {"width", width},
                                          {"height", height},
                                          {"crop", "disabled"}}));
    graph.insert("4", node("VAEEncode", {{"pixels", link("3", 0)}, {"vae", link("1", 2)}}));
    graph.insert(
        "5", node("CLIPTextEncode", {{"text", QString::fromStdString(r.prompt)}, {"clip", link("1", 1)}}));
    graph.insert("6", node("CLIPTextEncode",
                           {{"text", QString::fromStdString(r.negativePrompt)}, {"clip", link("1", 1)}}));
    graph.insert("7", node("KSampler", {{"model", link("1", 0)},
                                        {"positive", link("5", 0)},
                                        {"negative", link("6", 0)},
                                        {"latent_image", link("4", 0)},
                                        {"seed", static_cast<double>(seed)},
                                        {"steps", r.steps},
                                        {"cfg", r.scale},
                                        {"sampler_name", QString::fromStdString(comfySampler(r.scheduler))},
                                        {"scheduler", "normal"},
                                        {"denoise", r.strength}}));
    graph.insert("8", node("VAEDecode", {{"samples", link("7", 0)}, {"vae", link("1", 2)}}));
    graph.insert("9", node("SaveImage", {{"images", link("8", 0)}, {"filename_prefix", "velumo"}}));
    return graph;
}

class ComfyUiBackend final : public Backend {
public:
    explicit ComfyUiBackend(UpstreamOptions options)
        : m_options(std::move(options))
        , m_address(splitUpstreamUrl(m_options.url)) {}

    const char* name() const override { return "comfyui"; }

    BackendAnswer generate(const GenerationRequest& r) override {
        // The deadline counts from the start of the call, so time spent uploading and queueing
        // shortens the polling allowed in step 3; each single exchange is bounded separately by
        // the client time-outs set below.
        const auto deadline = Clock::now() + std::chrono::seconds(m_options.timeoutSeconds);
        httplib::Client client(m_address.schemeHostPort);
        // An address the client cannot use ends the call with 502 before anything is sent.
        if (!client.is_valid()) {
            return failure(502, "the upstream address is not usable");
        }
        client.set_connection_timeout(m_options.timeoutSeconds, 0);
        client.set_read_timeout(m_options.timeoutSeconds, 0);
        client.set_write_timeout(m_options.timeoutSeconds, 0);
        const std::string base = m_address.basePath;

        // 1. The picture, under a name of its own so that concurrent generations never share a file.
        const std::string input = encodeJpeg(r.picture);
        const std::string fileName =
            "velumo-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString() + ".jpg";
        const httplib::MultipartFormDataItems form = {
            {"image", input, fileName, "image/jpeg"},
            {"type", "input", "", ""},
            {"overwrite", "true", "", ""},
        };
        // Each exchange records its own start, so failed() reports how long that exchange ran, not
        // the whole call.
        const auto started = Clock::now();
        httplib::Result uploaded = client.Post(base + "/upload/image", form);
        if (BackendAnswer a; failed(uploaded, started, "upload", a)) {
            return a;
        }
        const QJsonObject uploadAnswer = jsonObject(uploaded->body);
        // The graph refers to the name and subfolder the server answers with, not the name sent; a
        // body that is not a JSON object, or a missing "name", reads as empty and ends the call
        // with 502.
        const std::string storedName = uploadAnswer.value("name").toString().toStdString();
        if (storedName.empty()) {
            return failure(502, "the upstream server did not name the uploaded picture");
        }
        const std::string subfolder = uploadAnswer.value("subfolder").toString().toStdString();
        const std::string imageRef = subfolder.empty() ? storedName : subfolder + "/" + storedName;

        // 2. The workflow.
        const int width = upstreamMultipleOf8(r.width > 0 ? r.width : r.picture.cols);
        const int height = upstreamMultipleOf8(r.height > 0 ? r.height : r.picture.rows);
        std::uint64_t seed = static_cast<std::uint64_t>(r.seed);
        // Any negative seed, not only -1, draws a fresh one from std::random_device, so such
        // requests do not repeat.
        if (r.seed < 0) {
            seed = std::random_device{}(); // -1 asks for any seed; the server wants a concrete one
        }
        const QJsonObject body{
            {"prompt", comfyUiWorkflow(r, imageRef, width, height, seed)},
            {"client_id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
        };
        const QByteArray json = QJsonDocument(body).toJson(QJsonDocument::Compact);
        const auto queuedAt = Clock::now();
        httplib::Result queued = client.Post(base + "/prompt", json.constData(),
                                             static_cast<size_t>(json.size()), "application/json");
        if (BackendAnswer a; failed(queued, queuedAt, "workflow", a)) {
            return a;
        }
        // A missing "prompt_id" reads as empty and gives 502, so the history is never asked for
        // with an empty id.
        const std::string promptId = jsonObject(queued->body).value("prompt_id").toString().toStdString();
        if (promptId.empty()) {
            return failure(502, "the upstream server did not queue the workflow");
        }

        // 3. The history, until the workflow is done, failed, or the time-out passes.
        auto pause = std::chrono::milliseconds(50);
        QJsonObject entry;
        for (;;) {
            const auto askedAt = Clock::now();
            httplib::Result history = client.Get(base + "/history/" + promptId);
            if (BackendAnswer a; failed(history, askedAt, "history", a)) {
                return a;
            }
            // The entry stays empty while the id is not yet in the history, and the loop keeps
            // polling.
            entry = jsonObject(history->body).value(QString::fromStdString(promptId)).toObject();
            if (!entry.isEmpty()) {
                const QJsonObject status = entry.value("status").toObject();
                if (status.value("status_str").toString() == QLatin1String("error")) {
                    return failure(502, "the upstream workflow failed");
                }
                // An entry without a status object counts as finished, as does one marked
                // completed. A status that is neither "error" nor completed keeps the loop going.
                if (status.isEmpty() || status.value("completed").toBool()) {
                    break;
                }
            }
            // Gives up before sleeping when the next pause would reach the deadline, so the call
            // never sleeps past it; a single poll can still take up to the read time-out.
            if (Clock::now() + pause >= deadline) {
                return failure(504, "the upstream server did not finish in time");
            }
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::milliseconds(500));
        }

        // 4. The first picture of the outputs.
        QJsonObject picture;
        const QJsonObject outputs = entry.value("outputs").toObject();
        // Output nodes are visited in QJsonObject key order, which is sorted, and the search stops
        // at the first node with a non-empty "images" array.
        for (auto it = outputs.begin(); it != outputs.end() && picture.isEmpty(); ++it) {
            const QJsonArray images = it.value().toObject().value("images").toArray();
            if (!images.isEmpty()) {
                picture = images.first().toObject();
            }
        }
        // Also reached when the entry has no outputs at all, since the picture object then stays
        // empty.
        if (picture.value("filename").toString().isEmpty()) {
            return failure(502, "the upstream answer holds no picture");
        }
        // The "type" falls back to "output" when the answer leaves it out.
        httplib::Params query{
            {"filename", picture.value("filename").toString().toStdString()},
            {"subfolder", picture.value("subfolder").toString().toStdString()},
            {"type", picture.value("type").toString(QStringLiteral("output")).toStdString()},
        };
        const auto fetchedAt = Clock::now();
        httplib::Result fetched = client.Get(base + "/view", query, httplib::Headers{});
        if (BackendAnswer a; failed(fetched, fetchedAt, "picture", a)) {
            return a;
        }
        cv::Mat art;
        // cv::imdecode reports bytes it cannot decode by an empty Mat or by a cv::Exception; both
        // end as the same 502 below.
        try {
            art = cv::imdecode(std::vector<uchar>(fetched->body.begin(), fetched->body.end()),
                               cv::IMREAD_COLOR);
        } catch (const cv::Exception&) {
            art.release();
        }
        if (art.empty()) {
            return failure(502, "the upstream picture cannot be decoded");
        }
        // A copy with the same size fallback as step 2, so that outputSize(), not the
        // multiple-of-8 working size, decides the answer's dimensions.
        GenerationRequest sized = r;
        sized.width = r.width > 0 ? r.width : r.picture.cols;
        sized.height = r.height > 0 ? r.height : r.picture.rows;
        const cv::Size out = sized.outputSize();
        // Lanczos when enlarging and area averaging when shrinking. A 512×512 result for a 500×500
        // request has 262144 pixels against 250000, so it is shrunk with INTER_AREA.
        if (art.size() != out) {
            cv::resize(art, art, out, 0, 0,
                       out.area() > art.size().area() ? cv::INTER_LANCZOS4 : cv::INTER_AREA);
        }
        BackendAnswer answer;
        answer.jpeg = encodeJpeg(art);
        // 500 rather than 502, because the upstream delivered a picture that decoded and the
        // encoding failed locally.
        answer.status = answer.jpeg.empty() ? 500 : 200;
        if (answer.jpeg.empty()) {
            answer.reason = "the picture could not be encoded";
        }
        return answer;
    }

private:
    static BackendAnswer failure(int status, std::string reason) {
        BackendAnswer a;
        a.status = status;
        a.reason = std::move(reason);
        return a;
    }

    // A body that is not JSON, or JSON that is not an object, yields an empty object, so every
    // later value() reads as missing and the callers' empty checks turn it into 502.
    static QJsonObject jsonObject(const std::string& body) {
        return QJsonDocument::fromJson(QByteArray::fromStdString(body)).object();
    }

    // The same mapping as the sdwebui backend: unreachable or failing 502, silent past the time-out 504.
    bool failed(const httplib::Result& result, Clock::time_point started, const char* what,
                BackendAnswer& a) const {
        if (!result) {
            // The elapsed seconds of this exchange and the configured time-out go to
            // upstreamFailure, which picks the answer for a response that never arrived.
            a = upstreamFailure(result.error(), std::chrono::duration<double>(Clock::now() - started).count(),
                                m_options.timeoutSeconds);
            return true;
        }
        // Any status other than 200, other 2xx codes included, fails and names the step, e.g. "the
        // upstream server answered 500 to the history".
        if (result->status != 200) {
            a = failure(502, std::string("the upstream server answered ") + std::to_string(result->status) +
                                 " to the " + what);
            return true;
        }
        return false;
    }

    // Must stay declared before m_address: members are initialized in declaration order, and
    // m_address's initializer reads m_options.url.
    UpstreamOptions m_options;
    UpstreamAddress m_address;
};

} // namespace

// The options are copied into the backend, so the caller's object need not outlive it.
std::unique_ptr<Backend> makeComfyUiBackend(const UpstreamOptions& options) {
    return std::make_unique<ComfyUiBackend>(options);
}

} // namespace service
