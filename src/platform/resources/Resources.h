// The application's resources: documents found by their full file name, pictures and named colours found by
// name, and the font files. They live in one folder on disk, laid out as the repository's `resources/`:
//
//   <root>/catalogue/, <root>/animations/, …   documents, found by full file name in the root or any direct
//                                               sub-folder ("datas.json", "Nubo_Loading.json", …)
//   <root>/pictures/**, <root>/icons/**         pictures, found by name without extension (".jpg", ".jpeg",
//                                               ".png"), in any depth of sub-folder
//   <root>/colors/colors.json                   the named-colour table: { "Purple": { "light": "#RRGGBB",
//                                               "dark": "#RRGGBB" }, … } ("#AARRGGBB" allowed)
//   <root>/fonts/*.ttf, *.otf                   font files loaded at start (Fonts.h)
//
// Which folder is the root (Resources::shared()): the environment variable VELUMO_RESOURCES when set;
// otherwise <executable dir>/../share/velumo/resources (the installed layout), <executable dir>/resources,
// and last the source tree's resources/ of the build (so the app and the tests run from the build tree
// without an install step). The installed app and the tests therefore read the same files.
//
// Names are names, not paths: a name or file name holding a path separator, or "." / "..", finds nothing.
// Every member is thread-safe; pictures may be looked up and decoded on any thread.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

enum class Appearance { Light, Dark };

// A colour of the palette with its light and dark values.
struct NamedColor {
    QString name;
    QColor light;
    QColor dark;

    QColor resolved(Appearance appearance) const { return appearance == Appearance::Dark ? dark : light; }
    bool operator==(const NamedColor& other) const = default;
};

class Resources;

// A picture of the asset catalogue: found by name when made, decoded on first use and kept in a bounded
// cache shared by all handles, so a catalogue of hundreds of sample pictures costs memory only for what is
// shown. A default-made handle is the absent picture.
class AssetPicture {
public:
    AssetPicture() = default;

    bool isNull() const { return m_path.isEmpty(); }
    explicit operator bool() const { return !isNull(); }
    // The name it was looked up by, and the file found for it.
    const QString& name() const { return m_name; }
    const QString& path() const { return m_path; }

    // The decoded picture (orientation applied); a null QImage when absent or undecodable.
    QImage image() const;

    // Two handles are equal pictures when they show the same file (both absent counts as equal).
    bool operator==(const AssetPicture& other) const { return m_path == other.m_path; }

private:
    friend class Resources;
    AssetPicture(QString name, QString path)
        : m_name(std::move(name))
        , m_path(std::move(path)) {}

    QString m_name;
    QString m_path;
};

class Resources {
public:
    // The resources of this process (see the top of this file for the folder chosen).
    static const Resources& shared();
    // The folder shared() uses, without building it.
    static QString defaultRoot();

    explicit Resources(QString root);
    ~Resources();
    Resources(const Resources&) = delete;
    Resources& operator=(const Resources&) = delete;

    const QString& root() const { return m_root; }

    // Absolute path of a document by its full file name ("datas.json"); empty when there is none.
    QString pathForResource(const QString& fileName) const;
    // The document's bytes / its text decoded as UTF-8; nullopt when missing or unreadable.
    std::optional<QByteArray> dataForResource(const QString& fileName) const;
    std::optional<QString> textForResource(const QString& fileName) const;

    // A picture by name; the absent picture when none of that name exists.
    AssetPicture picture(const QString& name) const;
    // Every picture name the resources hold.
    QStringList pictureNames() const;

    // A colour of the named-colour table; nullopt when the table has no such name (a packaging fault for
    // every name the application uses: the resource-integrity test checks them).
    std::optional<NamedColor> color(const QString& name) const;
    QStringList colorNames() const;
    // A named colour for drawing: the table's value, or a loud magenta with a warning when the name is
    // missing, so a packaging fault shows on screen instead of passing as black.
    QColor colorValue(const QString& name, Appearance appearance) const;

    // Absolute paths of the font files, sorted.
    QStringList fontFiles() const;

private:
    // Built once in the constructor and never changed, so reads need no lock.
    QString m_root;
    QHash<QString, QString> m_documents; // full file name → path
    QHash<QString, QString> m_pictures;  // name → path
    QHash<QString, NamedColor> m_colors;
    QStringList m_fonts;
};

// True when `name` can name a resource: not empty, no path separator, not "." or "..".
bool isPlainResourceName(const QString& name);

} // namespace platform
