// Prints the picture types this machine's Qt reads, and where each comes from, for the package test: one
// line "builtin MIME" for each type Qt Gui reads by itself, and "PLUGIN-FILE MIME" for each type of each
// image-format plug-in Qt would load. The desktop entry may list exactly the types whose plug-ins come with
// packages the app depends on.
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonObject>
#include <QPluginLoader>
#include <QSet>

#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    QSet<QByteArray> fromPlugins;
    QStringList lines;
    const QStringList pluginRoots = QCoreApplication::libraryPaths();
    for (const QString& root : pluginRoots) {
        const QDir dir(root + QStringLiteral("/imageformats"));
        for (const QFileInfo& file : dir.entryInfoList({QStringLiteral("*.so")}, QDir::Files)) {
            const QJsonObject meta = QPluginLoader(file.absoluteFilePath())
                                         .metaData()
                                         .value(QStringLiteral("MetaData"))
                                         .toObject();
            QSet<QString> types;
            for (const QJsonValue& type : meta.value(QStringLiteral("MimeTypes")).toArray())
                types.insert(type.toString());
            for (const QString& type : std::as_const(types)) {
                fromPlugins.insert(type.toLatin1());
                lines.append(file.canonicalFilePath() + QLatin1Char(' ') + type);
            }
        }
    }
    const QList<QByteArray> readable = QImageReader::supportedMimeTypes();
    for (const QByteArray& type : readable)
        if (!fromPlugins.contains(type))
            lines.append(QStringLiteral("builtin ") + QString::fromLatin1(type));
    lines.sort();
    for (const QString& line : std::as_const(lines))
        std::printf("%s\n", qPrintable(line));
    return readable.isEmpty() ? 1 : 0;
}
