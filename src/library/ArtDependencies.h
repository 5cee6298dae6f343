// The few places where the art record meets the theme catalogue and the colour adjustment engine, in one
// internal header so the record's own logic reads without their details.
#pragma once

#include "library/Model.h"

#include <QJsonObject>
#include <QList>

#include <array>
#include <functional>
#include <memory>

namespace library::deps {

// Catalogue (main thread): every theme of the all-themes list with exactly this name, in list order; the
// first one; each theme of the list in order.
QList<ThemePtr> catalogueThemes(const QString& name);
ThemePtr firstCatalogueTheme(const QString& name);
void allCatalogueThemes(const std::function<void(const ThemePtr&)>& visit);
QString themeName(const CSImageFilterCollection& theme);
const QJsonObject& themeSet(const CSImageFilterCollection& theme, Model::Gender gender);

struct ThemeRequest {
    QString prompt;
    QString negative_prompt;
    QString modelName;
    qint64 scale = 10;
    qint64 num_inference_steps = 20;
};
ThemeRequest themeRequest(const CSImageFilterCollection& theme);

// Adjustments: a fresh manager, the ten current values under their raw names, reading them back (current
// and history both take the stored number, else the filter default), and a full-size render.
std::shared_ptr<imaging::ModelAdjustManager> newAdjustManager();
void writeAdjusts(const imaging::ModelAdjustManager& adjusts, QJsonObject& object);
void readAdjusts(imaging::ModelAdjustManager& adjusts, const QJsonObject& object);
// The ten current values in type order, for telling cheaply whether they changed.
using AdjustValues = std::array<double, 10>;
AdjustValues adjustValues(const imaging::ModelAdjustManager& adjusts);
QImage renderAdjusted(imaging::ModelAdjustManager& adjusts, const QImage& picture);

} // namespace library::deps
