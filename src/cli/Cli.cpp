#include "cli/Cli.h"

#include "analysis/AgeGenderDetection.h"
#include "app/AppOptions.h"
#include "app/state/ArtHelpers.h"
#include "app/state/STVResult.h"
#include "catalogue/CSImageFilterCollection.h"
#include "catalogue/Constants.h"
#include "catalogue/Defaults.h"
#include "generation/AnimeProcessHandle.h"
#include "generation/NetworkOpera.h"
#include "imaging/Framing.h"
#include "library/History.h"
#include "library/LibraryFolder.h"
#include "library/Model.h"
#include "library/ModelManager.h"
#include "platform/DeploymentConfig.h"
#include "platform/Foundation.h"
#include "platform/Picture.h"
#include "platform/Services.h"
#include "platform/Vision.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTimeZone>
#include <QTimer>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace cli {

namespace {

// ---- output -------------------------------------------------------------------------------------------

struct Io {
    std::FILE* out;
    std::FILE* err;
    void print(const QString& text) const {
        std::fputs(qPrintable(text + QLatin1Char('\n')), out);
        std::fflush(out); // keeps the order with the progress lines on the error stream
    }
    void error(const QString& text) const {
        std::fputs(qPrintable(QStringLiteral("velumo-cli: ") + text + '\n'), err);
    }
    void json(const QJsonValue& value) const {
        const QJsonDocument doc =
            value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
        std::fputs(doc.toJson(QJsonDocument::Indented).constData(), out);
    }
};

// ---- arguments ----------------------------------------------------------------------------------------

struct Arguments {
    QString command;
    QStringList positional;
    QHash<QString, QString> values; // --name VALUE or --name=VALUE
    bool json = false;
    bool help = false;
    QString error;

    QString value(const QString& name, const QString& fallback = {}) const {
        return values.value(name, fallback);
    }
    bool has(const QString& name) const { return values.contains(name); }
};

const QStringList kValueOptions = {"--library", "--config", "--theme",   "--strength",
                                   "--gender",  "--ratio",  "--preview", "--out"};

Arguments parse(const QStringList& arguments) {
    Arguments a;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        if (arg == QLatin1String("--json")) {
            a.json = true;
        } else if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            a.help = true;
        } else if (arg.startsWith(QLatin1String("--"))) {
            const qsizetype eq = arg.indexOf(QLatin1Char('='));
            const QString name = eq > 0 ? arg.left(eq) : arg;
            if (!kValueOptions.contains(name)) {
                a.error = QStringLiteral("unknown option %1").arg(name);
                return a;
            }
            if (eq > 0) {
                a.values.insert(name, arg.mid(eq + 1));
            } else if (i + 1 < arguments.size()) {
                a.values.insert(name, arguments.at(++i));
            } else {
                a.error = QStringLiteral("%1 needs a value").arg(name);
                return a;
            }
        } else if (a.command.isEmpty()) {
            a.command = arg;
        } else {
            a.positional.append(arg);
        }
    }
    return a;
}

const char* kGlobalHelp = R"(Usage: velumo-cli [--library DIR] [--config FILE] COMMAND [options]

Commands:
  create PHOTO --theme NAME [--strength 0..1] [--gender auto|default|male|female]
               [--ratio RAW] [--preview Result|Before/After] [--out FILE]
                    make an art from a photo through the generation service
  themes [--json]   the catalogue's sections and themes
  library [--json]  albums and arts of the library
  detect PHOTO [--json]
                    faces, per-face scores and the voted gender of a photo

Global options:
  --library DIR     documents folder of the library (default: $VELUMO_DOCUMENTS, else the user's documents)
  --config FILE     deployment settings file (default: $VELUMO_CONFIG, else ~/.config/Velumo/deployment.json)
  --json            machine-readable output (see docs/CLI.md)
  --help            help; `velumo-cli COMMAND --help` for one command

Exit codes: 0 success, 1 internal failure, 2 usage or input error, 3 content refused by the service,
4 no answer from the service, 5 any other status from the service, 130 interrupted.
)";

const char* kCreateHelp = R"(Usage: velumo-cli create PHOTO --theme NAME [options]

Makes a new art for the theme from the photo, detects the gender (unless given), sends photo and
parameters to the generation service, keeps the art in the library and writes the framed picture.

  --theme NAME        a theme of the catalogue (velumo-cli themes lists them)
  --strength S        the strength position, 0 … 1 (default 0.5: the theme's own strength)
  --gender G          auto (default: detected on the photo), default, male or female
  --ratio RAW         Original (default), Square, 2:3, 3:2, 4:5, 5:4, 16:9 or 9:16
  --preview P         Result (default) or Before/After
  --out FILE          where the framed picture goes (default: next to the photo, NAME-velumo.jpeg)
  --json              print the result as JSON
)";

const char* kThemesHelp = R"(Usage: velumo-cli themes [--json]

The catalogue's sections (featuredArts, allFilters, forYou, aiVelumo, story) with their themes and
display names.
)";

const char* kLibraryHelp = R"(Usage: velumo-cli library [--library DIR] [--json]

The albums of the library ("All Images" first) and their arts, newest first, as the app reads them.
)";

const char* kDetectHelp = R"(Usage: velumo-cli detect PHOTO [--json]

The faces found in the photo (normalised boxes with the origin at the bottom left), the gender model's
scores for each face, and the voted gender.
)";

// ---- helpers ------------------------------------------------------------------------------------------

bool waitFor(const std::function<bool()>& done, int timeoutMs = -1) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timeoutMs >= 0 && timer.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

QImage readPhoto(const QString& path, const Io& io) {
    if (!QFileInfo(path).isFile()) {
        io.error(QStringLiteral("no photo at %1").arg(path));
        return {};
    }
    const QImage photo = platform::pictureFromFile(path);
    if (photo.isNull()) {
        io.error(QStringLiteral("%1 is not a picture this tool can read (JPEG, PNG, …)").arg(path));
    }
    return photo;
}

QString genderText(std::optional<Model::Gender> g) {
    return g ? Model::rawValue(*g) : QStringLiteral("none");
}

QJsonArray themeNames(const CSImageFilterCollectionList& list) {
    QJsonArray out;
    for (const auto& theme : list) {
        out.append(QJsonObject{{"name", theme->name}, {"displayName", Constants::displayName(theme->name)}});
    }
    return out;
}

void loadLibraryAndWait() {
    ModelManager& manager = ModelManager::shared();
    manager.loadLibrary();
    waitFor([&] { return manager.loadState() == ModelManager::LoadState::loaded; });
    // The load's notifications are delivered on the main queue; let them run.
    QCoreApplication::processEvents();
}

// ---- SIGINT -------------------------------------------------------------------------------------------

int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char c = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &c, 1);
}

// ---- commands -----------------------------------------------------------------------------------------

int themes(const Arguments& a, const Io& io) {
    const catalogue::Catalogue& c = catalogue::Catalogue::shared();
    const QList<std::pair<QString, const CSImageFilterCollectionList*>> sections = {
        {"featuredArts", &c.featuredArts()}, {"allFilters", &c.allFilters()}, {"forYou", &c.forYou()},
        {"aiVelumo", &c.aiVelumo()},         {"story", &c.story()},
    };
    if (a.json) {
        QJsonObject out;
        for (const auto& [name, list] : sections) {
            out.insert(name, themeNames(*list));
        }
        io.json(out);
        return Success;
    }
    for (const auto& [name, list] : sections) {
        io.print(QStringLiteral("%1 (%2)").arg(name).arg(list->size()));
        for (const auto& theme : *list) {
            const QString shown = Constants::displayName(theme->name);
            io.print(shown == theme->name ? QStringLiteral("  %1").arg(theme->name)
                                          : QStringLiteral("  %1 (shown as \"%2\")").arg(theme->name, shown));
        }
    }
    return Success;
}

QJsonObject artJson(const ModelPtr& art) {
    return QJsonObject{
        {"id", art->id},
        {"theme", art->theme ? art->theme->name : QString()},
        {"date", QDateTime::fromMSecsSinceEpoch(qint64(art->date * 1000), Qt::UTC).toString(Qt::ISODate)},
        {"gender", genderText(art->gender)},
        {"ratio", STVResultValues::rawValue(art->ratio)},
        {"preview", STVResultValues::rawValue(art->preview)},
        {"output", library::artFolder() + QLatin1Char('/') + art->outputName},
        {"input", library::artFolder() + QLatin1Char('/') + art->inputName},
    };
}

int library(const Arguments& a, const Io& io) {
    loadLibraryAndWait();
    const History& history = ModelManager::shared().history;
    QList<std::pair<QString, ModelList>> albums{{QStringLiteral("All Images"), history.bonusModels}};
    for (const AlbumPtr& album : history.albums) {
        albums.append({album->name, album->models});
    }
    if (a.json) {
        QJsonArray out;
        for (const auto& [name, arts] : albums) {
            QJsonArray list;
            for (const ModelPtr& art : arts) {
                list.append(artJson(art));
            }
            out.append(QJsonObject{{"name", name}, {"arts", list}});
        }
        io.json(QJsonObject{{"folder", library::artFolder()}, {"albums", out}});
        return Success;
    }
    io.print(QStringLiteral("Library in %1").arg(QFileInfo(library::artFolder()).absolutePath()));
    for (const auto& [name, arts] : albums) {
        io.print(
            QStringLiteral("%1 (%2 %3)").arg(name).arg(arts.size()).arg(arts.size() == 1 ? "art" : "arts"));
        for (const ModelPtr& art : arts) {
            const QJsonObject j = artJson(art);
            io.print(QStringLiteral("  %1  %2  %3  %4")
                         .arg(j["date"].toString(), j["theme"].toString(), art->id, j["output"].toString()));
        }
    }
    return Success;
}

int detect(const Arguments& a, const Io& io) {
    if (a.positional.size() != 1) {
        io.error(QStringLiteral("detect needs exactly one PHOTO"));
        return Usage;
    }
    const QImage photo = readPhoto(a.positional.first(), io);
    if (photo.isNull()) {
        return Usage;
    }
    const auto faces = platform::detectFaceRectangles(photo);
    if (!faces) {
        io.error(QStringLiteral("face detection cannot run (is the package opencv-data installed?)"));
        return Failure;
    }
    const auto& detector = analysis::AgeGenderDetection::shared();
    const QSizeF size = platform::pointSize(photo);
    QList<QList<float>> outputs;
    QJsonArray facesJson;
    for (const QRectF& box : *faces) {
        const QRectF rect = analysis::AgeGenderDetection::faceRectangle(box, size);
        const QList<float> scores = detector.runModel(analysis::AgeGenderDetection::cropFace(photo, rect));
        outputs.append(scores);
        QJsonObject face{{"box", QJsonArray{box.x(), box.y(), box.width(), box.height()}},
                         {"rect", QJsonArray{rect.x(), rect.y(), rect.width(), rect.height()}}};
        if (scores.size() >= 2) {
            face.insert("scores", QJsonObject{{"female", scores[0]}, {"male", scores[1]}});
        }
        facesJson.append(face);
    }
    const QString voted =
        QString::fromLatin1(analysis::genderName(analysis::AgeGenderDetection::tally(outputs)));
    if (a.json) {
        io.json(QJsonObject{{"faces", facesJson}, {"gender", voted}});
        return Success;
    }
    io.print(QStringLiteral("%1 face%2").arg(faces->size()).arg(faces->size() == 1 ? "" : "s"));
    for (const QJsonValue& f : facesJson) {
        const QJsonArray r = f["rect"].toArray();
        const QJsonObject s = f["scores"].toObject();
        io.print(QStringLiteral("  at (%1, %2) size %3 × %4: female %5, male %6")
                     .arg(r[0].toDouble(), 0, 'f', 0)
                     .arg(r[1].toDouble(), 0, 'f', 0)
                     .arg(r[2].toDouble(), 0, 'f', 0)
                     .arg(r[3].toDouble(), 0, 'f', 0)
                     .arg(s["female"].toDouble(), 0, 'f', 3)
                     .arg(s["male"].toDouble(), 0, 'f', 3));
    }
    io.print(QStringLiteral("gender: %1").arg(voted));
    return Success;
}

// The panes of the result screen for a gallery of `area`: one pane filling the frame, or two splitting it in
// the row/column rule; each shows its picture re-fitted, and records its visible rectangle.
void frameAsTheScreenWould(const ModelPtr& art, const QSizeF& area) {
    STVResult& result = STVResult::shared();
    const QSizeF frame = result.fitSize(true, area.width(), area.height()).value_or(QSizeF(0, 0));
    const bool twin = art->preview == STVResultValues::Preview::twin;
    QSizeF pane = frame;
    if (twin) {
        pane = imaging::isColumn(frame) ? QSizeF(frame.width(), frame.height() / 2)
                                        : QSizeF(frame.width() / 2, frame.height());
    }
    const auto visible = [&](const QImage& picture) -> std::optional<QRectF> {
        const imaging::PaneFit fit = imaging::paneFit(platform::pointSize(picture), pane);
        return imaging::visibleRect(fit.contentSize, 1.0, fit.contentOffset);
    };
    result.recordVisibleRect(true, twin ? visible(art->_imageInput->inputPicture()) : std::nullopt, area);
    result.recordVisibleRect(false, visible(art->imageOutput), area);
}

int create(const Arguments& a, const Io& io) {
    if (a.positional.size() != 1) {
        io.error(QStringLiteral("create needs exactly one PHOTO (velumo-cli create --help)"));
        return Usage;
    }
    const QString photoPath = a.positional.first();
    const QString themeName = a.value("--theme");
    if (themeName.isEmpty()) {
        io.error(QStringLiteral("create needs --theme NAME (velumo-cli themes lists them)"));
        return Usage;
    }
    bool ok = true;
    const double strength = a.value("--strength", "0.5").toDouble(&ok);
    if (!ok || strength < 0 || strength > 1) {
        io.error(QStringLiteral("--strength must be a number from 0 to 1"));
        return Usage;
    }
    const QString genderArg = a.value("--gender", "auto");
    std::optional<Model::Gender> givenGender;
    if (genderArg != QLatin1String("auto")) {
        givenGender = Model::genderFromRawValue(genderArg);
        if (!givenGender) {
            io.error(QStringLiteral("--gender must be auto, default, male or female"));
            return Usage;
        }
    }
    const auto ratio = STVResultValues::ratioFromRawValue(a.value("--ratio", "Original"));
    if (!ratio) {
        QStringList raws;
        for (auto r : STVResultValues::allRatios()) {
            raws << STVResultValues::rawValue(r);
        }
        io.error(QStringLiteral("--ratio must be one of: %1").arg(raws.join(", ")));
        return Usage;
    }
    const auto preview = STVResultValues::previewFromRawValue(a.value("--preview", "Result"));
    if (!preview) {
        io.error(QStringLiteral("--preview must be Result or Before/After"));
        return Usage;
    }
    const auto theme = catalogue::Catalogue::shared().themeNamed(themeName);
    if (!theme) {
        QStringList known;
        for (const auto& t : catalogue::Catalogue::shared().allFilters()) {
            known << t->name;
        }
        io.error(
            QStringLiteral("no theme named \"%1\"; the themes are: %2").arg(themeName, known.join(", ")));
        return Usage;
    }
    const QImage photo = readPhoto(photoPath, io);
    if (photo.isNull()) {
        return Usage;
    }
    // Only a creation speaks to the service, so only it needs the deployment settings.
    app::AppOptions options;
    options.configPath = a.value("--config");
    options.libraryPath = a.value("--library");
    const QString problem = app::applyOptions(options);
    if (!problem.isEmpty()) {
        io.error(problem);
        return Usage;
    }
    platform::configureServices(platform::DeploymentConfig::current());
    QString outPath = a.value("--out");
    if (outPath.isEmpty()) {
        const QFileInfo info(photoPath);
        outPath = info.absoluteDir().filePath(info.completeBaseName() + QStringLiteral("-velumo.jpeg"));
    }

    generation::NetworkOpera::shared().start();
    loadLibraryAndWait();
    ModelManager& manager = ModelManager::shared();
    manager.newArt(theme->name);
    const ModelPtr art = manager.model;
    if (!art) {
        io.error(QStringLiteral("the theme \"%1\" could not start an art").arg(themeName));
        return Failure;
    }
    art->attachInput(strength);
    storeInputPicture(photo);
    const QString inputFile = library::artFolder() + QLatin1Char('/') + art->inputName;
    const QImage input = art->_imageInput->inputPicture();
    if (input.isNull()) {
        io.error(
            QStringLiteral("the photo could not be stored in the library at %1 (is it at least 51 points "
                           "wide, and is the folder writable?)")
                .arg(inputFile));
        return Failure;
    }
    // Until the art is kept, its input file is not in the index: a failed or interrupted creation removes
    // it, so the library stays as it was.
    const auto discard = [&] { QFile::remove(inputFile); };

    QString genderNote;
    if (givenGender) {
        art->setGender(givenGender);
        genderNote = QStringLiteral("%1 (given)").arg(genderText(givenGender));
    } else {
        bool detected = false;
        std::optional<Model::Gender> found;
        analysis::AgeGenderDetection::shared().detectArtGender([&](Model::Gender g) {
            found = g;
            detected = true;
        });
        waitFor([&] { return detected; });
        art->setGender(found);
        genderNote = QStringLiteral("%1 (detected)").arg(genderText(art->gender));
    }
    if (!a.json) {
        io.print(QStringLiteral("theme: %1").arg(Constants::displayName(theme->name)));
        io.print(QStringLiteral("gender: %1").arg(genderNote));
    }

    generation::AnimeProcessHandle& handle = generation::AnimeProcessHandle::shared();
    handle.setHostURL(QString());
    handle.loadHostURL();
    waitFor([&] { return !handle.hostURL().isEmpty(); });

    bool interrupted = false;
    bool answered = false;
    QImage answer;
    int status = 0;
    QSocketNotifier interruptNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&interruptNotifier, &QSocketNotifier::activated, [&] {
        char c;
        [[maybe_unused]] const auto n = ::read(signalPipe[0], &c, 1);
        interrupted = true;
        handle.cancel(); // ends in the completion with no picture, even before the upload has started
    });
    handle.process(input, art->parameters(), [&](const QImage& picture, int code) {
        answer = picture;
        status = code;
        answered = true;
    });
    const QVariant sent = handle.lastSentParameters().value(QStringLiteral("strength"));
    if (sent.isValid() && !a.json) {
        io.print(QStringLiteral("strength sent: %1").arg(sent.toDouble(), 0, 'f', 3));
    }
    QElapsedTimer waited;
    waited.start();
    QTimer progress;
    const bool tty = ::isatty(fileno(io.err));
    QObject::connect(&progress, &QTimer::timeout, [&] {
        const QString line =
            QStringLiteral("waiting for the generation service … %1 s").arg(waited.elapsed() / 1000);
        std::fputs(qPrintable(tty ? QStringLiteral("\r") + line : line + QLatin1Char('\n')), io.err);
        std::fflush(io.err);
    });
    progress.start(1000);
    waitFor([&] { return answered; });
    progress.stop();
    if (tty && waited.elapsed() >= 1000) {
        std::fputs("\n", io.err);
    }

    if (interrupted) {
        discard();
        io.error(QStringLiteral("interrupted; the library is as it was"));
        return Interrupted;
    }
    if (answer.isNull()) {
        discard();
        if (status == 403) {
            io.error(QStringLiteral(
                "The result image contains NSFW content. Please try again or edit your prompt."));
            return Refused;
        }
        if (status == 200) {
            io.error(generation::NetworkOpera::shared().isConnected()
                         ? QStringLiteral("Unknown Error (no usable answer from %1)").arg(handle.hostURL())
                         : QStringLiteral("No internet connection."));
            return NoAnswer;
        }
        io.error(QStringLiteral("the generation service answered status %1").arg(status));
        return OtherStatus;
    }

    // Kept as the progress screen keeps it: a new seed for the next try, the picture in the output file,
    // the adjustments back at their committed values, then the art kept in the library.
    art->seed = QRandomGenerator::global()->bounded(1000001);
    platform::writeJpeg(answer, library::artFolder() + QLatin1Char('/') + art->outputName);
    art->imageOutput = answer;
    art->imageSize = platform::pointSize(answer);
    STVResult::shared().revertAdjusts();
    manager.commitArt();

    STVResult::shared().setRatio(*ratio, *preview, false);
    // A virtual gallery of a quarter of the picture's size: the export (4 pixels per point) keeps the
    // generated picture's resolution.
    const QSizeF outSize = platform::pointSize(answer);
    const QSizeF area = *preview == STVResultValues::Preview::twin
                            ? QSizeF(outSize.width() / 2, outSize.height() / 4)
                            : QSizeF(outSize.width() / 4, outSize.height() / 4);
    frameAsTheScreenWould(art, area);
    const QImage framed = STVResult::shared().composeFinal();
    if (framed.isNull() || !platform::writeJpeg(framed, outPath)) {
        io.error(QStringLiteral("the framed picture could not be written to %1").arg(outPath));
        return Failure;
    }
    // The commit's write finishes on the main queue.
    QCoreApplication::processEvents();

    const QString artPath = library::artFolder() + QLatin1Char('/') + art->outputName;
    if (a.json) {
        io.json(QJsonObject{{"theme", theme->name},
                            {"displayName", Constants::displayName(theme->name)},
                            {"gender", genderText(art->gender)},
                            {"genderDetected", !givenGender.has_value()},
                            {"strength", sent.toDouble()},
                            {"art", artJson(art)},
                            {"out", QJsonObject{{"path", QFileInfo(outPath).absoluteFilePath()},
                                                {"width", framed.width()},
                                                {"height", framed.height()}}}});
    } else {
        io.print(QStringLiteral("art: %1 (%2 × %3) in %4")
                     .arg(art->id)
                     .arg(answer.width())
                     .arg(answer.height())
                     .arg(artPath));
        io.print(QStringLiteral("exported: %1 (%2 × %3, %4, %5)")
                     .arg(QFileInfo(outPath).absoluteFilePath())
                     .arg(framed.width())
                     .arg(framed.height())
                     .arg(STVResultValues::rawValue(*ratio), STVResultValues::rawValue(*preview)));
    }
    return Success;
}

} // namespace

int run(const QStringList& arguments, std::FILE* out, std::FILE* err) {
    const Io io{out, err};
    const Arguments a = parse(arguments);
    if (!a.error.isEmpty()) {
        io.error(a.error + QStringLiteral(" (velumo-cli --help)"));
        return Usage;
    }
    const QHash<QString, const char*> helps{
        {"create", kCreateHelp}, {"themes", kThemesHelp}, {"library", kLibraryHelp}, {"detect", kDetectHelp}};
    if (a.command.isEmpty() || (a.help && !helps.contains(a.command))) {
        std::fputs(kGlobalHelp, a.help ? out : err);
        return a.help ? Success : Usage;
    }
    if (!helps.contains(a.command)) {
        io.error(QStringLiteral("unknown command %1 (velumo-cli --help)").arg(a.command));
        return Usage;
    }
    if (a.help) {
        std::fputs(helps.value(a.command), out);
        return Success;
    }
    if (a.has("--library")) {
        platform::setDocumentsDirectory(a.value("--library"));
    }
    if (a.command == QLatin1String("themes")) {
        return themes(a, io);
    }
    if (a.command == QLatin1String("library")) {
        return library(a, io);
    }
    if (a.command == QLatin1String("detect")) {
        return detect(a, io);
    }
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
    }
    return create(a, io);
}

} // namespace cli
