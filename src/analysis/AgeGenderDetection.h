// Gender of the person in a picture, decided on the device: the platform's face detector finds the faces,
// each face is cropped, drawn at 80 × 80 and classified by the bundled TensorFlow Lite model, and the faces
// vote. Used by the strength screen before a generation to pick a theme's parameter set.
//
// Threads: detectGender returns at once; the work runs as one task on the utility queue and the completion
// is called exactly once, on the main queue. The faces of one call are classified on as many threads as the
// machine has cores, each with its own interpreter. Concurrent calls share only the read-only model path.
#pragma once

#include "library/Model.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

#include <functional>

namespace analysis {

class AgeGenderDetection {
public:
    // `_default`: no decision was reached (no face, a tie, or no face the model could classify).
    enum class Gender { male, female, _default };
    using Completion = std::function<void(Gender)>;

    static constexpr int MODEL_SIDE = 80;
    static constexpr const char* MODEL_RESOURCE = "face_model_v5.tflite";

    // The shared instance, created on first use with the path of the bundled model.
    static AgeGenderDetection& shared();
    // The bundled model's path, found among the application's resources by its file name. A missing model
    // is a packaging fault: detection then answers `_default`.
    static QString modelResourcePath();

    explicit AgeGenderDetection(QString path);

    const QString& path() const { return m_path; }

    // Answers the gender of the person in `picture` once, on the main thread. A null picture answers
    // `_default`, as does a picture without faces.
    void detectGender(const QImage& picture, Completion completion) const;

    // The strength screen's entry, on the main thread: detects the gender of the art under work's input
    // picture, calls `completion` with it as the art's gender and then stores it in that art's `gender`
    // (without applying its parameter set). Does nothing, and never calls `completion`, when no art is under
    // work.
    void detectArtGender(std::function<void(Model::Gender)> completion) const;
    static Model::Gender artGender(Gender gender);

    // Classifies one cropped face: the model's output vector, (female, male) for the bundled model. Empty
    // when the model cannot be loaded or run. Callable from any thread.
    QList<float> runModel(const QImage& facePicture) const;

    // The steps of a detection, pure and thread-safe.

    // A normalised, bottom-left-origin face box mapped onto a picture of `pictureSize` points, with the
    // origin at the top left. No margin is added.
    static QRectF faceRectangle(const QRectF& boundingBox, const QSizeF& pictureSize);
    // The part of `picture` under `rect` on a canvas of the rectangle's size at scale 1; null for an empty
    // rectangle or picture.
    static QImage cropFace(const QImage& picture, const QRectF& rect);
    // The model's input: the face stretched to 80 × 80, rows from the top, each pixel as the floats B/255,
    // G/255, R/255 (76,800 bytes). Empty for a null face.
    static QByteArray inputBytes(const QImage& facePicture);
    // The vote of the faces' outputs: value 1 > value 0 is a male vote, otherwise female; outputs with
    // fewer than two values do not vote; more male votes answer male, more female votes female, else
    // `_default`.
    static Gender tally(const QList<QList<float>>& outputs);

    // Classifies the faces on up to all cores; the outputs in the order of `faces`.
    QList<QList<float>> classifyFaces(const QList<QImage>& faces) const;
    // The synchronous body of detectGender.
    Gender detectGenderNow(const QImage& picture) const;

private:
    QString m_path;
};

const char* genderName(AgeGenderDetection::Gender gender);

} // namespace analysis
