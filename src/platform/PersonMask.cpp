/*
 * Runs the person segmentation network on one picture. It takes a pooled interpreter whose input
 * is 1×256×256×3 and output 1×256×256×1, then stretches the picture to that square. The pixels are
 * fed as floats in 0…1, and the float output becomes an 8-bit grey square. The interpreter returns
 * to the pool after its output is fetched; after a failed copy or invoke it is dropped instead.
 */
#include "platform/PersonMask.h"

#include "platform/ModelPool.h"
#include "platform/resources/Resources.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform::segmentation {

QString bundledModel() {
    // A non-empty environment value wins over the bundled resource.
    const QString fromEnv = qEnvironmentVariable("VELUMO_PERSON_MODEL");
    return fromEnv.isEmpty()
               ? Resources::shared().pathForResource(QStringLiteral("selfie_segmentation.tflite"))
               : fromEnv;
}

std::optional<QImage> personMask(const QImage& picture, const QString& model) {
    // Pictures under 2 pixels on either side are refused.
    if (picture.isNull() || picture.width() < 2 || picture.height() < 2) {
        return std::nullopt;
    }
    std::unique_ptr<Interpreter> network =
        modelPool().take(model, {1, kMaskSide, kMaskSide, 3}, {{1, kMaskSide, kMaskSide, 1}});
    if (!network) {
        return std::nullopt;
    }
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    // The Mat wraps rgb's pixels with its row stride, without copying, so rgb must stay alive
    // while it is used.
    const cv::Mat source(rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar*>(rgb.constBits()),
                         static_cast<size_t>(rgb.bytesPerLine()));
    cv::Mat square;
    // INTER_AREA when shrinking: a 1024×768 picture has a side above 256, while a 200×100 one is
    // enlarged with INTER_LINEAR.
    cv::resize(source, square, cv::Size(kMaskSide, kMaskSide), 0, 0,
               std::max(rgb.width(), rgb.height()) > kMaskSide ? cv::INTER_AREA : cv::INTER_LINEAR);
    QByteArray input(kMaskSide * kMaskSide * 3 * static_cast<qsizetype>(sizeof(float)), Qt::Uninitialized);
    auto* f = reinterpret_cast<float*>(input.data());
    for (int y = 0; y < kMaskSide; ++y) {
        const uchar* row = square.ptr<uchar>(y);
        // Each row holds 256 × 3 bytes in R, G, B order, each divided by 255, so 255 becomes 1.0
        // and 0 stays 0.
        for (int i = 0; i < kMaskSide * 3; ++i) {
            *f++ = row[i] / 255.0f;
        }
    }
    if (!network->copyToInputTensor(input) || !network->invoke()) {
        return std::nullopt;
    }
    const auto output = network->outputTensor(0);
    // The output is fetched before the interpreter goes back to the pool, where another caller may
    // take it.
    modelPool().give(model, std::move(network));
    if (!output) {
        return std::nullopt;
    }
    const auto* p = reinterpret_cast<const float*>(output->data.constData());
    QImage mask(kMaskSide, kMaskSide, QImage::Format_Grayscale8);
    for (int y = 0; y < kMaskSide; ++y) {
        uchar* row = mask.scanLine(y);
        for (int x = 0; x < kMaskSide; ++x) {
            // Values are clamped to 0…1 and scaled: 0.5 gives lround(127.5) = 128, and 1.3 gives
            // 255.
            row[x] = static_cast<uchar>(std::lround(std::clamp(p[y * kMaskSide + x], 0.0f, 1.0f) * 255.0f));
        }
    }
    return mask;
}

} // namespace platform::segmentation
