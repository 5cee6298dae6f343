/*
 * Implements the velumo-cli commands on top of the app's own catalogue, library, detection and
 * generation singletons. run parses the arguments, answers help, points the documents folder at
 * --library and then dispatches. Only create and sheet ignore SIGXFSZ and set up the
 * SIGINT/SIGTERM self-pipe. Commands wait for asynchronous work by spinning the Qt event loop
 * through waitFor, so callbacks, timers and notifiers all run on this thread. create checks every
 * input before it contacts the service, takes one art through the app's steps and removes whatever
 * it wrote if anything fails. sheet sends the photo through many themes without keeping anything
 * and draws the answers with drawSheet.
 */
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
#include "library/ArtDependencies.h"
#include "library/DiskQueue.h"
#include "library/History.h"
#include "library/LibraryFolder.h"
#include "library/Model.h"
#include "library/ModelManager.h"
#include "platform/DeploymentConfig.h"
#include "platform/Foundation.h"
#include "platform/Picture.h"
#include "platform/Services.h"
#include "platform/Vision.h"
#include "platform/photos/PictureInfo.h"
#include "platform/resources/Fonts.h"
#include "platform/resources/Resources.h"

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
#include <QPainter>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTemporaryFile>
#include <QTimeZone>
#include <QTimer>

#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace cli {

namespace {

// ---- output -------------------------------------------------------------------------------------------

struct Io {
    std::FILE* out;
    std::FILE* err;
    // The newline is added before conversion, so each call writes exactly one line.
    void print(const QString& text) const {
        std::fputs(qPrintable(text + QLatin1Char('\n')), out);
        std::fflush(out); // keeps the order with the progress lines on the error stream
    }
    void error(const QString& text) const {
        // Every error line carries the program-name prefix, and messages never end up on the
        // output stream.
        std::fputs(qPrintable(QStringLiteral("velumo-cli: ") + text + '\n'), err);
    }
    void json(const QJsonValue& value) const {
        // An array stays an array; any other value goes through toObject, so a scalar prints as an
        // empty object.
        const QJsonDocument doc =
            value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
        std::fputs(doc.toJson(QJsonDocument::Indented).constData(), out);
    }
};

// ---- arguments ----------------------------------------------------------------------------------------

struct Arguments {
    // The first argument that is not an option; later bare arguments go to positional.
    QString command;
    QStringList positional;
    // Holds one value per name, and an option given twice keeps the later value, because insert
    // replaces.
    QHash<QString, QString> values; // --name VALUE or --name=VALUE
    bool json = false;
    bool help = false;
    QString error;

    QString value(const QString& name, const QString& fallback = {}) const {
        return values.value(name, fallback);
    }
    bool has(const QString& name) const { return values.contains(name); }
};

// Only these names take values; any other "--" argument is refused by parse, and that includes
// "--json=1".
const QStringList kValueOptions = {"--library", "--config",  "--theme", "--strength", "--gender",
                                   "--ratio",   "--preview", "--out",   "--themes",   "--timeout"};

Arguments parse(const QStringList& arguments) {
    Arguments a;
    // Index 0 is skipped because it holds the program name.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        if (arg == QLatin1String("--json")) {
            a.json = true;
        } else if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            a.help = true;
        } else if (arg.startsWith(QLatin1String("--"))) {
            const qsizetype eq = arg.indexOf(QLatin1Char('='));
            // "--theme=Anime" splits at the "=" into the name "--theme" and the value "Anime";
            // without "=", the whole argument is the name.
            const QString name = eq > 0 ? arg.left(eq) : arg;
            if (!kValueOptions.contains(name)) {
                a.error = QStringLiteral("unknown option %1").arg(name);
                return a;
            }
            if (eq > 0) {
                a.values.insert(name, arg.mid(eq + 1));
            } else if (i + 1 < arguments.size()) {
                // The next argument is used as the value even if it starts with "--", so "--out
                // --json" stores "--json" as the output path.
                a.values.insert(name, arguments.at(++i));
            } else {
                a.error = QStringLiteral("%1 needs a value").arg(name);
                // Parsing stops at the first error, and the caller only checks error before
                // anything else.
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
  sheet PHOTO --out FILE [--themes A,B,…] [--strength 0..1] [--gender G]
                    the photo through every theme (or the listed ones) as a labelled contact sheet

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
  --timeout SECONDS   give up on the generation service after this long (default: the deployment's
                      deadlines, 30 s for the host look-up and 300 s for the generation)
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

const char* kSheetHelp = R"(Usage: velumo-cli sheet PHOTO --out FILE [options]

Sends the photo through every theme of the catalogue (or the listed ones) to the generation service and
draws the answers as a labelled contact sheet: the photo first, then one picture per theme. Each theme's
progress is printed as it finishes; a theme that fails is marked on the sheet and the others go on. Nothing
is kept in the library.

  --out FILE          the sheet (PNG or JPEG, by the name's extension)
  --themes A,B,…      these themes, in this order (velumo-cli themes lists them); default: all of them
  --strength S        the strength position, 0 … 1 (default 0.5: each theme's own strength)
  --gender G          auto (default: detected once on the photo), default, male or female
  --timeout SECONDS   give up on each theme's exchange with the service after this long
)";

// ---- helpers ------------------------------------------------------------------------------------------

bool waitFor(const std::function<bool()>& done, int timeoutMs = -1) {
    // The timer starts before the first check, so the timeout counts from the call and not from
    // the first event.
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timeoutMs >= 0 && timer.elapsed() > timeoutMs) {
            return false;
        }
        // Blocks for at most 50 ms waiting for events, so done() is checked again at least that
        // often even when nothing arrives. A timeout of -1 means wait forever.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

QImage readPhoto(const QString& path, const Io& io) {
    // Checked first so that a missing path gets its own message rather than a decoding problem.
    if (!QFileInfo(path).isFile()) {
        io.error(QStringLiteral("no photo at %1").arg(path));
        return {};
    }
    // As the app decodes a picked file: orientation applied, a huge photo reduced, a cut-short JPEG refused.
    const QImage photo = platform::decodePicture(path, {}, false);
    if (photo.isNull()) {
        // pictureProblem gives the specific reason when there is one; otherwise a generic message
        // is printed. Callers only test the returned image for null.
        const QString problem = platform::pictureProblem(path, path);
        io.error(problem.isEmpty() ? QStringLiteral("%1 could not be read").arg(path) : problem);
    }
    return photo;
}

// A strength position: a finite number from 0 to 1 (text that reads as "nan" or "inf" is none).
std::optional<double> strengthArgument(const Arguments& a) {
    bool ok = true;
    const double strength = a.value("--strength", "0.5").toDouble(&ok);
    if (!ok || !std::isfinite(strength) || strength < 0 || strength > 1) {
        return std::nullopt;
    }
    return strength;
}

// --timeout in milliseconds: 0 when not given, -1 when not a positive number of seconds (at most a day).
int timeoutArgument(const Arguments& a) {
    if (!a.has("--timeout")) {
        return 0;
    }
    bool ok = true;
    const double seconds = a.value("--timeout").toDouble(&ok);
    // Caps the value at a day, which keeps seconds*1000 within int: 86400 gives 86400000.
    if (!ok || !std::isfinite(seconds) || seconds <= 0 || seconds > 86400) {
        return -1;
    }
    // A tiny positive value such as 0.0004 s gives int(0.4) = 0, which is raised to 1 ms. The
    // result can then never be mistaken for 0, which means "not given".
    return std::max(1, int(seconds * 1000));
}

// Whether a file can be written at `path` (its folder exists and takes a new file; an existing file is
// replaced, a folder cannot be): found out before the generation is spent.
QString outProblem(const QString& path) {
    const QFileInfo info(path);
    if (info.isDir()) {
        return QStringLiteral("--out %1 is a folder; give a file name").arg(path);
    }
    const QFileInfo folder(info.absolutePath());
    if (!folder.isDir()) {
        return QStringLiteral("--out %1: the folder %2 does not exist").arg(path, folder.filePath());
    }
    // Opening a real file proves that the folder accepts a new one. QTemporaryFile removes the
    // probe when it goes out of scope.
    QTemporaryFile probe(folder.absoluteFilePath() + QStringLiteral("/.velumo-out-XXXXXX"));
    if (!probe.open()) {
        return QStringLiteral("--out %1: the folder %2 is not writable (%3)")
            .arg(path, folder.filePath(), probe.errorString());
    }
    return {};
}

QString genderText(std::optional<Model::Gender> g) {
    // An unset gender prints as "none" in both text and JSON output.
    return g ? Model::rawValue(*g) : QStringLiteral("none");
}

QJsonArray themeNames(const CSImageFilterCollectionList& list) {
    QJsonArray out;
    for (const auto& theme : list) {
        // displayName gives the label the app shows, which can differ from the catalogue name.
        out.append(QJsonObject{{"name", theme->name}, {"displayName", Constants::displayName(theme->name)}});
    }
    return out;
}

void loadLibraryAndWait() {
    ModelManager& manager = ModelManager::shared();
    manager.loadLibrary();
    // Waits without a limit, so a load that never reaches the loaded state would block the
    // command.
    waitFor([&] { return manager.loadState() == ModelManager::LoadState::loaded; });
    // The load's notifications are delivered on the main queue; let them run.
    QCoreApplication::processEvents();
}

// ---- SIGINT -------------------------------------------------------------------------------------------

int signalPipe[2] = {-1, -1};

// The handler only writes one byte, which is safe in a signal handler. The notifier on the read
// end does the cancelling later, inside the event loop. The write end is non-blocking, so the
// handler never stalls on a full pipe.
void onSignal(int) {
    const char c = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &c, 1);
}

// ---- commands -----------------------------------------------------------------------------------------

int themes(const Arguments& a, const Io& io) {
    // Each section reference points into the catalogue's lists, which are built once and never
    // change, so the pointers below stay valid.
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
            // The "(shown as …)" form appears only when the display name differs from the
            // catalogue name.
            io.print(shown == theme->name ? QStringLiteral("  %1").arg(theme->name)
                                          : QStringLiteral("  %1 (shown as \"%2\")").arg(theme->name, shown));
        }
    }
    return Success;
}

QJsonObject artJson(const ModelPtr& art) {
    // The date is in seconds since the epoch, possibly fractional. ×1000 turns it into
    // milliseconds, so 1.5 becomes 1500 ms, and it prints as UTC ISO text.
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
    // The pseudo-album of all arts comes first, from bonusModels, followed by the real albums in
    // history order.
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
    // absolutePath of the art folder is its parent, so the printed location is the folder that
    // contains it.
    io.print(QStringLiteral("Library in %1").arg(QFileInfo(library::artFolder()).absolutePath()));
    for (const auto& [name, arts] : albums) {
        io.print(
            QStringLiteral("%1 (%2 %3)").arg(name).arg(arts.size()).arg(arts.size() == 1 ? "art" : "arts"));
        for (const ModelPtr& art : arts) {
            // Reuses the JSON form so that the text lines and --json show the same date, theme and
            // path.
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
    // A missing result means the detector could not run at all. An empty list is a valid answer of
    // zero faces and carries on to the tally.
    if (!faces) {
        io.error(QStringLiteral("face detection cannot run (is the package opencv-data installed?)"));
        return Failure;
    }
    const auto& detector = analysis::AgeGenderDetection::shared();
    const QSizeF size = platform::pointSize(photo);
    QList<QList<float>> outputs;
    QJsonArray facesJson;
    for (const QRectF& box : *faces) {
        // Turns the normalised box into a rectangle in the photo's point size; that rectangle is
        // cropped and printed.
        const QRectF rect = analysis::AgeGenderDetection::faceRectangle(box, size);
        const QList<float> scores = detector.runModel(analysis::AgeGenderDetection::cropFace(photo, rect));
        outputs.append(scores);
        QJsonObject face{{"box", QJsonArray{box.x(), box.y(), box.width(), box.height()}},
                         {"rect", QJsonArray{rect.x(), rect.y(), rect.width(), rect.height()}}};
        // Scores are reported only when the model gives at least two values: index 0 is female and
        // index 1 is male.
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
        // A face without scores gives an empty object here, so its female and male values print as
        // 0.000.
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
    // A screen fit that gives no size leaves the frame 0×0.
    const QSizeF frame = result.fitSize(true, area.width(), area.height()).value_or(QSizeF(0, 0));
    const bool twin = art->preview == STVResultValues::Preview::twin;
    QSizeF pane = frame;
    if (twin) {
        // Before/After splits the frame along its longer layout: a column frame of 400×800 gives
        // two 400×400 panes, and a row frame of 800×400 gives two 400×400 panes side by side.
        pane = imaging::isColumn(frame) ? QSizeF(frame.width(), frame.height() / 2)
                                        : QSizeF(frame.width() / 2, frame.height());
    }
    const auto visible = [&](const QImage& picture) -> std::optional<QRectF> {
        // Each picture is fitted into one pane and only its visible part is recorded, as the
        // screen would record it.
        const imaging::PaneFit fit = imaging::paneFit(platform::pointSize(picture), pane);
        return imaging::visibleRect(fit.contentSize, 1.0, fit.contentOffset);
    };
    // The input pane exists only in Before/After; for Result it is recorded as absent.
    result.recordVisibleRect(true, twin ? visible(art->_imageInput->inputPicture()) : std::nullopt, area);
    result.recordVisibleRect(false, visible(art->imageOutput), area);
}

int create(const Arguments& a, const Io& io) {
    // Every check up to outProblem runs before any library or network work, so a usage error
    // leaves nothing behind.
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
    const std::optional<double> strengthGiven = strengthArgument(a);
    if (!strengthGiven) {
        io.error(QStringLiteral("--strength must be a number from 0 to 1"));
        return Usage;
    }
    const double strength = *strengthGiven;
    const int timeoutMs = timeoutArgument(a);
    if (timeoutMs < 0) {
        io.error(QStringLiteral("--timeout must be a number of seconds above 0"));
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
    // Each raw value defaults to the value named in the help text, so omitted options always
    // parse.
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
    // Only the allFilters section is searched, and the error message lists exactly that section.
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
    // Empty strings when not given, which leaves applyOptions to pick its own defaults.
    options.configPath = a.value("--config");
    options.libraryPath = a.value("--library");
    const QString problem = app::applyOptions(options);
    if (!problem.isEmpty()) {
        io.error(problem);
        return Usage;
    }
    // Services are configured from the settings that applyOptions has just applied; the order
    // matters.
    platform::configureServices(platform::DeploymentConfig::current());
    QString outPath = a.value("--out");
    if (outPath.isEmpty()) {
        const QFileInfo info(photoPath);
        // "/a/b/cat.v2.jpg" becomes "/a/b/cat.v2-velumo.jpeg": completeBaseName drops only the
        // last suffix.
        outPath = info.absoluteDir().filePath(info.completeBaseName() + QStringLiteral("-velumo.jpeg"));
    }
    // Checked here, before the art is started, so an unwritable destination never spends a
    // generation.
    if (const QString problem = outProblem(outPath); !problem.isEmpty()) {
        io.error(problem);
        return Usage;
    }

    generation::NetworkOpera::shared().start();
    loadLibraryAndWait();
    ModelManager& manager = ModelManager::shared();
    manager.newArt(theme->name);
    // newArt leaves the new art in manager.model; a null there means the theme could not start
    // one.
    const ModelPtr art = manager.model;
    if (!art) {
        io.error(QStringLiteral("the theme \"%1\" could not start an art").arg(themeName));
        return Failure;
    }
    art->attachInput(strength);
    // Writes the photo as the current art's input. The stored copy is read back to confirm the
    // write and to get the picture that is actually sent.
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
        // Detection reports through a callback, and the event loop has to run for it to arrive.
        // The wait has no limit.
        analysis::AgeGenderDetection::shared().detectArtGender([&](Model::Gender g) {
            found = g;
            detected = true;
        });
        waitFor([&] { return detected; });
        // The detected value goes through setGender, and the note prints the art's resulting
        // gender rather than the raw detection.
        art->setGender(found);
        genderNote = QStringLiteral("%1 (detected)").arg(genderText(art->gender));
    }
    if (!a.json) {
        io.print(QStringLiteral("theme: %1").arg(Constants::displayName(theme->name)));
        io.print(QStringLiteral("gender: %1").arg(genderNote));
    }

    generation::AnimeProcessHandle& handle = generation::AnimeProcessHandle::shared();
    // 0 passes "not given" on to the handle, which then keeps its own deadlines.
    handle.setDeadlineMs(timeoutMs);
    // The whole exchange with the service (look-up and generation) ends by --timeout.
    bool timedOut = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    // One timer covers both the host look-up and the generation. When it fires, it sets the flag
    // and cancels whatever the handle is doing.
    QObject::connect(&deadline, &QTimer::timeout, [&] {
        timedOut = true;
        handle.cancel();
    });
    if (timeoutMs > 0) {
        deadline.start(timeoutMs);
    }
    // Clearing the host first means the wait below ends only on a fresh look-up result (or the
    // timeout), never on a stale one.
    handle.setHostURL(QString());
    handle.loadHostURL();
    waitFor([&] { return !handle.hostURL().isEmpty() || timedOut; });

    bool interrupted = false;
    bool answered = false;
    QImage answer;
    int status = 0;
    QSocketNotifier interruptNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&interruptNotifier, &QSocketNotifier::activated, [&] {
        char c;
        [[maybe_unused]] const auto n = ::read(signalPipe[0], &c, 1);
        interrupted = true;
        // The notifier is created only now, so an interrupt during gender detection or the look-up
        // is not handled until the generation wait.
        handle.cancel(); // ends in the completion with no picture, even before the upload has started
    });
    // If the timeout fired during the look-up, nothing is sent and the completion never runs, so
    // the wait below must also end on !started.
    const bool started = !timedOut;
    if (started) {
        handle.process(input, art->parameters(), [&](const QImage& picture, int code) {
            answer = picture;
            status = code;
            answered = true;
        });
    }
    QElapsedTimer waited;
    waited.start();
    QTimer progress;
    const bool tty = ::isatty(fileno(io.err));
    QObject::connect(&progress, &QTimer::timeout, [&] {
        const QString line =
            QStringLiteral("waiting for the generation service … %1 s").arg(waited.elapsed() / 1000);
        // On a terminal, "\r" rewrites one line in place; otherwise each second adds a new line,
        // which keeps logs readable.
        std::fputs(qPrintable(tty ? QStringLiteral("\r") + line : line + QLatin1Char('\n')), io.err);
        std::fflush(io.err);
    });
    progress.start(1000);
    waitFor([&] { return answered || !started; });
    progress.stop();
    deadline.stop();
    // A rewritten line is left without a newline, so one is added, but only if at least one
    // progress line was printed.
    if (tty && waited.elapsed() >= 1000) {
        std::fputs("\n", io.err);
    }
    // Known once the prepared request went out, which happens after `process` has returned.
    const QVariant sent = handle.lastSentParameters().value(QStringLiteral("strength"));
    if (!interrupted && sent.isValid() && !a.json) {
        io.print(QStringLiteral("strength sent: %1").arg(sent.toDouble(), 0, 'f', 3));
    }

    // Outcomes are checked in this order: interrupt first, then timeout, then the service's
    // status. A timeout that still produced a picture goes on to be kept.
    if (interrupted) {
        discard();
        io.error(QStringLiteral("interrupted; the library is as it was"));
        return Interrupted;
    }
    if (timedOut && answer.isNull()) {
        discard();
        io.error(QStringLiteral("no answer from the generation service within %1 s (--timeout); the library "
                                "is as it was")
                     .arg(timeoutMs / 1000.0));
        return NoAnswer;
    }
    if (answer.isNull()) {
        discard();
        // Each failure kind ends with its own exit status: refused content, no usable answer, or
        // any other status.
        if (status == 403) {
            io.error(QStringLiteral(
                "The result image contains NSFW content. Please try again or edit your prompt."));
            return Refused;
        }
        if (status == 200) {
            // A 200 without a picture is blamed on the connection when the network monitor reports
            // it as down.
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
    const QString outputFile = library::artFilePath(art->outputName);
    // Whatever of the art reached the disk goes when it cannot be kept whole: the library stays as it was.
    const auto discardArt = [&] {
        // Pending disk writes finish first, so a queued write cannot recreate a file after it has
        // been removed.
        library::waitForDiskWrites();
        for (const QString& name : {art->inputName, art->outputName, art->previewName()}) {
            QFile::remove(library::artFilePath(name));
        }
    };
    // The picture is on disk before commitArt, so the index never names an output file that is
    // missing.
    if (!library::writePicture(answer, outputFile)) {
        discardArt();
        io.error(QStringLiteral("the generated picture could not be written to %1 (is the disk full?); the "
                                "library is as it was")
                     .arg(outputFile));
        return Failure;
    }
    art->imageOutput = answer;
    art->imageSize = platform::pointSize(answer);
    // Adjustments go back to their committed values before the commit, so the art is saved with
    // them.
    STVResult::shared().revertAdjusts();
    std::optional<bool> saved;
    manager.commitArt([&saved](bool written) { saved = written; });
    // Waits until the commit's callback reports whether the index was written.
    waitFor([&] { return saved.has_value(); });
    if (!*saved) {
        discardArt();
        io.error(QStringLiteral("the library index %1 could not be written (is the disk full or the folder "
                                "read-only?); the library is as it was")
                     .arg(library::indexPath()));
        return Failure;
    }

    // The ratio and preview are set only after the art is kept, so they affect the exported frame
    // and not the saved art.
    STVResult::shared().setRatio(*ratio, *preview, false);
    // A virtual gallery of a quarter of the picture's size: the export (4 pixels per point) keeps the
    // generated picture's resolution.
    const QSizeF outSize = platform::pointSize(answer);
    // outSize 1000×1600 gives a 250×400 area for Result, which exports at 4 px per point back to
    // 1000×1600. Before/After gives a 500×400 area.
    const QSizeF area = *preview == STVResultValues::Preview::twin
                            ? QSizeF(outSize.width() / 2, outSize.height() / 4)
                            : QSizeF(outSize.width() / 4, outSize.height() / 4);
    frameAsTheScreenWould(art, area);
    const QImage framed = STVResult::shared().composeFinal();
    // From here on, a failure leaves the kept art in place. Only the export is reported as failed.
    if (framed.isNull() || !platform::writeJpeg(framed, outPath)) {
        io.error(QStringLiteral("the framed picture could not be written to %1 (the art is kept in the "
                                "library)")
                     .arg(outPath));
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

// ---- sheet -------------------------------------------------------------------------------------------

// The sheet's layout: cells of a fixed width in up to five columns, the photo first; each cell holds its
// picture fitted into a box of `kSheetBox` and a label strip below it.
constexpr int kSheetColumns = 5;
// Cells are 256 points wide; the picture box is 320 high and the label strip adds 44, so each cell
// is 364 high.
const QSize kSheetBox(256, 320);
constexpr int kSheetLabel = 44, kSheetGap = 12, kSheetTitle = 56;

struct SheetCell {
    QString label;
    QImage picture;  // null when the theme failed
    QString failure; // why, for a failed theme
};

QImage drawSheet(const QString& title, const QList<SheetCell>& cells) {
    platform::fonts::loadApplicationFonts(platform::Resources::shared());
    // sheet always passes the photo cell, so there is at least one column. 7 cells give 5 columns
    // and 2 rows.
    const int columns = std::min<int>(kSheetColumns, static_cast<int>(cells.size()));
    const int rows = (static_cast<int>(cells.size()) + columns - 1) / columns;
    const int cellHeight = kSheetBox.height() + kSheetLabel;
    // 7 cells give a width of 12 + 5×(256+12) = 1352 and a height of 56 + 2×(364+12) = 808.
    QImage sheet(kSheetGap + columns * (kSheetBox.width() + kSheetGap),
                 kSheetTitle + rows * (cellHeight + kSheetGap), QImage::Format_RGB32);
    sheet.fill(QColor(0xF4, 0xF4, 0xF6));
    QPainter p(&sheet);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setPen(QColor(0x12, 0x12, 0x17));
    p.setFont(platform::fonts::font(QStringLiteral("Outfit-SemiBold"), 13));
    p.drawText(QRect(kSheetGap, 0, sheet.width() - 2 * kSheetGap, kSheetTitle),
               Qt::AlignLeft | Qt::AlignVCenter, title);
    for (qsizetype i = 0; i < cells.size(); ++i) {
        const SheetCell& cell = cells[i];
        // Cells fill row by row: cell 6 lands in column 1, row 1, at (12+268, 56+376) = (280,
        // 432).
        const QPoint origin(kSheetGap + static_cast<int>(i % columns) * (kSheetBox.width() + kSheetGap),
                            kSheetTitle + static_cast<int>(i / columns) * (cellHeight + kSheetGap));
        const QRect box(origin, kSheetBox);
        p.fillRect(box, QColor(0xE8, 0xE8, 0xED));
        if (!cell.picture.isNull()) {
            const QImage fitted =
                cell.picture.scaled(kSheetBox, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            p.drawImage(QPoint(box.x() + (box.width() - fitted.width()) / 2,
                               box.y() + (box.height() - fitted.height()) / 2),
                        fitted);
        } else {
            // A failed theme: a red cross over the empty box and the reason.
            const QColor red(0xD9, 0x30, 0x25);
            p.setPen(QPen(red, 6));
            // Inset by half the 6-point pen, so the outline stays inside the grey box.
            p.drawRect(box.adjusted(3, 3, -3, -3));
            p.drawLine(box.topLeft() + QPoint(40, 40), box.bottomRight() - QPoint(40, 40));
            p.drawLine(box.topRight() + QPoint(-40, 40), box.bottomLeft() + QPoint(40, -40));
            p.setPen(red);
            p.setFont(platform::fonts::font(QStringLiteral("Outfit-Medium"), 10));
            // The reason is drawn word-wrapped at the bottom of the box, below the cross.
            p.drawText(box.adjusted(12, 0, -12, -12), Qt::AlignHCenter | Qt::AlignBottom | Qt::TextWordWrap,
                       cell.failure);
        }
        // Pen and font are reset for each label, because a failed cell leaves them red and
        // smaller.
        p.setPen(QColor(0x12, 0x12, 0x17));
        p.setFont(platform::fonts::font(QStringLiteral("Outfit-Medium"), 11));
        p.drawText(QRect(origin.x(), box.bottom() + 1, kSheetBox.width(), kSheetLabel),
                   Qt::AlignHCenter | Qt::AlignVCenter, cell.label);
    }
    p.end();
    return sheet;
}

QString failureText(int status) {
    switch (status) {
    case 403:
        return QStringLiteral("refused content (403)");
    case 200:
    // Status 0 means the completion ran without a code being set; like 200 it means no picture
    // came back.
    case 0:
        return QStringLiteral("no usable answer");
    default:
        return QStringLiteral("status %1").arg(status);
    }
}

int sheet(const Arguments& a, const Io& io) {
    if (a.positional.size() != 1) {
        io.error(QStringLiteral("sheet needs exactly one PHOTO (velumo-cli sheet --help)"));
        return Usage;
    }
    const QString outPath = a.value("--out");
    if (outPath.isEmpty()) {
        io.error(QStringLiteral("sheet needs --out FILE (a .png or .jpeg name)"));
        return Usage;
    }
    const QString suffix = QFileInfo(outPath).suffix().toLower();
    // The suffix is checked before anything else, because it picks the image format when the sheet
    // is saved.
    if (suffix != QLatin1String("png") && suffix != QLatin1String("jpg") && suffix != QLatin1String("jpeg")) {
        io.error(QStringLiteral("--out must name a .png, .jpg or .jpeg file"));
        return Usage;
    }
    const std::optional<double> strengthGiven = strengthArgument(a);
    if (!strengthGiven) {
        io.error(QStringLiteral("--strength must be a number from 0 to 1"));
        return Usage;
    }
    const double strength = *strengthGiven;
    const int timeoutMs = timeoutArgument(a);
    if (timeoutMs < 0) {
        io.error(QStringLiteral("--timeout must be a number of seconds above 0"));
        return Usage;
    }
    if (const QString problem = outProblem(outPath); !problem.isEmpty()) {
        io.error(problem);
        return Usage;
    }
    const QString genderArg = a.value("--gender", "auto");
    std::optional<Model::Gender> gender;
    if (genderArg != QLatin1String("auto")) {
        gender = Model::genderFromRawValue(genderArg);
        if (!gender) {
            io.error(QStringLiteral("--gender must be auto, default, male or female"));
            return Usage;
        }
    }
    const catalogue::Catalogue& catalogue = catalogue::Catalogue::shared();
    QList<ThemePtr> themes;
    if (a.has("--themes")) {
        // Empty pieces are skipped and names are trimmed, so "A, B," asks for A and B. Names
        // resolve against allFilters only, and the first unknown name stops the command.
        for (const QString& name : a.value("--themes").split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const auto theme = catalogue.themeNamed(name.trimmed());
            if (!theme) {
                QStringList known;
                for (const auto& t : catalogue.allFilters()) {
                    known << t->name;
                }
                io.error(QStringLiteral("no theme named \"%1\"; the themes are: %2")
                             .arg(name.trimmed(), known.join(", ")));
                return Usage;
            }
            themes.append(theme);
        }
    } else {
        themes = catalogue.allFilters();
    }
    // Reached when --themes holds only commas or blanks, or when the catalogue has no themes.
    if (themes.isEmpty()) {
        io.error(QStringLiteral("--themes names no theme"));
        return Usage;
    }
    const QImage photo = readPhoto(a.positional.first(), io);
    if (photo.isNull()) {
        return Usage;
    }
    app::AppOptions options;
    options.configPath = a.value("--config");
    options.libraryPath = a.value("--library");
    const QString problem = app::applyOptions(options);
    if (!problem.isEmpty()) {
        io.error(problem);
        return Usage;
    }
    platform::configureServices(platform::DeploymentConfig::current());
    generation::NetworkOpera::shared().start();

    QString genderNote = QStringLiteral("given");
    if (!gender) {
        // Detected once, synchronously, on the original photo, and the same gender is used for
        // every theme.
        gender = Model::genderFromRawValue(QString::fromLatin1(
            analysis::genderName(analysis::AgeGenderDetection::shared().detectGenderNow(photo))));
        genderNote = QStringLiteral("detected");
    }
    io.print(QStringLiteral("%1 theme%2, gender %3 (%4), strength %5")
                 .arg(themes.size())
                 .arg(themes.size() == 1 ? "" : "s")
                 .arg(genderText(gender), genderNote)
                 .arg(strength, 0, 'f', 2));

    generation::AnimeProcessHandle& handle = generation::AnimeProcessHandle::shared();
    handle.setDeadlineMs(timeoutMs);
    handle.setHostURL(QString());
    handle.loadHostURL();
    // The look-up wait has no limit here; --timeout reaches only the handle's per-exchange
    // deadline.
    waitFor([&] { return !handle.hostURL().isEmpty(); });

    bool interrupted = false;
    QSocketNotifier interruptNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&interruptNotifier, &QSocketNotifier::activated, [&] {
        char c;
        [[maybe_unused]] const auto n = ::read(signalPipe[0], &c, 1);
        interrupted = true;
        handle.cancel();
    });

    // The photo is always the first cell. drawSheet relies on at least one cell being present.
    QList<SheetCell> cells{{QStringLiteral("Photo"), photo, {}}};
    int made = 0;
    for (qsizetype i = 0; i < themes.size() && !interrupted; ++i) {
        const ThemePtr& theme = themes[i];
        // The parameters exactly as an art of this theme would send them; a seed of the theme's own, so
        // that the same photo gives the same sheet.
        const ModelPtr art = Model::create();
        const library::deps::ThemeRequest request = library::deps::themeRequest(*theme);
        art->prompt = request.prompt;
        art->negative_prompt = request.negative_prompt;
        art->modelName = request.modelName;
        art->scale = request.scale;
        art->num_inference_steps = request.num_inference_steps;
        art->_default = library::deps::themeSet(*theme, Model::Gender::_default);
        art->male = library::deps::themeSet(*theme, Model::Gender::male);
        art->female = library::deps::themeSet(*theme, Model::Gender::female);
        art->theme = theme;
        art->attachInput(strength);
        art->setGender(gender);
        // qHash with a fixed seed depends only on the name, and % 1000001 keeps the value in 0 …
        // 1000000, the same range create uses.
        art->seed = static_cast<qint64>(qHash(theme->name, 7) % 1000001);

        QElapsedTimer took;
        took.start();
        bool answered = false;
        QImage answer;
        int status = 0;
        // The original photo is sent directly and is not stored as an art input.
        handle.process(photo, art->parameters(), [&](const QImage& picture, int code) {
            answer = picture;
            status = code;
            answered = true;
        });
        // Waits only for the completion. An interrupt cancels the handle, which ends in the
        // completion, and the loop then stops.
        waitFor([&] { return answered; });
        const QString name = Constants::displayName(theme->name);
        const QString step = QStringLiteral("[%1/%2] %3").arg(i + 1).arg(themes.size()).arg(name);
        if (interrupted) {
            break;
        }
        if (answer.isNull()) {
            const QString why = failureText(status);
            io.print(QStringLiteral("%1: failed, %2").arg(step, why));
            cells.append({name, QImage(), why});
        } else {
            io.print(QStringLiteral("%1: done in %2 s").arg(step).arg(took.elapsed() / 1000.0, 0, 'f', 1));
            cells.append({name, answer, {}});
            ++made;
        }
    }
    if (interrupted) {
        io.error(QStringLiteral("interrupted; no sheet written"));
        return Interrupted;
    }
    const QImage drawn = drawSheet(QStringLiteral("%1 — strength %2, %3")
                                       .arg(QFileInfo(a.positional.first()).fileName())
                                       .arg(strength, 0, 'f', 2)
                                       .arg(genderText(gender)),
                                   cells);
    // .jpg and .jpeg both save as JPG; quality 90 is passed for either format.
    if (!drawn.save(outPath, suffix == QLatin1String("png") ? "PNG" : "JPG", 90)) {
        io.error(QStringLiteral("the sheet could not be written to %1").arg(outPath));
        return Failure;
    }
    io.print(QStringLiteral("sheet: %1 (%2 × %3, %4 of %5 themes)")
                 .arg(QFileInfo(outPath).absoluteFilePath())
                 .arg(drawn.width())
                 .arg(drawn.height())
                 .arg(made)
                 .arg(themes.size()));
    // The sheet is still written, with every theme marked, but the exit status reports that no
    // answer came.
    if (made == 0) {
        io.error(QStringLiteral("no theme could be made; every one is marked as failed on the sheet"));
        return NoAnswer;
    }
    return Success;
}

} // namespace

int run(const QStringList& arguments, std::FILE* out, std::FILE* err) {
    const Io io{out, err};
    const Arguments a = parse(arguments);
    // A parse error wins over --help, so "velumo-cli --bogus --help" reports the error.
    if (!a.error.isEmpty()) {
        io.error(a.error + QStringLiteral(" (velumo-cli --help)"));
        return Usage;
    }
    const QHash<QString, const char*> helps{{"create", kCreateHelp},
                                            {"themes", kThemesHelp},
                                            {"library", kLibraryHelp},
                                            {"detect", kDetectHelp},
                                            {"sheet", kSheetHelp}};
    // With no command, the global help goes to the error stream as a usage error. With --help and
    // an unknown command, it goes to the output stream as success.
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
        // Set before any command touches the library, so themes, library and detect read the
        // chosen folder too.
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
    // A write past a file-size limit then fails and is reported like a full disk, instead of ending the
    // program half way through a creation.
    std::signal(SIGXFSZ, SIG_IGN);
    // If the pipe cannot be made, no handlers are installed and SIGINT/SIGTERM keep their default
    // behaviour. The file descriptors are not inherited by child processes.
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
    }
    if (a.command == QLatin1String("sheet")) {
        return sheet(a, io);
    }
    // Every other known command has returned by now, so create is the only one left.
    return create(a, io);
}

} // namespace cli
