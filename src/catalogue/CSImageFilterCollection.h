// A theme: a drawing style with its sample picture sets and its generation parameters, once per gender
// variant. Two themes are equal when their names are equal. A reference type (the catalogue and the art
// records share the objects); the shared preview state derives from it, hence the virtual destructor.
#pragma once

#include "catalogue/CSImageFilter.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>

namespace catalogue {
class FilterDocuments;
}

class CSImageFilterCollection {
public:
    static constexpr double DEFAULT_STRENGTH = 0.7;
    static constexpr qint64 DEFAULT_SCALE = 10;
    static constexpr qint64 DEFAULT_STEPS = 20;
    static constexpr const char* DEFAULT_MODEL_NAME = "anythingv3";

    // Builds a theme and looks its three variant parameter objects up in the shipped catalogue documents
    // ("all_filter_default.json", "all_filter_male.json", "all_filter_female.json"). A theme missing from
    // any one of them gets the defaults and three empty variants.
    CSImageFilterCollection(QList<CSImageFilterPtr> imageFilters, QString name, QString descript);
    // The same against another set of documents (tests, tools).
    CSImageFilterCollection(QList<CSImageFilterPtr> imageFilters, QString name, QString descript,
                            catalogue::FilterDocuments& documents);
    virtual ~CSImageFilterCollection();
    CSImageFilterCollection(const CSImageFilterCollection&) = default;
    CSImageFilterCollection& operator=(const CSImageFilterCollection&) = default;

    QString name;
    QString descript;
    QList<CSImageFilterPtr> imageFilters;
    // False when built; favourite state lives in the favourites list, not here.
    bool isFavorite = false;
    QString prompt;
    QString negative_prompt;
    double strength = DEFAULT_STRENGTH;
    qint64 scale = DEFAULT_SCALE;
    qint64 num_inference_steps = DEFAULT_STEPS;
    QString modelName = QString::fromLatin1(DEFAULT_MODEL_NAME);
    QJsonObject _default;
    QJsonObject male;
    QJsonObject female;

    bool operator==(const CSImageFilterCollection& other) const { return name == other.name; }

private:
    void loadParameters(catalogue::FilterDocuments& documents);
};

using CSImageFilterCollectionPtr = std::shared_ptr<CSImageFilterCollection>;
using CSImageFilterCollectionList = QList<CSImageFilterCollectionPtr>;
