// The settings file as the app reads it: platform::UserDefaults over the file, the typed reads the app makes
// (the favourite themes through catalogue::Favorites among them), then a change that writes the file.
//
// What must hold: a file that does not read as a JSON object is never written over (the first change keeps
// it aside byte for byte); a file that does read keeps every value it held through the write; and what the
// write leaves reads back as exactly the settings in memory.
#include "FuzzSupport.h"

#include "catalogue/Defaults.h"
#include "catalogue/Favorites.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString folder = fuzz::freshFolder(QStringLiteral("settings"));
    const QString path = QDir(folder).filePath(QStringLiteral("preferences.json"));
    FUZZ_CHECK(fuzz::writeFile(path, bytes));
    QJsonParseError error{};
    const QJsonDocument parsed = QJsonDocument::fromJson(bytes, &error);
    const bool readable = error.error == QJsonParseError::NoError && parsed.isObject();

    platform::UserDefaults settings(path);
    // The keys the app reads, each through every typed read, and every key the file holds.
    QStringList keys = {QStringLiteral("didRate"),           QStringLiteral("showNeeded"),
                        QStringLiteral("strengthShowAlert"), QStringLiteral("cameraSource"),
                        QStringLiteral("picturesFolder"),    QStringLiteral("photoFavorites"),
                        QStringLiteral("historyData")};
    if (readable) {
        keys += parsed.object().keys();
    }
    for (const QString& key : keys) {
        (void)settings.boolForKey(key, true);
        (void)settings.doubleForKey(key, 1.5);
        (void)settings.integerForKey(key, -7);
        (void)settings.stringForKey(key, QStringLiteral("fallback"));
        (void)settings.stringListForKey(key, {QStringLiteral("fallback")});
        FUZZ_CHECK(settings.contains(key) == (readable && parsed.object().contains(key)), key);
    }

    // A favourite added and removed again: two writes through the app's own path.
    catalogue::Favorites favorites(catalogue::Catalogue::shared(), settings,
                                   platform::NotificationCenter::defaultCenter());
    const CSImageFilterCollectionList before = favorites.favoriteThemes();
    const CSImageFilterCollectionList& themes = catalogue::Catalogue::shared().allFilters();
    FUZZ_CHECK(!themes.isEmpty());
    const bool wasFavorite = favorites.isFavorite(*themes.first());
    favorites.addFavoriteTheme(themes.first());
    FUZZ_CHECK(favorites.isFavorite(*themes.first()));
    if (!wasFavorite) {
        favorites.removeFavoriteTheme(*themes.first());
        FUZZ_CHECK(!favorites.isFavorite(*themes.first()));
    }

    const QStringList kept = QDir(folder).entryList({QStringLiteral("preferences.json.unreadable-*")});
    if (readable) {
        FUZZ_CHECK(kept.isEmpty());
        const QJsonObject original = parsed.object();
        for (auto it = original.begin(); it != original.end(); ++it) {
            if (it.key() != QLatin1String(catalogue::FAVORITES_KEY)) {
                FUZZ_CHECK(settings.valueForKey(it.key()) == it.value(), it.key());
            }
        }
    } else {
        FUZZ_CHECK(kept.size() == 1, kept.join(QLatin1Char(' ')));
        FUZZ_CHECK(fuzz::readFile(QDir(folder).filePath(kept.first())) == bytes);
    }
    const QJsonDocument written = QJsonDocument::fromJson(fuzz::readFile(path));
    FUZZ_CHECK(written.isObject());
    platform::UserDefaults reread(path);
    for (const QString& key : written.object().keys()) {
        FUZZ_CHECK(reread.valueForKey(key) == settings.valueForKey(key), key);
    }
    if (readable) {
        for (const QString& key : parsed.object().keys()) {
            FUZZ_CHECK(written.object().contains(key), key);
        }
    }
    return 0;
}
