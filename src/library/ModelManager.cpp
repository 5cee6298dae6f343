#include "library/ModelManager.h"

#include "library/ArtDependencies.h"
#include "library/ArtList.h"
#include "library/DiskQueue.h"
#include "library/EncodedRecords.h"
#include "library/IndexMerge.h"
#include "library/IndexWriter.h"
#include "library/LibraryFolder.h"
#include "library/LibraryIndex.h"
#include "library/LibraryNotifications.h"
#include "platform/NotificationCenter.h"
#include "platform/Picture.h"
#include "platform/Queues.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTimer>

namespace {

void post(QLatin1String name, const QVariant& object = {}) {
    platform::NotificationCenter::defaultCenter().post(name, object);
}

void postLater(QLatin1String name) {
    platform::mainQueue().async([name] { post(name); });
}

void postLibraryChangeLater() {
    platform::mainQueue().async([] {
        post(notification::historyChange);
        post(notification::albumChange);
    });
}

} // namespace

struct ModelManager::LoadResult {
    library::LoadOutcome outcome;
};

ModelManager& ModelManager::shared() {
    static ModelManager* manager = [] {
        // Saves still on their way to the disk are finished before the application object goes.
        qAddPostRoutine([] {
            library::waitForDiskWrites();
            library::releaseClaims();
        });
        return new ModelManager; // lives until the process ends
    }();
    return *manager;
}

ModelManager::ModelManager()
    : m_writer(std::make_unique<library::IndexWriter>())
    , m_alive(std::make_shared<ModelManager*>(this)) {
    const std::weak_ptr<ModelManager*> alive = m_alive;
    m_writer->onDiskChanged = [alive](const QJsonArray& document, const QJsonArray& relativeTo,
                                      quint64 sequence) {
        platform::mainQueue().async([alive, document, relativeTo, sequence] {
            if (const auto owner = alive.lock()) {
                (*owner)->applyDiskChange(document, relativeTo, sequence);
            }
        });
    };
}

ModelManager::~ModelManager() {
    m_watcher.reset();
    // The writer's saves still queued call back into this manager only through `alive`.
    m_writer.reset();
}

bool ModelManager::sweepAllowed() const {
    return m_writer->sweepAllowed();
}

void ModelManager::loadLibrary() {
    if (m_loadState != LoadState::notStarted) {
        return;
    }
    m_loadState = LoadState::loading;

    // The catalogue is used on the main thread only: resolve every theme name here and hand the background
    // work a plain table.
    auto table = std::make_shared<QHash<QString, QList<ThemePtr>>>();
    const Model::ThemeLookup lookup = [table](const QString& name) { return table->value(name); };
    library::deps::allCatalogueThemes(
        [&table](const ThemePtr& theme) { (*table)[library::deps::themeName(*theme)].append(theme); });

    const std::weak_ptr<ModelManager*> alive = m_alive;
    const QString path = library::indexPath();
    // On the disk queue: a load reads what every save made before it (by any manager) has written.
    library::diskQueue().async([alive, path, lookup] {
        LoadResult result{library::loadIndex(path, lookup)};
        platform::mainQueue().async([alive, result = std::move(result)]() mutable {
            if (const auto owner = alive.lock()) {
                (*owner)->finishLoad(std::move(result));
            }
        });
    });
}

void ModelManager::finishLoad(LoadResult result) {
    using Status = library::IndexContents::Status;
    const library::LoadOutcome& outcome = result.outcome;
    m_writer->adopt(outcome);
    m_keptAside = outcome.keptAside;
    const bool damaged = outcome.indexStatus == Status::unreadable || outcome.indexStatus == Status::partial;
    if (outcome.picturesWithoutIndex) {
        m_damageNotice = QStringLiteral("Some arts could not be read; a copy of the library was kept");
        qWarning().noquote() << "Library index" << library::indexPath()
                             << "and its backup are missing or unreadable, but the art folder holds pictures;"
                             << "their names are kept at" << m_keptAside
                             << "and no picture file will be removed until the next start.";
    } else if (damaged || outcome.fromBackup) {
        m_damageNotice = QStringLiteral("Some arts could not be read; a copy of the library was kept");
        QString what;
        if (!damaged) {
            what = QStringLiteral("was missing; the library starts from its backup");
        } else if (m_keptAside.isEmpty()) {
            what = QStringLiteral("could not be read whole and could not be copied; it is left untouched");
        } else {
            what = QStringLiteral("could not be read whole; a copy is kept at ") + m_keptAside;
            if (outcome.fromBackup) {
                what += QStringLiteral(" and the library starts from its backup");
            }
        }
        qWarning().noquote() << "Library index" << library::indexPath() << what
                             << "(no picture file will be removed until the next start).";
    }
    history.albums.append(outcome.contents.albums);
    library::mergeArts(history.bonusModels, outcome.contents.allImages);
    m_base = outcome.contents.document;
    m_loadState = LoadState::loaded;
    post(notification::historyChange);
    post(notification::albumChange);
    watchIndex();

    if (m_savePending) {
        m_savePending = false;
        const ModelList currents = std::exchange(m_pendingCurrents, {});
        writeLibrary(currents, std::exchange(m_pendingDone, {}));
    }
}

void ModelManager::watchIndex() {
    // Another program's save renames a new index into place: the folder sees it even when the watch on the
    // replaced file is gone.
    auto* watcher = new QFileSystemWatcher;
    auto* settle = new QTimer(watcher);
    settle->setSingleShot(true);
    settle->setInterval(150); // one look after a burst of changes (a save renames, links and claims)
    const QString index = library::indexPath();
    watcher->addPath(QFileInfo(index).absolutePath());
    if (QFile::exists(index)) {
        watcher->addPath(index);
    }
    // The folder also sees the lock, claims and temporary files of every save (this program's look at the
    // index included): only a different index file is worth a look.
    auto seen = std::make_shared<library::FileStamp>(library::FileStamp::of(index));
    const auto changed = [watcher, settle, index, seen] {
        if (!watcher->files().contains(index) && QFile::exists(index)) {
            watcher->addPath(index);
        }
        const library::FileStamp now = library::FileStamp::of(index);
        if (now == *seen) {
            return;
        }
        *seen = now;
        settle->start();
    };
    QObject::connect(watcher, &QFileSystemWatcher::directoryChanged, watcher, changed);
    QObject::connect(watcher, &QFileSystemWatcher::fileChanged, watcher, changed);
    library::IndexWriter* writer = m_writer.get();
    QObject::connect(settle, &QTimer::timeout, watcher, [this, writer, index] {
        library::diskQueue().async([writer, index, base = m_base, sequence = m_sequence] {
            writer->checkDisk(index, base, sequence);
        });
    });
    m_watcher.reset(watcher);
}

void ModelManager::applyDiskChange(const QJsonArray& document, const QJsonArray& relativeTo,
                                   quint64 sequence) {
    if (sequence != m_sequence || m_loadState != LoadState::loaded) {
        return;
    }
    const library::IndexChanges changes = library::indexChanges(relativeTo, document);
    m_base = document;
    if (changes.isEmpty()) {
        return;
    }
    auto table = std::make_shared<QHash<QString, QList<ThemePtr>>>();
    library::deps::allCatalogueThemes(
        [&table](const ThemePtr& theme) { (*table)[library::deps::themeName(*theme)].append(theme); });
    const Model::ThemeLookup lookup = [table](const QString& name) { return table->value(name); };
    // One object per art, as the load makes them: an art added to an album here and to "All Images" is
    // the art this library may already hold.
    QMultiHash<QString, ModelPtr> known;
    for (const ModelPtr& art : history.allArts()) {
        known.insert(art->id, art);
    }
    const auto shared = [&](const QJsonObject& record) {
        const ModelPtr decoded = Model::decode(record, lookup);
        for (auto it = known.constFind(decoded->id); it != known.cend() && it.key() == decoded->id; ++it) {
            if (it.value()->isEqual(*decoded)) {
                return it.value();
            }
        }
        known.insert(decoded->id, decoded);
        return decoded;
    };
    QHash<QString, ModelPtr> changedArts;
    for (const library::IndexChanges::AlbumChange& change : changes.albums) {
        ModelList* list = nullptr;
        if (change.name == library::kAllImages) {
            list = &history.bonusModels;
        } else {
            int seen = 0;
            qsizetype at = -1;
            for (qsizetype i = 0; i < history.albums.size(); ++i) {
                if (history.albums[i] && history.albums[i]->name == change.name &&
                    seen++ == change.occurrence) {
                    at = i;
                    break;
                }
            }
            if (change.removed) {
                if (at >= 0) {
                    history.albums.removeAt(at);
                }
                continue;
            }
            if (at < 0) {
                history.albums.append(std::make_shared<Album>(change.name));
                at = history.albums.size() - 1;
            }
            list = &history.albums[at]->models;
        }
        if (change.removed) {
            continue; // a second "All Images" object went; the first holds the list
        }
        const QSet<QString> removed(change.removedIds.cbegin(), change.removedIds.cend());
        list->removeIf([&removed](const ModelPtr& art) { return !art || removed.contains(art->id); });
        for (const QJsonValue& value : change.changedArts) {
            const QJsonObject record = value.toObject();
            const QString id = record.value(QLatin1String("id")).toString();
            if (!changedArts.contains(id)) {
                changedArts.insert(id, Model::decode(record, lookup));
            }
            const ModelPtr fresh = changedArts.value(id);
            for (ModelPtr& art : *list) {
                if (art && art->id == id) {
                    art = fresh;
                }
            }
        }
        ModelList added;
        for (const QJsonValue& value : change.addedArts) {
            added.append(shared(value.toObject()));
        }
        library::sortNewestFirst(*list);
        library::mergeArts(*list, added);
    }
    post(notification::historyChange);
    post(notification::albumChange);
}

void ModelManager::saveLibrary(const ModelPtr& current, std::function<void(bool)> saved) {
    if (m_loadState != LoadState::loaded) {
        // Sweeping now would take every file of the not-yet-loaded library for an orphan.
        m_savePending = true;
        if (current) {
            m_pendingCurrents.append(current);
        }
        if (saved) {
            m_pendingDone.append(std::move(saved));
        }
        loadLibrary();
        return;
    }
    QList<std::function<void(bool)>> done;
    if (saved) {
        done.append(std::move(saved));
    }
    writeLibrary(current ? ModelList{current} : ModelList{}, std::move(done));
}

void ModelManager::writeLibrary(const ModelList& currents, QList<std::function<void(bool)>> done) {
    library::IndexWriter::Save save;
    // Before anything is written for this save: what is written later is not this save's to sweep.
    save.stamp = library::writeStamp();
    save.issuedNs = library::IndexWriter::fileClockNs();

    // The index first: the preview of the current art is written while it is encoded, so every file the new
    // index names exists before the index does. The document is made here (records are main-thread
    // objects); its text, the disk and the sweep are the disk queue's.
    QSet<QString> refreshed;
    const auto encodeList = [&](const ModelList& arts) {
        QJsonArray objects;
        for (const ModelPtr& art : arts) {
            if (!art) {
                continue;
            }
            bool isCurrent = false;
            for (const ModelPtr& c : currents) {
                isCurrent = isCurrent || sameArt(c, art);
            }
            // One render per save is enough; a second occurrence gives the same object.
            isCurrent = isCurrent && !refreshed.contains(art->previewName());
            if (isCurrent) {
                refreshed.insert(art->previewName());
                m_previewWritten = m_previewWritten || !art->imageOutput.isNull();
                objects.append(art->encode(true));
            } else {
                objects.append(library::encodedObject(*art));
            }
        }
        return objects;
    };
    for (const AlbumPtr& album : history.albums) {
        if (!album) {
            continue;
        }
        QJsonObject object;
        object.insert(QLatin1String("name"), album->name);
        object.insert(QLatin1String("models"), encodeList(album->models));
        save.document.append(object);
    }
    library::sortNewestFirst(history.bonusModels);
    QJsonObject allImages;
    allImages.insert(QLatin1String("name"), library::kAllImages);
    allImages.insert(QLatin1String("models"), encodeList(history.bonusModels));
    save.document.append(allImages);

    save.indexPath = library::indexPath();
    save.artFolder = library::artFolder();
    if (model) {
        save.alsoKeep = library::fileNames(ModelList{model}); // in no list until it is committed
    }
    save.base = m_base;
    save.sequence = ++m_sequence;
    save.done = std::move(done);
    // The next save's changes are measured from this one.
    m_base = save.document;
    m_writer->submit(std::move(save));
}

void ModelManager::commitArt(std::function<void(bool)> saved) {
    const ModelPtr art = model;
    if (!art) {
        if (saved) {
            platform::mainQueue().async([saved] { saved(false); });
        }
        return;
    }
    history.addToAllImages(art, true);
    m_previewWritten = false;
    saveLibrary(art, std::move(saved));
    if (!art->imageOutput.isNull()) {
        const QImage rendered = library::deps::renderAdjusted(art->adjusts(), art->imageOutput);
        if (!rendered.isNull()) {
            const QSizeF size = platform::pointSize(rendered);
            art->imageOutputPreview =
                platform::resizeTo(rendered, QSizeF(size.width() * 0.2, size.height() * 0.2));
            // The save has just written this same picture while it encoded the art as current.
            if (!m_previewWritten) {
                library::writePicture(rendered, library::artFilePath(art->previewName()));
            }
        }
    }
    platform::mainQueue().async([art] { post(notification::albumChange, QVariant::fromValue(art)); });
}

void ModelManager::newArt(const QString& themeName) {
    const ThemePtr theme = library::deps::firstCatalogueTheme(themeName);
    if (!theme) {
        // Keeping the previous art would let the next photo pick overwrite the files of an art the library
        // may already hold.
        model.reset();
        return;
    }
    const ModelPtr art = Model::create();
    const library::deps::ThemeRequest request = library::deps::themeRequest(*theme);
    art->prompt = request.prompt;
    art->negative_prompt = request.negative_prompt;
    art->modelName = request.modelName;
    art->scale = request.scale;
    art->num_inference_steps = request.num_inference_steps;
    art->_default = library::deps::themeSet(*theme, Model::Gender::_default);
    art->male = library::deps::themeSet(*theme, Model::Gender::male);
    art->female = library::deps::themeSet(*theme, Model::Gender::female);
    art->attachInput(0.5);
    model = art;
    art->theme = theme;
}

void ModelManager::removeArts(const ModelList& selected, const AlbumPtr& album) {
    if (album) {
        album->models = library::withoutArts(album->models, selected);
    }
    post(notification::historyChange);
    post(notification::albumChange);
    if (album && album->name == library::kAllImages) {
        history.bonusModels = library::withoutArts(history.bonusModels, selected);
        postLibraryChangeLater();
    }
    saveLibrary();
}

void ModelManager::removeArtsEverywhere(const ModelList& selected) {
    for (const AlbumPtr& album : history.albums) {
        if (!album) {
            continue;
        }
        album->models = library::withoutArts(album->models, selected);
        post(notification::historyChange);
        post(notification::albumChange);
    }
    history.bonusModels = library::withoutArts(history.bonusModels, selected);
    postLibraryChangeLater();
    saveLibrary();
}

void ModelManager::addArtsToAlbum(const AlbumPtr& album, const std::optional<ModelList>& selectedInEditMode) {
    if (!album) {
        return;
    }
    if (selectedInEditMode) {
        for (const ModelPtr& art : *selectedInEditMode) {
            album->addArt(art, false);
        }
        saveLibrary();
        saveLibrary(model);
        return;
    }
    album->addArt(model, false);
    saveLibrary(model);
}

void ModelManager::deleteAlbum(const AlbumPtr& album) {
    history.albums.removeIf([&album](const AlbumPtr& a) { return a && album && a->isEqual(*album); });
    postLater(notification::historyChange);
    saveLibrary();
}
