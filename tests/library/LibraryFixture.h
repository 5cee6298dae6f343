// A library in a temporary documents folder, with helpers to make arts whose files really exist.
#pragma once

#include "library/DiskQueue.h"
#include "library/LibraryFolder.h"
#include "library/ModelManager.h"
#include "platform/Foundation.h"
#include "platform/Picture.h"
#include "platform/Queues.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class LibraryFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        platform::setDocumentsDirectory(temp.path() + QStringLiteral("/Documents"));
    }
    void TearDown() override {
        // Let queued posts of this test run before the next test observes.
        QCoreApplication::processEvents();
        platform::setDocumentsDirectory(QString());
    }

    // A new art with an input and output file on disk (and its picture in memory), dated `date`.
    static ModelPtr artWithFiles(double date, const QString& prompt = QStringLiteral("a prompt")) {
        ModelPtr art = Model::create();
        art->date = date;
        art->prompt = prompt;
        art->attachInput(0.5)->setImageInput(testsupport::gradientPicture(64, 48));
        art->imageOutput = testsupport::gradientPicture(40, 60);
        EXPECT_TRUE(platform::writeJpeg(art->imageOutput, library::artFilePath(art->outputName)));
        return art;
    }

    // The helpers that look at the disk first let every save made so far reach it.
    static bool artFileExists(const QString& name) {
        library::waitForDiskWrites();
        return QFile::exists(library::artFilePath(name));
    }
    static bool allFilesExist(const Model& art) {
        return artFileExists(art.inputName) && artFileExists(art.outputName) &&
               artFileExists(art.previewName());
    }

    static void writeIndex(const QByteArray& bytes) {
        QFile file(library::indexPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    static void writeIndex(const QJsonArray& albums) { writeIndex(QJsonDocument(albums).toJson()); }
    static QByteArray readIndexBytes() {
        library::waitForDiskWrites();
        QFile file(library::indexPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static QJsonArray readIndexArray() { return QJsonDocument::fromJson(readIndexBytes()).array(); }

    static QJsonObject album(const QString& name, const QJsonArray& models) {
        return QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("models"), models}};
    }

    // Runs every task queued on the main queue so far (tasks run in order).
    static void drainMainQueue() {
        bool reached = false;
        platform::mainQueue().async([&reached] { reached = true; });
        ASSERT_TRUE(testsupport::waitUntil([&] { return reached; }));
    }

    static void load(ModelManager& manager) {
        manager.loadLibrary();
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return manager.loadState() == ModelManager::LoadState::loaded; }));
    }

    QTemporaryDir temp;
};
