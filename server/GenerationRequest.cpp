/*
 * Turns a generation request's signed claims into a range-checked GenerationRequest, and screens
 * the picture bytes before and after decoding them. parseParameters first requires any "data" part
 * to be a JSON object equal to the claims. It then reads each optional entry through a Reader,
 * which keeps only the first problem, and finally checks that width and height come as a pair and
 * that the upscaled size fits. decodePicture takes the size from a PNG's IHDR or a JPEG's frame
 * header through readPictureHeader, refuses too many pixels before decoding, then decodes with
 * OpenCV and checks the decoded size again. Every failure comes back as a status and a reason.
 */
#include "server/GenerationRequest.h"

#include <QJsonDocument>
#include <QJsonValue>

#include <opencv2/imgcodecs.hpp>

#include <cmath>
#include <vector>

namespace service {

namespace {

// The request stays empty, so a caller tells failure by it or by the status (400 or 413).
ParsedParameters fail(int status, std::string reason) {
    ParsedParameters p;
    p.status = status;
    p.reason = std::move(reason);
    return p;
}

// JSON numbers are all doubles here: 3.0 counts as whole, while 3.5 or an infinity does not.
bool isIntegral(const QJsonValue& v) {
    if (!v.isDouble()) {
        return false;
    }
    const double d = v.toDouble();
    return std::isfinite(d) && std::floor(d) == d;
}

// Reads one optional entry; answers a reason when present with the wrong type or out of range.
struct Reader {
    const QJsonObject& o;
    // The first failure only: once set, every later call returns at once, so a request with
    // several bad entries reports just the first in reading order.
    std::string problem;

    bool has(const char* key) const { return o.contains(QLatin1String(key)); }

    void text(const char* key, std::string& out, int maxLength) {
        if (!problem.empty() || !has(key)) {
            return;
        }
        const QJsonValue v = o.value(QLatin1String(key));
        // QString size counts UTF-16 code units, so a character outside the basic plane uses two
        // of the limit.
        if (!v.isString() || v.toString().size() > maxLength) {
            problem = "\"" + std::string(key) + "\" must be a text of at most " + std::to_string(maxLength) +
                      " characters";
            return;
        }
        out = v.toString().toStdString();
    }

    void number(const char* key, double& out, double lo, double hi) {
        if (!problem.empty() || !has(key)) {
            return;
        }
        const QJsonValue v = o.value(QLatin1String(key));
        const double d = v.toDouble(std::nan(""));
        // Written as a negated range test so that the NaN default for a non-number also fails.
        if (!v.isDouble() || !(d >= lo && d <= hi)) {
            problem = "\"" + std::string(key) + "\" must be a number from " + trim(lo) + " to " + trim(hi);
            return;
        }
        out = d;
    }

    template <typename Int> void integer(const char* key, Int& out, double lo, double hi) {
        if (!problem.empty() || !has(key)) {
            return;
        }
        const QJsonValue v = o.value(QLatin1String(key));
        if (!isIntegral(v) || v.toDouble() < lo || v.toDouble() > hi) {
            problem =
                "\"" + std::string(key) + "\" must be a whole number from " + trim(lo) + " to " + trim(hi);
            return;
        }
        // The range check above keeps the value within the bounds passed, which all fit the target
        // types used here.
        out = static_cast<Int>(v.toDouble());
    }

    void boolean(const char* key, bool& out) {
        if (!problem.empty() || !has(key)) {
            return;
        }
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isBool()) {
            problem = "\"" + std::string(key) + "\" must be true or false";
            return;
        }
        out = v.toBool();
    }

    // Bounds for messages: std::to_string gives six decimals, so 50 becomes "50.000000", then
    // "50.", then "50"; the dot stops the trimming before the integer digits.
    static std::string trim(double d) {
        std::string s = std::to_string(d);
        s.erase(s.find_last_not_of('0') + 1);
        if (!s.empty() && s.back() == '.') {
            s.pop_back();
        }
        return s;
    }
};

// Big-endian read of four bytes; callers check the length before calling.
std::uint32_t be32(std::string_view b, size_t at) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3]));
}

unsigned be16(std::string_view b, size_t at) {
    return (static_cast<unsigned>(static_cast<unsigned char>(b[at])) << 8) |
           static_cast<unsigned>(static_cast<unsigned char>(b[at + 1]));
}

} // namespace

cv::Size GenerationRequest::outputSize() const {
    if (!upscale) {
        return cv::Size(width, height);
    }
    // For example, 512 × 768 at ratio 1.5 gives 768 × 1152; lround rounds halves away from zero.
    return cv::Size(static_cast<int>(std::lround(width * upscaleRatio)),
                    static_cast<int>(std::lround(height * upscaleRatio)));
}

ParsedParameters parseParameters(const QJsonObject& claims, const std::optional<std::string>& dataPart,
                                 const Limits& limits) {
    if (dataPart) {
        // Size is checked before parsing, so an oversized part is never parsed.
        if (dataPart->size() > limits.maxDataBytes) {
            return fail(413,
                        "the \"data\" part is larger than " + std::to_string(limits.maxDataBytes) + " bytes");
        }
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(*dataPart), &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject()) {
            return fail(400, "the \"data\" part is not a JSON object");
        }
        // Any difference, including an extra or missing key, refuses, so the unsigned part can
        // never change a value.
        if (doc.object() != claims) {
            return fail(400, "the \"data\" part differs from the signed token");
        }
    }

    GenerationRequest r;
    Reader in{claims, {}};
    in.text("prompt", r.prompt, 4000);
    in.text("negative_prompt", r.negativePrompt, 4000);
    in.number("scale", r.scale, 0, 50);
    in.integer("num_inference_steps", r.steps, 1, 150);
    in.number("strength", r.strength, 0, 1);
    in.integer("seed", r.seed, -1, 4294967295.0);
    in.text("model_name", r.modelName, 200);
    in.text("scheduler", r.scheduler, 64);
    in.boolean("hide_nsfw", r.hideNsfw);
    bool activate = false;
    in.boolean("should_activate_token", activate);
    in.boolean("upscale", r.upscale);
    in.number("upscale_ratio", r.upscaleRatio, 1, 4);
    in.integer("width", r.width, 8, limits.maxSide);
    in.integer("height", r.height, 8, limits.maxSide);
    if (!in.problem.empty()) {
        return fail(400, in.problem);
    }
    // Presence, not value, is compared, so a request sending only one of the two is refused.
    if (in.has("width") != in.has("height")) {
        return fail(400, "\"width\" and \"height\" go together");
    }
    // Width is 0 only when it was not sent, since a sent one is at least 8. For example, 2048 at
    // ratio 4 gives 8192, above the default 4096.
    if (r.width > 0) {
        const cv::Size out = r.outputSize();
        if (out.width > limits.maxOutputSide || out.height > limits.maxOutputSide) {
            return fail(400, "the upscaled size is larger than " + std::to_string(limits.maxOutputSide) +
                                 " pixels on a side");
        }
    }
    ParsedParameters ok;
    ok.request = std::move(r);
    ok.status = 200;
    return ok;
}

PictureHeader readPictureHeader(std::string_view b) {
    PictureHeader h;
    // The 8-byte signature comes first, then the first chunk's length and type at 8 and 12, width
    // at 16 and height at 20; 24 bytes cover them all.
    if (b.size() >= 24 && b.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8)) {
        if (b.substr(12, 4) != "IHDR") {
            return h;
        }
        const std::uint32_t w = be32(b, 16), ht = be32(b, 20);
        // Above 0x7FFFFFFF the cast to int would turn negative.
        if (w == 0 || ht == 0 || w > 0x7FFFFFFF || ht > 0x7FFFFFFF) {
            return h;
        }
        h = {PictureFormat::Png, static_cast<int>(w), static_cast<int>(ht)};
        return h;
    }
    if (b.size() < 4 || static_cast<unsigned char>(b[0]) != 0xFF ||
        static_cast<unsigned char>(b[1]) != 0xD8) {
        return h;
    }
    // Walk the marker segments up to the first start-of-frame.
    size_t at = 2;
    // Each step needs the marker and its two-byte length within the bytes.
    while (at + 4 <= b.size()) {
        if (static_cast<unsigned char>(b[at]) != 0xFF) {
            return h;
        }
        const unsigned marker = static_cast<unsigned char>(b[at + 1]);
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        // Start of image, restart markers and TEM carry no length field, so only the two marker
        // bytes are skipped.
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            at += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) { // end of picture or scan before any frame header
            return h;
        }
        // The length counts its own two bytes but not the marker's, hence the next segment at at +
        // 2 + length.
        const unsigned length = be16(b, at + 2);
        if (length < 2) {
            return h;
        }
        // C4, C8 and CC share the range but are not frame headers.
        const bool startOfFrame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (startOfFrame) {
            // After the length come the precision (1 byte), the height (2) and the width (2),
            // ending at at + 9.
            if (at + 9 > b.size() || length < 7) {
                return h;
            }
            const int height = static_cast<int>(be16(b, at + 5));
            const int width = static_cast<int>(be16(b, at + 7));
            if (width == 0 || height == 0) {
                return h;
            }
            h = {PictureFormat::Jpeg, width, height};
            return h;
        }
        at += 2 + length;
    }
    // The bytes ran out before any frame header, so the format stays Unknown.
    return h;
}

DecodedPicture decodePicture(std::string_view bytes, const Limits& limits) {
    DecodedPicture d;
    if (bytes.empty()) {
        d.reason = "the \"img\" part is empty";
        return d;
    }
    const PictureHeader header = readPictureHeader(bytes);
    if (header.format == PictureFormat::Unknown) {
        d.reason = "the \"img\" part is not a JPEG or PNG picture";
        return d;
    }
    // The product is taken in 64 bits: 65535 × 65535 is about 4.3e9, beyond int.
    if (static_cast<std::int64_t>(header.width) * header.height > limits.maxPicturePixels) {
        d.reason = "the picture has more than " + std::to_string(limits.maxPicturePixels) + " pixels";
        return d;
    }
    const std::vector<uchar> buffer(bytes.begin(), bytes.end());
    cv::Mat decoded;
    try {
        // IMREAD_COLOR yields three-channel 8-bit BGR, whatever the source's depth or channels.
        decoded = cv::imdecode(buffer, cv::IMREAD_COLOR);
    } catch (const cv::Exception&) {
        // An exception from the decoder is handled like an empty result.
        decoded.release();
    }
    if (decoded.empty()) {
        d.reason = "the picture cannot be decoded";
        return d;
    }
    if (decoded.cols < 8 || decoded.rows < 8) {
        d.reason = "the picture is smaller than 8 x 8 pixels";
        return d;
    }
    // The decoder's own size wins over the header's (orientation may swap the sides).
    if (static_cast<std::int64_t>(decoded.cols) * decoded.rows > limits.maxPicturePixels) {
        d.reason = "the picture has more than " + std::to_string(limits.maxPicturePixels) + " pixels";
        return d;
    }
    d.bgr = decoded;
    d.status = 200;
    return d;
}

} // namespace service
