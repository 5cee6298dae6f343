/*
 * Builds an index of the resource folder on disk and answers lookups from it. The constructor
 * scans the folder once: documents by file name, pictures by base name, colours from the JSON
 * table, and the font file paths. After that the maps are only read. Picture pixels are not loaded
 * during the scan; AssetPicture::image decodes on demand into one process-wide cache guarded by a
 * mutex and bounded by decoded size. shared() builds a single instance from defaultRoot() on first
 * use.
 */
#include "platform/resources/Resources.h"

#include "platform/Picture.h"

#include <QCache>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QtDebug>

#include <algorithm>

namespace platform {

namespace {

const QStringList kPictureFolders = {QStringLiteral("pictures"), QStringLiteral("icons")};
const QStringList kPictureSuffixes = {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png")};

// Decoded pictures, shared by every handle of every Resources. Bounded by decoded size so that browsing the
// whole catalogue does not keep every sample picture in memory.
struct DecodeCache {
    QMutex mutex;
    // Maximum total cost 96 × 1024 KiB, so about 96 MiB of decoded pixels; QCache drops the least
    // recently used entries past that.
    QCache<QString, QImage> images{96 * 1024}; // cost in KiB
};

DecodeCache& decodeCache() {
    static DecodeCache* cache = new DecodeCache; // lives for the whole process; used from any thread
    return *cache;
}

QString executableDir() {
    if (QCoreApplication::instance() != nullptr) {
        return QCoreApplication::applicationDirPath();
    }
    // With no application object, the executable's own path is read from Linux's /proc/self/exe,
    // and section(…, 0, -2) drops the file name: "/opt/app/bin/prog" gives "/opt/app/bin".
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
}

std::optional<QColor> parseColor(const QJsonValue& value) {
    if (!value.isString()) {
        return std::nullopt;
    }
    const QString text = value.toString();
    // Only the two hexadecimal forms: QColor would also take SVG names, which would hide a typo.
    static const QRegularExpression hex(QStringLiteral("^#([0-9A-Fa-f]{6}|[0-9A-Fa-f]{8})$"));
    if (!hex.match(text).hasMatch()) {
        return std::nullopt;
    }
    const QColor color = QColor::fromString(text);
    return color.isValid() ? std::optional<QColor>(color) : std::nullopt;
}

} // namespace

bool isPlainResourceName(const QString& name) {
    // The NUL check keeps a name that would be cut short at the file-system level from finding a
    // different file.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

QImage AssetPicture::image() const {
    if (isNull()) {
        return {};
    }
    DecodeCache& cache = decodeCache();
    {
        QMutexLocker lock(&cache.mutex);
        if (const QImage* hit = cache.images.object(m_path)) {
            // A copy of the cached image is returned, so a later eviction, which deletes the
            // cached object, cannot affect the caller.
            return *hit;
        }
    }
    // Decoded outside the lock: two threads may decode the same file once each, which is harmless.
    const QImage decoded = pictureFromFile(m_path);
    if (decoded.isNull()) {
        qWarning("resources: picture \"%s\" (%s) cannot be decoded", qPrintable(m_name), qPrintable(m_path));
        return {};
    }
    QMutexLocker lock(&cache.mutex);
    // The cache owns the new QImage. Cost is in KiB, at least 1: a 1000×1000 ARGB32 picture is
    // 4,000,000 bytes, cost 3906. An image costing more than the whole cache is not kept, but the
    // decoded copy is still returned.
    cache.images.insert(m_path, new QImage(decoded), std::max<qsizetype>(1, decoded.sizeInBytes() / 1024));
    return decoded;
}

QString Resources::defaultRoot() {
    const QString fromEnvironment = qEnvironmentVariable("VELUMO_RESOURCES");
    if (!fromEnvironment.isEmpty()) {
        return QDir(fromEnvironment).absolutePath();
    }
    const QString exe = executableDir();
    const QStringList candidates = {exe + QStringLiteral("/../share/velumo/resources"),
                                    exe + QStringLiteral("/resources")};
    for (const QString& candidate : candidates) {
        if (QFileInfo(candidate + QStringLiteral("/catalogue")).isDir()) {
            // canonicalPath resolves the "/.." of the installed layout into a plain absolute path.
            // A folder counts as the root only if it has a catalogue sub-folder.
            return QDir(candidate).canonicalPath();
        }
    }
    // Last resort, taken without checking that it exists; the constructor warns when it does not.
    return QStringLiteral(VELUMO_SOURCE_RESOURCES_DIR);
}

const Resources& Resources::shared() {
    // Never deleted, so the instance outlives every other static and stays valid for threads that
    // are still running at exit.
    static const Resources* resources = new Resources(defaultRoot()); // thread-safe one-time creation
    return *resources;
}

Resources::Resources(QString root)
    : m_root(std::move(root)) {
    const QDir rootDir(m_root);
    if (!rootDir.exists()) {
        qWarning("resources: folder %s does not exist; set VELUMO_RESOURCES to the resources folder",
                 qPrintable(m_root));
        // The instance stays usable but empty: every lookup finds nothing.
        return;
    }

    // Documents: the root first, then each direct sub-folder in name order; the first file of a name wins.
    QStringList documentFolders = {m_root};
    const QStringList subFolders = rootDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& sub : subFolders) {
        documentFolders.append(rootDir.filePath(sub));
    }
    for (const QString& folder : documentFolders) {
        const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files, QDir::Name);
        for (const QFileInfo& file : files) {
            // Because the root comes first and sub-folders follow in name order, a file in the
            // root hides one with the same name deeper down.
            if (!m_documents.contains(file.fileName())) {
                m_documents.insert(file.fileName(), file.absoluteFilePath());
            }
        }
    }

    for (const QString& folder : kPictureFolders) {
        QStringList paths;
        QDirIterator it(rootDir.filePath(folder), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            paths.append(it.next());
        }
        // Sorting makes the duplicate rule repeatable: within a folder the path that sorts first
        // wins, and pictures/ is scanned before icons/.
        paths.sort();
        for (const QString& path : paths) {
            const QFileInfo info(path);
            if (!kPictureSuffixes.contains(info.suffix().toLower())) {
                continue;
            }
            // The name is everything before the last dot, so "a.b.png" is found as "a.b", and
            // "x.jpg" and "x.png" collide.
            const QString name = info.completeBaseName();
            if (m_pictures.contains(name)) {
                qWarning("resources: two pictures named \"%s\"; using %s", qPrintable(name),
                         qPrintable(m_pictures.value(name)));
                continue;
            }
            m_pictures.insert(name, info.absoluteFilePath());
        }
    }

    QFile colorFile(rootDir.filePath(QStringLiteral("colors/colors.json")));
    if (colorFile.open(QIODevice::ReadOnly)) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(colorFile.readAll(), &error);
        // Only warned; a non-object document gives an empty object, so the loop below adds
        // nothing. A missing file is silent.
        if (!doc.isObject()) {
            qWarning("resources: %s is not a JSON object (%s)", qPrintable(colorFile.fileName()),
                     qPrintable(error.errorString()));
        }
        const QJsonObject table = doc.object();
        for (auto it = table.begin(); it != table.end(); ++it) {
            // An entry that is not an object becomes empty and fails the check below with a
            // warning.
            const QJsonObject entry = it.value().toObject();
            const std::optional<QColor> light = parseColor(entry.value(QStringLiteral("light")));
            const std::optional<QColor> dark = parseColor(entry.value(QStringLiteral("dark")));
            if (!light || !dark) {
                qWarning("resources: colour \"%s\" needs \"light\" and \"dark\" as #RRGGBB or #AARRGGBB",
                         qPrintable(it.key()));
                continue;
            }
            m_colors.insert(it.key(), NamedColor{it.key(), *light, *dark});
        }
    }

    const QFileInfoList fonts =
        QDir(rootDir.filePath(QStringLiteral("fonts")))
            .entryInfoList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files, QDir::Name);
    for (const QFileInfo& font : fonts) {
        m_fonts.append(font.absoluteFilePath());
    }
}

Resources::~Resources() = default;

QString Resources::pathForResource(const QString& fileName) const {
    // Non-plain names are rejected before the lookup, and a missing name gives an empty string
    // from value().
    return isPlainResourceName(fileName) ? m_documents.value(fileName) : QString();
}

std::optional<QByteArray> Resources::dataForResource(const QString& fileName) const {
    const QString path = pathForResource(fileName);
    if (path.isEmpty()) {
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("resources: cannot read %s: %s", qPrintable(path), qPrintable(file.errorString()));
        // A missing document returns nullopt silently; only a file that exists but cannot be
        // opened is logged.
        return std::nullopt;
    }
    return file.readAll();
}

std::optional<QString> Resources::textForResource(const QString& fileName) const {
    const std::optional<QByteArray> data = dataForResource(fileName);
    if (!data) {
        return std::nullopt;
    }
    // Invalid UTF-8 sequences are replaced by the decoder rather than failing the call.
    return QString::fromUtf8(*data);
}

AssetPicture Resources::picture(const QString& name) const {
    if (!isPlainResourceName(name)) {
        return {};
    }
    const QString path = m_pictures.value(name);
    // The handle holds only name and path; nothing is decoded until image() is called.
    return path.isEmpty() ? AssetPicture() : AssetPicture(name, path);
}

QStringList Resources::pictureNames() const {
    QStringList names = m_pictures.keys();
    names.sort();
    return names;
}

std::optional<NamedColor> Resources::color(const QString& name) const {
    const auto it = m_colors.constFind(name);
    if (it == m_colors.constEnd()) {
        return std::nullopt;
    }
    return *it;
}

QStringList Resources::colorNames() const {
    QStringList names = m_colors.keys();
    names.sort();
    return names;
}

QColor Resources::colorValue(const QString& name, Appearance appearance) const {
    if (const std::optional<NamedColor> found = color(name)) {
        return found->resolved(appearance);
    }
    qWarning("resources: no colour named \"%s\" in %s/colors/colors.json", qPrintable(name),
             qPrintable(m_root));
    // Magenta stands out on screen, unlike black or a transparent colour.
    return QColor(255, 0, 255);
}

QStringList Resources::fontFiles() const {
    return m_fonts;
}

} // namespace platform
