// The art record: one generated picture with everything needed to make it again and to show it — the
// request parameters, the theme's parameter sets per gender, the names of its three picture files, the
// user's strength, the colour adjustments and the framing choices — and its JSON object in the library index.
//
// Records are shared (std::shared_ptr) between the library, the art under work and the screens. Fields are
// read and written on the main thread; decode also runs on the library's load thread on records nobody else
// holds yet. loadPreview does its file work on the global queue and hands the result back on the main queue.
#pragma once

#include "imaging/ResultValues.h"

#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class CSImageFilterCollection;
namespace imaging {
class ModelAdjustManager;
}
class Model;
class ModelImageInput;

using ModelPtr = std::shared_ptr<Model>;
using ModelList = QList<ModelPtr>;
using ThemePtr = std::shared_ptr<CSImageFilterCollection>;

// The input photo of an art and the user's strength position (0 … 1, 0.5 = the theme's own strength).
class ModelImageInput {
public:
    ModelImageInput(const QImage& picture, double strength, const ModelPtr& owner);

    const QImage& imageInput() const { return m_imageInput; }
    // Writes the picture as the owner's input file when the owner is alive and the picture is wider than
    // 50 points (a failed write keeps the previous file); then holds it in memory either way.
    void setImageInput(const QImage& picture);
    // Holds the picture in memory only: for a picture read from the owner's own file, which is never written
    // back (each JPEG round trip loses quality, and a partly decoded file would be made permanent).
    void holdPicture(const QImage& picture) { m_imageInput = picture; }

    // The owner's input file read as a picture; an empty picture (never "none") when unreadable or orphaned.
    QImage inputPicture() const;
    // The same read, to be done later on any thread (decoding a camera photo takes a good part of a second):
    // the file is named now, so the reader does not touch the art.
    std::function<QImage()> inputPictureReader() const;

    double strength = 0.5;
    std::weak_ptr<Model> model;

private:
    QImage m_imageInput;
};

class Model : public std::enable_shared_from_this<Model> {
public:
    enum class Gender { _default, male, female };
    static QString rawValue(Gender gender);
    // Exact raw values only ("default", "male", "female").
    static std::optional<Gender> genderFromRawValue(const QString& raw);

    // Visible rectangles of the result screen.
    struct Frame {
        std::optional<QRectF> before = QRectF();
        std::optional<QRectF> after = QRectF();
        QSizeF inSize = QSizeF(0, 0);
    };

    // A new record with fresh, independent identity and file names (init).
    static ModelPtr create();
    ~Model();
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    bool didLoad = true;
    QString id;
    QString prompt;
    QString negative_prompt;
    qint64 scale = 7;
    qint64 num_inference_steps = 20;
    qint64 seed = 0;
    std::shared_ptr<ModelImageInput> _imageInput;
    double date = 0; // seconds since 1970, with fraction
    QString modelName = QStringLiteral("anythingv3");
    const QString scheduler = QStringLiteral("euler_a");
    QString outputName;
    QString inputName;
    std::optional<Gender> gender;
    QJsonObject _default;
    QJsonObject male;
    QJsonObject female;
    Frame frame;
    STVResultValues::Ratio ratio = STVResultValues::Ratio::original;
    STVResultValues::Preview preview = STVResultValues::Preview::single;
    ThemePtr theme;
    QImage imageOutput;        // null: none
    QImage imageOutputPreview; // null: none
    QSizeF imageSize = QSizeF(100, 100);

    // The ten colour adjustments of this art; lives as long as the record.
    imaging::ModelAdjustManager& adjusts() const { return *m_adjusts; }

    // Gives the record an input with an empty picture, the given strength and this record as owner.
    std::shared_ptr<ModelImageInput> attachInput(double strength);

    const QJsonObject& parametersSet(Gender gender) const;
    // Sets gender and, for a gender, reloads prompts and numbers from its parameter set.
    void setGender(std::optional<Gender> gender);
    // The generation request's 13 entries (see the generation client for "lowStr").
    QVariantMap parameters() const;

    // outputName's first piece + "Preview." + its second piece.
    QString previewName() const;

    // Reads the input and output pictures from their files into memory (once until unloaded); the files
    // are only read, never rewritten.
    void loadPictures();
    void unloadPictures();

    // Makes sure the preview file and imageOutputPreview exist; synchronous form.
    QImage previewPicture();
    // The same off the main thread; completion runs on the main queue with imageOutputPreview.
    void loadPreview(std::function<void(const QImage&)> completion);

    // The record's object in the index. isCurrent: this is the art under work, so its preview file is
    // written afresh from the adjusted output when that renders.
    QJsonObject encode(bool isCurrent);
    // A record from an index object; missing or mistyped keys take defaults, file names that are not plain
    // names keep the fresh ones of init. `themes` answers the catalogue's themes of a name (all of them).
    using ThemeLookup = std::function<QList<ThemePtr>(const QString& name)>;
    static ModelPtr decode(const QJsonObject& object);
    static ModelPtr decode(const QJsonObject& object, const ThemeLookup& themes);

    // Same id, prompt, ratio and preview.
    bool isEqual(const Model& other) const;

    // "1024.0*1536.0": shortest round-trip decimal, always with a fractional part.
    static QString sizeText(const QSizeF& size);
    // Two finite, positive numbers joined by "*"; none otherwise.
    static std::optional<QSizeF> sizeFromText(const QString& text);

private:
    Model();
    std::shared_ptr<imaging::ModelAdjustManager> m_adjusts;
};

inline bool sameArt(const ModelPtr& a, const ModelPtr& b) {
    return a && b && a->isEqual(*b);
}

Q_DECLARE_METATYPE(ModelPtr)
