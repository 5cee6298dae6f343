/*
 * Reads catalogue documents from the resources, caches each parsed item list by file name under a
 * mutex, and finds a theme's parameter object by name. A look-up goes from parameters to items
 * (cache, or read and parse), then scans by underscored name, and finally calls itemParameters,
 * which parses the JSON text held in the second formdata entry. Constants wraps the shared
 * instance and maps theme names to display names.
 */
#include "catalogue/Constants.h"

#include "platform/resources/Resources.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QMutexLocker>

namespace catalogue {

namespace {

// The argument is taken by value, so the caller's string is untouched; "Winter Festival" and
// "Winter_Festival" both give "Winter_Festival".
QString underscored(QString name) {
    return name.replace(QLatin1Char(' '), QLatin1Char('_'));
}

// The parameter object of one item, or nullopt when the item is malformed.
std::optional<QJsonObject> itemParameters(const QJsonObject& item) {
    const QJsonValue request = item.value(QStringLiteral("request"));
    if (!request.isObject()) {
        return std::nullopt;
    }
    const QJsonValue body = request.toObject().value(QStringLiteral("body"));
    if (!body.isObject()) {
        return std::nullopt;
    }
    const QJsonValue formdataValue = body.toObject().value(QStringLiteral("formdata"));
    if (!formdataValue.isArray()) {
        return std::nullopt;
    }
    const QJsonArray formdata = formdataValue.toArray();
    // A single non-object entry anywhere in formdata rejects the whole item, even when the second
    // entry is well formed.
    for (const QJsonValue& entry : formdata) {
        if (!entry.isObject()) {
            return std::nullopt;
        }
    }
    if (formdata.size() < 2) {
        return std::nullopt;
    }
    // The parameters always come from the second entry (index 1); the first is never read.
    const QJsonValue value = formdata.at(1).toObject().value(QStringLiteral("value"));
    if (!value.isString()) {
        return std::nullopt;
    }
    // The value is itself JSON text, so it needs a second parse; text that is not an object gives
    // nullopt.
    const QJsonDocument parsed = QJsonDocument::fromJson(value.toString().toUtf8());
    if (!parsed.isObject()) {
        return std::nullopt;
    }
    return parsed.object();
}

} // namespace

FilterDocuments& FilterDocuments::shared() {
    // Heap-allocated and never deleted, so it stays valid during static destruction.
    static FilterDocuments* documents = new FilterDocuments(platform::Resources::shared());
    return *documents;
}

FilterDocuments::FilterDocuments(const platform::Resources& resources)
    : m_resources(resources) {}

int FilterDocuments::parseCount() const {
    QMutexLocker lock(&m_mutex);
    return m_parseCount;
}

std::optional<QJsonArray> FilterDocuments::items(const QString& fileName) {
    {
        QMutexLocker lock(&m_mutex);
        const auto it = m_documentCache.constFind(fileName);
        if (it != m_documentCache.constEnd()) {
            return *it;
        }
    }
    const std::optional<QByteArray> bytes = m_resources.dataForResource(fileName);
    if (!bytes) {
        return std::nullopt;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(*bytes, &error);
    if (!doc.isObject()) {
        qWarning("catalogue: %s is not a JSON object (%s)", qPrintable(fileName),
                 qPrintable(error.errorString()));
        return std::nullopt;
    }
    const QJsonValue itemValue = doc.object().value(QStringLiteral("item"));
    if (!itemValue.isArray()) {
        qWarning("catalogue: %s has no \"item\" array", qPrintable(fileName));
        return std::nullopt;
    }
    const QJsonArray itemArray = itemValue.toArray();
    // One non-object item rejects the whole document; nothing is cached, so the parse is repeated
    // at the next look-up.
    for (const QJsonValue& item : itemArray) {
        if (!item.isObject()) {
            qWarning("catalogue: %s: \"item\" holds a value that is not an object", qPrintable(fileName));
            return std::nullopt;
        }
    }
    QMutexLocker lock(&m_mutex);
    // Another thread may have parsed the same document meanwhile; keep the first so every caller agrees.
    const auto it = m_documentCache.constFind(fileName);
    if (it != m_documentCache.constEnd()) {
        return *it;
    }
    m_documentCache.insert(fileName, itemArray);
    // Only parses that were stored are counted; one that lost the race to another thread is not.
    ++m_parseCount;
    return itemArray;
}

std::optional<QJsonObject> FilterDocuments::parameters(const QString& fileName, const QString& themeName) {
    const std::optional<QJsonArray> list = items(fileName);
    if (!list) {
        return std::nullopt;
    }
    const QString wanted = underscored(themeName);
    for (const QJsonValue& itemValue : *list) {
        // The name is compared first so that only the matching item's parameter text is parsed; a
        // malformed item of the right name is passed over, and a later one of that name may still match.
        const QJsonObject item = itemValue.toObject();
        const QJsonValue itemName = item.value(QStringLiteral("name"));
        // Names are compared case-sensitively after underscoring, so "Foo bar" matches "Foo_bar"
        // but not "foo_bar".
        if (!itemName.isString() || underscored(itemName.toString()) != wanted) {
            continue;
        }
        if (std::optional<QJsonObject> parameters = itemParameters(item)) {
            return parameters;
        }
    }
    return std::nullopt;
}

} // namespace catalogue

std::optional<QJsonObject> Constants::filterParameters(const QString& fileName, const QString& themeName) {
    return catalogue::FilterDocuments::shared().parameters(fileName, themeName);
}

QString Constants::displayName(const QString& name) {
    // Only an exact match uses the table; the lookup happens before underscores become spaces.
    static const QHash<QString, QString> table = {{QStringLiteral("2077"), QStringLiteral("Cyberpunk")}};
    const auto found = table.constFind(name);
    if (found != table.constEnd())
        return found.value();
    // Catalogue names join words with underscores ("Winter_Festival"); people read them with spaces.
    QString shown = name;
    return shown.replace(QLatin1Char('_'), QLatin1Char(' '));
}
