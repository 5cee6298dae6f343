// The comfyui backend against a fake node-graph server on loopback: the workflow it queues, the picture it
// fetches, and the statuses its failures map to (the same as the sdwebui backend's).
#include "FakeComfyUi.h"
#include "ServiceHarness.h"

#include <gtest/gtest.h>

using namespace servertest;

namespace {

service::ServiceConfig comfyConfig(const std::string& url) {
    service::ServiceConfig c = baseConfig();
    c.backend = service::BackendKind::ComfyUi;
    c.upstream.url = url;
    return c;
}

// The node a link input of `node` points to.
QJsonObject linked(const QJsonObject& graph, const QJsonObject& node, const char* input) {
    return graph.value(node.value("inputs").toObject().value(input).toArray().at(0).toString()).toObject();
}

QJsonObject onlyNode(const QJsonObject& graph, const char* type) {
    QJsonObject found;
    int count = 0;
    for (auto it = graph.begin(); it != graph.end(); ++it) {
        if (it.value().toObject().value("class_type").toString() == QLatin1String(type)) {
            found = it.value().toObject();
            ++count;
        }
    }
    EXPECT_EQ(count, 1) << type;
    return found;
}

} // namespace

TEST(ComfyUiBackend, QueuesAnImg2ImgWorkflowAndAnswersItsPicture) {
    FakeComfyUi upstream;
    upstream.setPendingPolls(3); // the backend must wait through "not yet" answers
    upstream.setAnswerSize(cv::Size(1024, 680));
    ServiceHarness h(comfyConfig(upstream.url() + "/"));

    QJsonObject cl = claims();
    cl["height"] = 682; // not a multiple of 8
    cl["scheduler"] = "dpm++_2m";
    const httplib::Result r = post(h.url(), upload(cl, photo(1024, 682)));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    EXPECT_EQ(decoded(r->body).size(), cv::Size(2048, 1364));
    EXPECT_GE(upstream.polls(), 4);

    const QJsonObject graph = upstream.workflow();
    ASSERT_EQ(upstream.problem(), "");
    const QJsonObject sampler = onlyNode(graph, "KSampler");
    const QJsonObject in = sampler.value("inputs").toObject();
    EXPECT_EQ(in.value("seed").toInteger(), 1234);
    EXPECT_EQ(in.value("steps").toInt(), 20);
    EXPECT_DOUBLE_EQ(in.value("cfg").toDouble(), 7.0);
    EXPECT_DOUBLE_EQ(in.value("denoise").toDouble(), 0.8);
    EXPECT_EQ(in.value("sampler_name").toString(), "dpmpp_2m");
    // The prompts reach the sampler through their text encoders, each on its own side.
    EXPECT_EQ(linked(graph, sampler, "positive").value("inputs").toObject().value("text").toString(),
              "anime portrait");
    EXPECT_EQ(linked(graph, sampler, "negative").value("inputs").toObject().value("text").toString(),
              "blurry");
    EXPECT_EQ(linked(graph, sampler, "model").value("inputs").toObject().value("ckpt_name").toString(),
              "anythingv3.safetensors");
    // The latent comes from the uploaded picture scaled to the working size in blocks of 8.
    const QJsonObject encode = linked(graph, sampler, "latent_image");
    ASSERT_EQ(encode.value("class_type").toString(), "VAEEncode");
    const QJsonObject scale = linked(graph, encode, "pixels");
    EXPECT_EQ(scale.value("inputs").toObject().value("width").toInt(), 1024);
    EXPECT_EQ(scale.value("inputs").toObject().value("height").toInt(), 680);
    const QJsonObject load = linked(graph, scale, "image");
    ASSERT_EQ(load.value("class_type").toString(), "LoadImage");
    const std::string uploaded =
        upstream.upload(load.value("inputs").toObject().value("image").toString().toStdString());
    EXPECT_EQ(decoded(uploaded).size(), cv::Size(1024, 682));
    // What is saved is the sampler's result, decoded.
    const QJsonObject decode = linked(graph, onlyNode(graph, "SaveImage"), "images");
    ASSERT_EQ(decode.value("class_type").toString(), "VAEDecode");
    EXPECT_EQ(linked(graph, decode, "samples"), sampler);
}

TEST(ComfyUiBackend, FailuresMapTo502And504LikeTheOtherForwarder) {
    FakeComfyUi upstream;
    upstream.setPendingPolls(0);
    service::ServiceConfig c = comfyConfig(upstream.url());
    c.upstream.timeoutSeconds = 1;
    ServiceHarness h(c);
    const struct {
        FakeComfyUi::Mode mode;
        int status;
    } cases[] = {
        {FakeComfyUi::Mode::UploadFails, 502},    {FakeComfyUi::Mode::RejectsWorkflow, 502},
        {FakeComfyUi::Mode::ExecutionError, 502}, {FakeComfyUi::Mode::NoImages, 502},
        {FakeComfyUi::Mode::GarbagePicture, 502}, {FakeComfyUi::Mode::Hold, 504},
        {FakeComfyUi::Mode::Picture, 200},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(static_cast<int>(k.mode));
        upstream.setMode(k.mode);
        const httplib::Result r = post(h.url(), upload());
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, k.status) << r->body;
    }

    // Nobody listening there.
    ServiceHarness unreachable(comfyConfig("http://127.0.0.1:1"));
    const httplib::Result r = post(unreachable.url(), upload());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 502);
}
