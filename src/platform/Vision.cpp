/*
 * Finds faces and people in a QImage and answers boxes as 0…1 fractions with a bottom-left origin.
 * Each detector works on a grey copy reduced by reducedGrey, and its pixel boxes go through
 * normalised, which clips them to that copy and flips y. detectFaceRectangles tries faces::detect
 * with a model file and turns to the cascade when the file is absent or detect answers nothing.
 * The cascade and the HOG detector are held per thread, so each thread loads its own on first use.
 */
#include "platform/Vision.h"

#include "platform/FaceDetector.h"
#include "platform/resources/Resources.h"

#include <QFile>
#include <QFileInfo>
#include <QtDebug>

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <memory>

namespace platform {

namespace {

constexpr int kFaceWorkingSide = 1024;
constexpr const char* kFaceModel = "face_detector_ssd.tflite";

QString faceModelPath() {
    const QString fromEnv = qEnvironmentVariable("VELUMO_FACE_MODEL");
    if (!fromEnv.isEmpty()) {
        return fromEnv;
    }
    return Resources::shared().pathForResource(QLatin1String(kFaceModel));
}
constexpr int kHumanWorkingSide = 640;

QString faceCascadePath() {
    const QString fromEnv = qEnvironmentVariable("VELUMO_FACE_CASCADE");
    if (!fromEnv.isEmpty()) {
        return fromEnv;
    }
    return QStringLiteral("/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml");
}

// Grey copy of the picture whose longer side is at most `side`; area averaging keeps small faces intact.
cv::Mat reducedGrey(const QImage& picture, int side) {
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    // The cv::Mat wraps rgb's pixels without copying, so rgb must outlive it; both are locals of
    // this function.
    const cv::Mat view(rgb.height(), rgb.width(), CV_8UC4, const_cast<uchar*>(rgb.constBits()),
                       static_cast<size_t>(rgb.bytesPerLine()));
    cv::Mat grey;
    const int longer = std::max(rgb.width(), rgb.height());
    if (longer > side) {
        // A 4000×3000 picture with side 1024 gives f = 0.256 and a 1024×768 grey copy; smaller
        // pictures are only turned grey.
        const double f = static_cast<double>(side) / longer;
        cv::Mat small;
        cv::resize(view, small, cv::Size(), f, f, cv::INTER_AREA);
        cv::cvtColor(small, grey, cv::COLOR_BGRA2GRAY);
    } else {
        cv::cvtColor(view, grey, cv::COLOR_BGRA2GRAY);
    }
    return grey;
}

QList<QRectF> normalised(const std::vector<cv::Rect>& boxes, const cv::Size& size) {
    QList<QRectF> out;
    const double w = size.width;
    const double h = size.height;
    for (const cv::Rect& r : boxes) {
        // Clipping to the image drops the outside part of a box; a box wholly outside becomes
        // empty and is skipped.
        const cv::Rect c = r & cv::Rect(0, 0, size.width, size.height);
        if (c.empty()) {
            continue;
        }
        // Flip to a bottom-left origin.
        out.append(QRectF(c.x / w, (h - c.y - c.height) / h, c.width / w, c.height / h));
    }
    return out;
}

} // namespace

std::optional<QList<QRectF>> detectFaceRectanglesWithCascade(const QImage& picture) {
    if (picture.isNull() || picture.width() < 2 || picture.height() < 2) {
        return std::nullopt;
    }
    // When loading fails nothing is stored, so every later call on this thread tries to load again
    // and logs again.
    thread_local std::unique_ptr<cv::CascadeClassifier> cascade;
    if (!cascade) {
        auto loaded = std::make_unique<cv::CascadeClassifier>();
        const QString path = faceCascadePath();
        if (!QFile::exists(path) || !loaded->load(path.toStdString())) {
            qWarning("vision: cannot load the face cascade %s (package opencv-data)", qPrintable(path));
            return std::nullopt;
        }
        cascade = std::move(loaded);
    }
    cv::Mat grey = reducedGrey(picture, kFaceWorkingSide);
    cv::equalizeHist(grey, grey);
    // The smallest face searched is a twentieth of the shorter side and never under 20 pixels: 38
    // pixels on a 1024×768 copy.
    const int minSide = std::max(20, std::min(grey.cols, grey.rows) / 20);
    std::vector<cv::Rect> faces;
    // The OpenCV scale step is 1.1 and the minimum is five neighbouring hits; raising the latter
    // drops weak faces.
    cascade->detectMultiScale(grey, faces, 1.1, 5, cv::CASCADE_SCALE_IMAGE, cv::Size(minSide, minSide));
    return normalised(faces, grey.size());
}

std::optional<QList<QRectF>> detectHumanRectangles(const QImage& picture) {
    if (picture.isNull() || picture.width() < 2 || picture.height() < 2) {
        return std::nullopt;
    }
    thread_local std::unique_ptr<cv::HOGDescriptor> hog;
    if (!hog) {
        hog = std::make_unique<cv::HOGDescriptor>();
        hog->setSVMDetector(cv::HOGDescriptor::getDefaultPeopleDetector());
    }
    cv::Mat grey = reducedGrey(picture, kHumanWorkingSide);
    // The people window is 64 × 128: a smaller picture is enlarged so one person filling it still counts.
    if (grey.cols < 64 || grey.rows < 128) {
        // A 50×100 copy gives f = 1.28 and becomes 64×128; a 40×200 one gives f = 1.6 and becomes
        // 64×320.
        const double f = std::max(64.0 / grey.cols, 128.0 / grey.rows);
        cv::resize(grey, grey, cv::Size(), f, f, cv::INTER_LINEAR);
    }
    std::vector<cv::Rect> people;
    std::vector<double> weights;
    hog->detectMultiScale(grey, people, weights, 0.5, cv::Size(8, 8), cv::Size(16, 16), 1.1, 2.0);
    // The boxes are divided by the enlarged size, so the fractions still describe the original
    // picture.
    return normalised(people, grey.size());
}

std::optional<QList<QRectF>> detectFaceRectangles(const QImage& picture) {
    if (picture.isNull() || picture.width() < 2 || picture.height() < 2) {
        return std::nullopt;
    }
    const QString model = faceModelPath();
    if (!model.isEmpty() && QFileInfo(model).isFile()) {
        // An empty list from detect is returned as it is; only nullopt, meaning the model could
        // not run, leads to the cascade.
        if (const auto faces = faces::detect(picture, model)) {
            QList<QRectF> out;
            for (const faces::Face& face : *faces) {
                const QRectF& r = face.rect; // top-left origin → bottom-left origin
                // With r.y = 0.1 and a height of 0.2, the flipped y is 0.7.
                out.append(QRectF(r.x(), 1.0 - r.y() - r.height(), r.width(), r.height()));
            }
            return out;
        }
        qWarning("vision: the face model %s cannot run; falling back to the Haar cascade", qPrintable(model));
    } else {
        qWarning("vision: no face model %s; falling back to the Haar cascade (fewer faces, more false ones)",
                 qPrintable(model.isEmpty() ? QLatin1String(kFaceModel) : model));
    }
    return detectFaceRectanglesWithCascade(picture);
}

QRectF denormalizedRect(const QRectF& n, const QSizeF& size) {
    // Inverse of the flip: y = 0.7 and height 0.2 in a 500-pixel-high picture give a top of 50
    // pixels.
    return QRectF(n.x() * size.width(), (1.0 - n.y() - n.height()) * size.height(), n.width() * size.width(),
                  n.height() * size.height());
}

} // namespace platform
