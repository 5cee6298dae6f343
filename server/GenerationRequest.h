// One generation as the backends see it, read and range-checked from the request's signed claims, its
// "data" part and its picture part.
#pragma once

#include <QJsonObject>

#include <opencv2/core.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace service {

struct GenerationRequest {
    cv::Mat picture; // 8-bit BGR, as sent
    std::string prompt;
    std::string negativePrompt;
    double scale = 7;
    int steps = 20;
    double strength = 0.7;
    std::int64_t seed = 0;
    std::string modelName = "anythingv3";
    std::string scheduler = "euler_a";
    bool hideNsfw = false;
    bool upscale = false;
    double upscaleRatio = 2;
    int width = 0; // the working size the client asked for (the picture's size when not sent)
    int height = 0;
    cv::Size outputSize() const; // width × height, times upscaleRatio when upscale
};

struct Limits {
    std::size_t maxDataBytes = 64 * 1024;
    std::int64_t maxPicturePixels = 40'000'000;
    int maxSide = 2048;       // of "width" and "height"
    int maxOutputSide = 4096; // after upscaling
};

struct ParsedParameters {
    std::optional<GenerationRequest> request; // without picture
    int status = 400;
    std::string reason;
};

// The parameters come from the verified token claims, which the client signs; the "data" part, when sent,
// must be a JSON object with the same entries (it is not signed, so it may not change anything).
ParsedParameters parseParameters(const QJsonObject& claims, const std::optional<std::string>& dataPart,
                                 const Limits& limits);

enum class PictureFormat { Unknown, Jpeg, Png };

struct PictureHeader {
    PictureFormat format = PictureFormat::Unknown;
    int width = 0;
    int height = 0;
};

// Reads the format and size from a JPEG's frame header or a PNG's IHDR without decoding the picture, so
// that a picture too large to decode is refused before any memory is spent on it.
PictureHeader readPictureHeader(std::string_view bytes);

struct DecodedPicture {
    cv::Mat bgr;
    int status = 400;
    std::string reason;
};

DecodedPicture decodePicture(std::string_view bytes, const Limits& limits);

} // namespace service
