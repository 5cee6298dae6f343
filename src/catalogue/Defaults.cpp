/*
 * Builds the catalogue's theme sections from the resources. A section index document maps section
 * keys to lists of names, and each section turns those names into themes with sample sets and
 * parameters. Every list, and the index itself, is built lazily once through std::call_once: the
 * first caller from any thread does the work, and all callers get a reference to the same list.
 * Catalogue::shared binds the shared resources and filter documents, and the Defaults functions
 * forward to it.
 */
#include "catalogue/Defaults.h"

#include "catalogue/Constants.h"
#include "platform/resources/Resources.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtDebug>

#include <mutex>

namespace catalogue {

namespace {

// Keys of the section index document.
const QString kFeaturedArts = QStringLiteral("featuredArts");
const QString kAllFilters = QStringLiteral("allFilters");
const QString kForYou = QStringLiteral("forYou");
const QString kAiVelumo = QStringLiteral("aiVelumo");
const QString kAiVelumoImages = QStringLiteral("aiVelumoImages");
const QString kStory = QStringLiteral("story");
const QString kStoryName = QStringLiteral("storyName");

// The colour is looked up on each call; a missing colour is logged at critical level and passed on
// as none, without stopping the build.
std::optional<platform::NamedColor> purple(const platform::Resources& resources) {
    std::optional<platform::NamedColor> color = resources.color(QStringLiteral("Purple"));
    if (!color) {
        qCritical("catalogue: the colour \"Purple\" is missing from %s; the resources are incomplete",
                  qPrintable(resources.root()));
    }
    return color;
}

// A lazily built value: made once, on first use from any thread.
template <typename T> struct Lazy {
    // call_once runs `make` exactly once, even under concurrent first calls; if `make` throws, the
    // flag stays unset and the next get tries again.
    std::once_flag once;
    T value;
    // Returns a reference into the Lazy, valid as long as its owner lives; later calls ignore
    // their `make` argument.
    template <typename Make> const T& get(Make make) {
        std::call_once(once, [&] { value = make(); });
        return value;
    }
};

} // namespace

QString sampleDisplayName(const QString& name) {
    // "Winter__Festival_" gives "Winter Festival": SkipEmptyParts drops doubled and trailing
    // underscores.
    return name.split(QLatin1Char('_'), Qt::SkipEmptyParts).join(QLatin1Char(' '));
}

// Always four sample sets, numbered 1 to 4, with pictures base_Before_n and base_After_n. Every
// set shares the plain picture named `base` and the same back colour; missing pictures are not
// filtered here.
QList<CSImageFilterPtr> sampleSets(const platform::Resources& resources, const QString& base,
                                   const QString& setName) {
    const std::optional<platform::NamedColor> backColor = purple(resources);
    const platform::AssetPicture plain = resources.picture(base);
    QList<CSImageFilterPtr> sets;
    for (int i = 1; i <= 4; ++i) {
        const QString number = QString::number(i);
        sets.append(std::make_shared<CSImageFilter>(
            plain, resources.picture(base + QStringLiteral("_Before_") + number),
            resources.picture(base + QStringLiteral("_After_") + number), setName, backColor));
    }
    return sets;
}

// Any malformed part empties the whole index rather than keeping the members read so far, so one
// bad entry hides every section.
QHash<QString, QStringList> decodeSectionIndex(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (!doc.isObject()) {
        qWarning("catalogue: the section index is not a JSON object (%s); every section is empty",
                 qPrintable(error.errorString()));
        return {};
    }
    QHash<QString, QStringList> index;
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isArray()) {
            qWarning("catalogue: section index member \"%s\" is not an array; every section is empty",
                     qPrintable(it.key()));
            return {};
        }
        QStringList names;
        const QJsonArray array = it.value().toArray();
        for (const QJsonValue& value : array) {
            if (!value.isString()) {
                qWarning("catalogue: section index member \"%s\" holds a value that is not a string; every "
                         "section is empty",
                         qPrintable(it.key()));
                return {};
            }
            names.append(value.toString());
        }
        index.insert(it.key(), names);
    }
    return index;
}

bool deviceIsTablet() {
    // The environment variable is compared without case, so "Tablet" counts; an unset or other
    // value means phone.
    return qEnvironmentVariable("VELUMO_DEVICE_IDIOM")
               .compare(QLatin1String("tablet"), Qt::CaseInsensitive) == 0;
}

// One lazily built value per section, each filled independently on its first request.
struct Catalogue::Lists {
    Lazy<QHash<QString, QStringList>> datas;
    Lazy<CSImageFilterCollectionList> featuredArts;
    Lazy<CSImageFilterCollectionList> allFilters;
    Lazy<CSImageFilterCollectionList> forYou;
    Lazy<CSImageFilterCollectionList> aiVelumo;
    Lazy<CSImageFilterCollectionList> story;
};

Catalogue& Catalogue::shared() {
    static Catalogue* catalogue =
        new Catalogue(platform::Resources::shared(), FilterDocuments::shared(), deviceIsTablet());
    return *catalogue;
}

Catalogue::Catalogue(const platform::Resources& resources, FilterDocuments& documents, bool tablet)
    : m_resources(resources)
    , m_documents(documents)
    , m_tablet(tablet)
    , d(std::make_unique<Lists>()) {}

Catalogue::~Catalogue() = default;

// A missing index document yields an empty index, so every section is empty; that empty result is
// cached and the document is not read again.
const QHash<QString, QStringList>& Catalogue::datas() const {
    return d->datas.get([this] {
        const std::optional<QByteArray> bytes =
            m_resources.dataForResource(QString::fromLatin1(INDEX_DOCUMENT));
        if (!bytes) {
            qWarning("catalogue: no readable %s in %s; every section is empty", INDEX_DOCUMENT,
                     qPrintable(m_resources.root()));
            return QHash<QString, QStringList>();
        }
        return decodeSectionIndex(*bytes);
    });
}

namespace {

// One theme per name, in index order. The name is the picture base and the parameter key, and with
// underscores as spaces it is the sample-set name; duplicate names give duplicate themes.
CSImageFilterCollectionList sectionThemes(const platform::Resources& resources, FilterDocuments& documents,
                                          const QStringList& names) {
    CSImageFilterCollectionList themes;
    for (const QString& name : names) {
        themes.append(std::make_shared<CSImageFilterCollection>(
            sampleSets(resources, name, sampleDisplayName(name)), name, QString(), documents));
    }
    return themes;
}

} // namespace

const CSImageFilterCollectionList& Catalogue::featuredArts() const {
    return d->featuredArts.get(
        [this] { return sectionThemes(m_resources, m_documents, datas().value(kFeaturedArts)); });
}

const CSImageFilterCollectionList& Catalogue::allFilters() const {
    return d->allFilters.get(
        [this] { return sectionThemes(m_resources, m_documents, datas().value(kAllFilters)); });
}

const CSImageFilterCollectionList& Catalogue::forYou() const {
    return d->forYou.get([this] { return sectionThemes(m_resources, m_documents, datas().value(kForYou)); });
}

const CSImageFilterCollectionList& Catalogue::aiVelumo() const {
    return d->aiVelumo.get([this] {
        const QStringList names = datas().value(kAiVelumo);
        const QStringList bases = datas().value(kAiVelumoImages);
        // Mismatched lengths only warn; pairing is by position and stops at the shorter list.
        if (names.size() != bases.size()) {
            qWarning("catalogue: \"%s\" has %lld entries and \"%s\" %lld; the unmatched entries are skipped",
                     qPrintable(kAiVelumo), static_cast<long long>(names.size()), qPrintable(kAiVelumoImages),
                     static_cast<long long>(bases.size()));
        }
        CSImageFilterCollectionList themes;
        const qsizetype count = std::min(names.size(), bases.size());
        for (qsizetype i = 0; i < count; ++i) {
            themes.append(std::make_shared<CSImageFilterCollection>(
                sampleSets(m_resources, bases[i], bases[i]), names[i], QString(), m_documents));
        }
        return themes;
    });
}

const CSImageFilterCollectionList& Catalogue::story() const {
    return d->story.get([this] {
        const QStringList pictures = datas().value(kStory);
        const QStringList names = datas().value(kStoryName);
        if (pictures.size() != names.size()) {
            qWarning("catalogue: \"%s\" has %lld entries and \"%s\" %lld; the unmatched entries are skipped",
                     qPrintable(kStory), static_cast<long long>(pictures.size()), qPrintable(kStoryName),
                     static_cast<long long>(names.size()));
        }
        CSImageFilterCollectionList themes;
        const qsizetype count = std::min(pictures.size(), names.size());
        // The colour is looked up only when there is at least one story, so an empty section logs
        // no missing-colour error.
        const std::optional<platform::NamedColor> backColor =
            count > 0 ? purple(m_resources) : std::optional<platform::NamedColor>();
        for (qsizetype i = 0; i < count; ++i) {
            const platform::AssetPicture picture = m_resources.picture(pictures[i]);
            // A story has a single sample set whose three pictures are all the story picture, with
            // an empty set name.
            const QList<CSImageFilterPtr> sets = {
                std::make_shared<CSImageFilter>(picture, picture, picture, QString(), backColor)};
            themes.append(std::make_shared<CSImageFilterCollection>(sets, names[i], QString(), m_documents));
        }
        return themes;
    });
}

CSImageFilterCollectionList Catalogue::storyShowcase() const {
    const CSImageFilterCollectionList& all = story();
    // On phones at most PHONE_STORY_SHOWCASE stories are shown, and std::min keeps first() from
    // asking for more than exist. The result is returned by value, unlike the cached lists.
    return m_tablet ? all : all.first(std::min<qsizetype>(all.size(), Defaults::PHONE_STORY_SHOWCASE));
}

CSImageFilterCollectionPtr Catalogue::themeNamed(const QString& name) const {
    // A linear scan of allFilters only, with an exact, case-sensitive name and the first match
    // returned; themes in other sections are not found.
    for (const CSImageFilterCollectionPtr& theme : allFilters()) {
        if (theme->name == name) {
            return theme;
        }
    }
    return nullptr;
}

} // namespace catalogue

// Each forwarder goes through Catalogue::shared(), so the first call also builds the shared
// catalogue.
const QHash<QString, QStringList>& Defaults::datas() {
    return catalogue::Catalogue::shared().datas();
}
const CSImageFilterCollectionList& Defaults::featuredArts() {
    return catalogue::Catalogue::shared().featuredArts();
}
const CSImageFilterCollectionList& Defaults::allFilters() {
    return catalogue::Catalogue::shared().allFilters();
}
const CSImageFilterCollectionList& Defaults::forYou() {
    return catalogue::Catalogue::shared().forYou();
}
const CSImageFilterCollectionList& Defaults::aiVelumo() {
    return catalogue::Catalogue::shared().aiVelumo();
}
const CSImageFilterCollectionList& Defaults::story() {
    return catalogue::Catalogue::shared().story();
}
CSImageFilterCollectionList Defaults::storyShowcase() {
    return catalogue::Catalogue::shared().storyShowcase();
}
