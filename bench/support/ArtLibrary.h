// A library of n arts on disk for the benchmarks that show galleries: real index, real files.
#pragma once

#include "library/LibraryFolder.h"
#include "library/ModelManager.h"
#include "platform/Foundation.h"
#include "platform/Picture.h"

#include <QCoreApplication>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

#include <map>
#include <memory>

namespace benchsupport {

// A library of n arts with their three files (the preview at the output's size, as commitArt writes it);
// the files are shared in content, distinct in name. Built once per size.
struct Library {
    QTemporaryDir dir;
    explicit Library(int n) {
        platform::setDocumentsDirectory(dir.path());
        const QList<QSize> sizes{{512, 768}, {768, 512}, {640, 640}, {512, 910}};
        QList<QByteArray> jpegs;
        for (const QSize& size : sizes) {
            QImage image(size, QImage::Format_RGB32);
            QPainter painter(&image);
            QLinearGradient gradient(0, 0, size.width(), size.height());
            gradient.setColorAt(0, QColor(220, 90, 150));
            gradient.setColorAt(1, QColor(90, 70, 230));
            painter.fillRect(image.rect(), gradient);
            painter.end();
            jpegs << platform::jpegData(image);
        }
        ModelManager writer;
        writer.loadLibrary();
        while (writer.loadState() != ModelManager::LoadState::loaded)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        for (int i = 0; i < n; ++i) {
            ModelPtr art = Model::create();
            art->date = 1'700'000'000.0 - i;
            art->attachInput(0.5);
            art->imageSize = QSizeF(sizes[i % sizes.size()]);
            for (const QString& name : {art->outputName, art->previewName(), art->inputName}) {
                QFile file(library::artFilePath(name));
                file.open(QIODevice::WriteOnly);
                file.write(jpegs[i % jpegs.size()]);
            }
            writer.history.bonusModels << art;
        }
        writer.saveLibrary();
    }
};

inline Library& library(int n) {
    static std::map<int, std::unique_ptr<Library>> built;
    auto& slot = built[n];
    if (!slot)
        slot = std::make_unique<Library>(n);
    platform::setDocumentsDirectory(slot->dir.path());
    return *slot;
}

} // namespace benchsupport
