// The catalogue's sections: the section index "datas.json" and the theme lists built from it.
//
// Each list is built once, on first use from any thread, and never changed afterwards; it holds its themes in
// the order of the index, and a name listed in two sections gives each section its own theme object.
// `Defaults` answers for the shipped resources of this process; `catalogue::Catalogue` is the same over any
// resources folder (tests, tools).
#pragma once

#include "catalogue/CSImageFilterCollection.h"

#include <QHash>
#include <QStringList>

#include <memory>

namespace platform {
class Resources;
}

namespace catalogue {

class FilterDocuments;

// Keys of the section index.
inline constexpr const char* INDEX_DOCUMENT = "datas.json";

// The display name of a sample set: the name split at every "_", empty pieces dropped, joined with blanks.
QString sampleDisplayName(const QString& name);

// The four sample sets of a section theme over picture base `base`: pictures `base`, `base`_Before_i and
// `base`_After_i for i = 1 … 4, each set named `setName`. Built whether or not the pictures exist.
QList<CSImageFilterPtr> sampleSets(const platform::Resources& resources, const QString& base,
                                   const QString& setName);

// The strict decoding of the section index: an object whose every member is an array of strings; anything
// else (or unreadable text) gives an empty index.
QHash<QString, QStringList> decodeSectionIndex(const QByteArray& json);

// True when the device is a tablet: VELUMO_DEVICE_IDIOM=tablet. The desktop app is a phone-shaped window,
// so the phone idiom is the default.
bool deviceIsTablet();

class Catalogue {
public:
    // The catalogue of the shipped resources (Resources::shared(), FilterDocuments::shared(),
    // deviceIsTablet()).
    static Catalogue& shared();

    Catalogue(const platform::Resources& resources, FilterDocuments& documents, bool tablet);
    ~Catalogue();
    Catalogue(const Catalogue&) = delete;
    Catalogue& operator=(const Catalogue&) = delete;

    const QHash<QString, QStringList>& datas() const;
    const CSImageFilterCollectionList& featuredArts() const;
    const CSImageFilterCollectionList& allFilters() const;
    const CSImageFilterCollectionList& forYou() const;
    const CSImageFilterCollectionList& aiVelumo() const;
    const CSImageFilterCollectionList& story() const;
    // On a tablet all stories; on a phone the first 4 (fewer when there are fewer).
    CSImageFilterCollectionList storyShowcase() const;

    // The first theme named `name` in allFilters, or null.
    CSImageFilterCollectionPtr themeNamed(const QString& name) const;

    bool isTablet() const { return m_tablet; }
    const platform::Resources& resources() const { return m_resources; }

private:
    struct Lists;
    const platform::Resources& m_resources;
    FilterDocuments& m_documents;
    bool m_tablet;
    std::unique_ptr<Lists> d;
};

} // namespace catalogue

// The sections of the shipped catalogue (catalogue::Catalogue::shared()).
struct Defaults {
    static constexpr int PHONE_STORY_SHOWCASE = 4;

    static const QHash<QString, QStringList>& datas();
    static const CSImageFilterCollectionList& featuredArts();
    static const CSImageFilterCollectionList& allFilters();
    static const CSImageFilterCollectionList& forYou();
    static const CSImageFilterCollectionList& aiVelumo();
    static const CSImageFilterCollectionList& story();
    static CSImageFilterCollectionList storyShowcase();
};
