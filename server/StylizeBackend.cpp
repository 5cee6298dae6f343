/*
 * Serves the service's "stylize" backend: each request's picture is resized to the asked width and
 * height when they differ, drawn by stylize::stylize with parameters from the prompt, strength and
 * seed, and returned as JPEG bytes. A failure of the renderer or of the encoder answers status 500
 * with a reason; success answers 200.
 */
#include "server/Backend.h"
#include "server/Stylize.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace service {

namespace {

class StylizeBackend final : public Backend {
public:
    const char* name() const override { return "stylize"; }

    BackendAnswer generate(const GenerationRequest& request) override {
        BackendAnswer answer;
        // The renderer works at the size the client asked for; the picture normally has that size already.
        cv::Mat working = request.picture;
        const cv::Size asked(request.width, request.height);
        // A width of zero or less keeps the picture's own size; shrinking averages areas,
        // enlarging interpolates cubically.
        if (asked.width > 0 && asked != working.size()) {
            cv::resize(request.picture, working, asked, 0, 0,
                       asked.area() < working.size().area() ? cv::INTER_AREA : cv::INTER_CUBIC);
        }
        stylize::StyleParams params = stylize::paramsForPrompt(request.prompt, request.strength,
                                                               static_cast<std::uint64_t>(request.seed));
        // Without an asked width the result keeps the working picture's size.
        params.outputSize = request.width > 0 ? request.outputSize() : working.size();
        const cv::Mat art = stylize::stylize(working, params);
        if (art.empty()) {
            answer.status = 500;
            answer.reason = "the renderer could not draw this picture";
            return answer;
        }
        answer.jpeg = encodeJpeg(art);
        answer.status = answer.jpeg.empty() ? 500 : 200;
        if (answer.jpeg.empty()) {
            answer.reason = "the picture could not be encoded";
        }
        return answer;
    }
};

} // namespace

std::unique_ptr<Backend> makeStylizeBackend() {
    return std::make_unique<StylizeBackend>();
}

std::string encodeJpeg(const cv::Mat& bgr) {
    std::vector<uchar> bytes;
    // Quality 95; an empty string tells the caller the encoding failed, which generate turns into
    // status 500.
    if (bgr.empty() || !cv::imencode(".jpg", bgr, bytes, {cv::IMWRITE_JPEG_QUALITY, 95})) {
        return {};
    }
    return std::string(bytes.begin(), bytes.end());
}

} // namespace service
