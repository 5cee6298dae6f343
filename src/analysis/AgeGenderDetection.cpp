#include "analysis/AgeGenderDetection.h"

#include "library/ModelManager.h"
#include "platform/Picture.h"
#include "platform/Queues.h"
#include "platform/Vision.h"
#include "platform/interpreter/Interpreter.h"
#include "platform/resources/Resources.h"

#include <QLoggingCategory>
#include <QPainter>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

Q_LOGGING_CATEGORY(lcAnalysis, "velumo.analysis")

namespace analysis {

const char* genderName(AgeGenderDetection::Gender gender) {
    switch (gender) {
    case AgeGenderDetection::Gender::male:
        return "male";
    case AgeGenderDetection::Gender::female:
        return "female";
    case AgeGenderDetection::Gender::_default:
        break;
    }
    return "_default";
}

AgeGenderDetection& AgeGenderDetection::shared() {
    static AgeGenderDetection instance(modelResourcePath());
    return instance;
}

QString AgeGenderDetection::modelResourcePath() {
    const QString path = platform::Resources::shared().pathForResource(QLatin1String(MODEL_RESOURCE));
    if (path.isEmpty()) {
        // A packaging fault; the detector still answers (`_default`), as for a model that cannot load.
        qCWarning(lcAnalysis, "the gender model %s is missing from the resources", MODEL_RESOURCE);
        return QLatin1String(MODEL_RESOURCE);
    }
    return path;
}

AgeGenderDetection::AgeGenderDetection(QString path)
    : m_path(std::move(path)) {}

QRectF AgeGenderDetection::faceRectangle(const QRectF& box, const QSizeF& size) {
    const qreal x = box.x() * size.width();
    const qreal width = box.width() * size.width();
    const qreal height = box.height() * size.height();
    const qreal y = size.height() - box.y() * size.height() - height;
    return QRectF(x, y, width, height);
}

QImage AgeGenderDetection::cropFace(const QImage& picture, const QRectF& rect) {
    const QSize canvas = platform::canvasSize(rect.size());
    if (picture.isNull() || canvas.isEmpty()) {
        return {};
    }
    QImage crop(canvas, QImage::Format_ARGB32_Premultiplied);
    crop.fill(Qt::transparent);
    QPainter painter(&crop);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF points = platform::pointSize(picture);
    painter.drawImage(QRectF(-rect.topLeft(), points), picture, QRectF(QPointF(0, 0), picture.size()));
    painter.end();
    return crop;
}

QByteArray AgeGenderDetection::inputBytes(const QImage& face) {
    if (face.isNull()) {
        return {};
    }
    // An opaque 80 × 80 canvas that starts black; the face is stretched over all of it, aspect not kept.
    // Area-averaged downscaling keeps a large crop's detail instead of sampling every n-th pixel.
    QImage canvas(MODEL_SIDE, MODEL_SIDE, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    {
        const QImage scaled =
            face.scaled(MODEL_SIDE, MODEL_SIDE, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QPainter painter(&canvas);
        painter.drawImage(QPoint(0, 0), scaled);
    }
    QByteArray bytes(MODEL_SIDE * MODEL_SIDE * 3 * static_cast<qsizetype>(sizeof(float)), Qt::Uninitialized);
    float* out = reinterpret_cast<float*>(bytes.data());
    for (int y = 0; y < MODEL_SIDE; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(canvas.constScanLine(y));
        for (int x = 0; x < MODEL_SIDE; ++x) {
            *out++ = static_cast<float>(qBlue(row[x])) / 255.0f;
            *out++ = static_cast<float>(qGreen(row[x])) / 255.0f;
            *out++ = static_cast<float>(qRed(row[x])) / 255.0f;
        }
    }
    return bytes;
}

QList<float> AgeGenderDetection::runModel(const QImage& facePicture) const {
    const std::unique_ptr<platform::Interpreter> interpreter = platform::Interpreter::create(m_path);
    if (!interpreter) {
        return {};
    }
    // The declared input is checked before any buffer is made: a model of another shape is not the gender
    // model, whatever memory its tensors would take.
    if (interpreter->inputCount() != 1 ||
        interpreter->inputShape(0) != QList<int>({1, MODEL_SIDE, MODEL_SIDE, 3})) {
        qCWarning(lcAnalysis, "the gender model at %s does not take one %d x %d RGB picture",
                  qPrintable(m_path), MODEL_SIDE, MODEL_SIDE);
        return {};
    }
    const QByteArray input = inputBytes(facePicture);
    // A failure of these three steps leaves no output tensor, which is what decides below.
    if (interpreter->allocateTensors() && interpreter->copyToInputTensor(input)) {
        interpreter->invoke();
    }
    const auto tensor = interpreter->outputTensor(0);
    if (!tensor) {
        qCWarning(lcAnalysis, "the gender model gave no output");
        return {};
    }
    qsizetype count = tensor->shape.isEmpty() ? 0 : 1;
    for (int d : tensor->shape) {
        count *= d;
    }
    count = std::min<qsizetype>(count, tensor->data.size() / static_cast<qsizetype>(sizeof(float)));
    QList<float> values(count);
    std::memcpy(values.data(), tensor->data.constData(), static_cast<size_t>(count) * sizeof(float));
    QString text;
    for (float v : std::as_const(values)) {
        text += (text.isEmpty() ? QString() : QStringLiteral(", ")) + QString::number(v);
    }
    qCInfo(lcAnalysis).noquote() << "model output:" << text;
    return values;
}

QList<QList<float>> AgeGenderDetection::classifyFaces(const QList<QImage>& faces) const {
    QList<QList<float>> outputs(faces.size());
    const int workers =
        std::min<int>(static_cast<int>(faces.size()), std::max(1, QThread::idealThreadCount()));
    std::atomic<qsizetype> next{0};
    const auto work = [&] {
        for (qsizetype i = next++; i < faces.size(); i = next++) {
            outputs[i] = runModel(faces[i]);
        }
    };
    // The calling task takes a share itself; the other cores get plain threads rather than pool tasks, so a
    // busy global pool can never leave this task waiting on work that has no thread to run on.
    std::vector<std::thread> helpers;
    for (int i = 1; i < workers; ++i) {
        helpers.emplace_back(work);
    }
    work();
    for (std::thread& t : helpers) {
        t.join();
    }
    return outputs;
}

AgeGenderDetection::Gender AgeGenderDetection::tally(const QList<QList<float>>& outputs) {
    int male = 0;
    int female = 0;
    for (const QList<float>& out : outputs) {
        if (out.size() < 2) {
            continue;
        }
        if (out[0] < out[1]) {
            ++male;
        } else {
            ++female;
        }
    }
    if (male > female) {
        return Gender::male;
    }
    if (female > male) {
        return Gender::female;
    }
    return Gender::_default;
}

AgeGenderDetection::Gender AgeGenderDetection::detectGenderNow(const QImage& picture) const {
    if (picture.isNull()) {
        return Gender::_default;
    }
    const std::optional<QList<QRectF>> boxes = platform::detectFaceRectangles(picture);
    if (!boxes || boxes->isEmpty()) {
        return Gender::_default;
    }
    qCInfo(lcAnalysis, "%lld faces found", static_cast<long long>(boxes->size()));
    const QSizeF size = platform::pointSize(picture);
    QList<QImage> faces;
    for (const QRectF& box : *boxes) {
        QImage crop = cropFace(picture, faceRectangle(box, size));
        if (!crop.isNull()) {
            faces.append(std::move(crop));
        }
    }
    return tally(classifyFaces(faces));
}

void AgeGenderDetection::detectGender(const QImage& picture, Completion completion) const {
    // Copies travel with the task: the caller's picture and this object may be gone before it runs.
    platform::utilityQueue().async([path = m_path, picture, completion = std::move(completion)]() mutable {
        const Gender gender = AgeGenderDetection(path).detectGenderNow(picture);
        platform::mainQueue().async([gender, completion = std::move(completion)] {
            if (completion) {
                completion(gender);
            }
        });
    });
}

Model::Gender AgeGenderDetection::artGender(Gender gender) {
    switch (gender) {
    case Gender::male:
        return Model::Gender::male;
    case Gender::female:
        return Model::Gender::female;
    case Gender::_default:
        break;
    }
    return Model::Gender::_default;
}

void AgeGenderDetection::detectArtGender(std::function<void(Model::Gender)> completion) const {
    const ModelPtr art = ModelManager::shared().model;
    if (!art) {
        return;
    }
    QImage picture;
    if (art->_imageInput) {
        picture = art->_imageInput->imageInput();
        if (picture.isNull()) {
            // Pictures unloaded from memory are still in the art's input file.
            picture = art->_imageInput->inputPicture();
        }
    }
    // The answer belongs to the art that was asked about, even if another art is under work by then.
    detectGender(picture, [art, completion = std::move(completion)](Gender gender) {
        const Model::Gender value = artGender(gender);
        if (completion) {
            completion(value);
        }
        art->gender = value;
    });
}

} // namespace analysis
