// One art record's object of the index, as Model::decode reads it and Model::encode writes it back.
//
// What must hold: the names of the record's three pictures are plain names inside the art folder (and the
// preview never shares a name with the photo or the output), the size read is positive and finite, and a
// record survives a save and a load unchanged: encoded, written as index text, read and decoded again, it
// encodes to the same object.
#include "FuzzSupport.h"

#include "library/ArtDependencies.h"
#include "library/LibraryFolder.h"
#include "library/Model.h"
#include "platform/Foundation.h"

#include <QJsonDocument>

#include <cmath>

namespace {

QString text(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::start();
    platform::setDocumentsDirectory(fuzz::freshFolder(QStringLiteral("Documents")));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QJsonDocument document = QJsonDocument::fromJson(
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    if (!document.isObject()) {
        return -1; // not a record's object: nothing of the index reader sees it
    }
    const Model::ThemeLookup themes = library::deps::catalogueThemes;
    const ModelPtr art = Model::decode(document.object(), themes);
    FUZZ_CHECK(library::isPlainFileName(art->inputName), art->inputName);
    FUZZ_CHECK(library::isPlainFileName(art->outputName), art->outputName);
    FUZZ_CHECK(library::isPlainFileName(art->previewName()), art->previewName());
    FUZZ_CHECK(art->previewName() != art->inputName && art->previewName() != art->outputName,
               art->outputName);
    FUZZ_CHECK(library::artFilePath(art->outputName).startsWith(library::artFolder() + QLatin1Char('/')));
    FUZZ_CHECK(std::isfinite(art->imageSize.width()) && art->imageSize.width() > 0 &&
               std::isfinite(art->imageSize.height()) && art->imageSize.height() > 0);
    FUZZ_CHECK(std::isfinite(art->date));

    const QJsonObject first = art->encode(false);
    const QJsonDocument written = QJsonDocument::fromJson(QJsonDocument(first).toJson());
    FUZZ_CHECK(written.isObject(), text(first));
    const ModelPtr again = Model::decode(written.object(), themes);
    const QJsonObject second = again->encode(false);
    FUZZ_CHECK(first == second, text(first) + QLatin1Char('\n') + text(second));
    FUZZ_CHECK(art->isEqual(*again));
    return 0;
}
