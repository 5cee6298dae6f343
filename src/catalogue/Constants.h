// The catalogue documents and the display-name table.
//
// A catalogue document ("all_filter_default.json", "all_filter_male.json", "all_filter_female.json") is laid
// out like an exported collection of web requests: { "item": [ { "name": theme, "request": { "body": {
// "formdata": [ …, { "value": "<the parameter object as JSON text>" } ] } } }, … ] }. Only that path is read.
#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMutex>
#include <QString>

#include <optional>

namespace platform {
class Resources;
}

namespace catalogue {

inline constexpr const char* DEFAULT_DOCUMENT = "all_filter_default.json";
inline constexpr const char* MALE_DOCUMENT = "all_filter_male.json";
inline constexpr const char* FEMALE_DOCUMENT = "all_filter_female.json";

// The parsed catalogue documents of one resources folder. Each document is parsed at most once (when it
// can be read; an unreadable one is tried again at the next look-up and nothing is cached for it); a
// look-up then scans the cached item list. Safe from any thread: the section lists may be built first by
// the library's background load.
class FilterDocuments {
public:
    // The documents of Resources::shared().
    static FilterDocuments& shared();

    explicit FilterDocuments(const platform::Resources& resources);

    // The parameter object of `themeName` in the document `fileName`: the first item whose name equals the
    // theme's once every blank of both is replaced by "_" (case-sensitive); nullopt when none matches or
    // the document cannot be read.
    std::optional<QJsonObject> parameters(const QString& fileName, const QString& themeName);

    // How many times a document was read and parsed successfully (for tests and benchmarks).
    int parseCount() const;

private:
    std::optional<QJsonArray> items(const QString& fileName);

    const platform::Resources& m_resources;
    mutable QMutex m_mutex;
    QHash<QString, QJsonArray> m_documentCache;
    int m_parseCount = 0;
};

} // namespace catalogue

struct Constants {
    // The parameter object of a theme in one catalogue document of the shipped resources.
    static std::optional<QJsonObject> filterParameters(const QString& fileName, const QString& themeName);
    // The name shown to the user for a theme's name: "2077" is shown as "Cyberpunk"; any other name as is,
    // its underscores read as spaces ("Winter_Festival" is "Winter Festival").
    static QString displayName(const QString& name);
};
