/*
 * Checks UserDefaults, a store of typed values kept as JSON at a given path. Values set through
 * one instance are read by a later instance on the same path. Typed getters answer the caller's
 * default for absent or mistyped keys. An unreadable file starts empty, is not touched by reading
 * and is moved aside once, as prefs.json.unreadable-*, on the first write. Writes through a chain
 * of symbolic links reach the real file and leave the links as links.
 */
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::UserDefaults;

TEST(UserDefaults, ValuesSurviveAReopenAndMistypedValuesGiveTheDefault) {
    QTemporaryDir dir;
    const QString path = dir.filePath("prefs.json");
    {
        UserDefaults d(path);
        d.setBool("ev", true);
        d.setString("name", "x");
        d.setStringList("historyData", {"A", "B"});
    }
    UserDefaults d(path);
    EXPECT_TRUE(d.boolForKey("ev"));
    EXPECT_EQ(d.stringListForKey("historyData"), (QStringList{"A", "B"}));
    // Absent and mistyped keys answer the caller's default.
    EXPECT_TRUE(d.boolForKey("missing", true));
    // "name" holds a string and "ev" holds a bool, so asking for them as another type gives the
    // default.
    EXPECT_FALSE(d.boolForKey("name", false));
    EXPECT_EQ(d.stringListForKey("ev", {"fallback"}), QStringList{"fallback"});
    EXPECT_EQ(d.integerForKey("name", 7), 7);
}

TEST(UserDefaults, AGarbageFileStartsEmptyAndIsReplacedOnTheNextWrite) {
    QTemporaryDir dir;
    const QString path = dir.filePath("prefs.json");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Invalid UTF-8 bytes followed by an unclosed bracket make the file unparsable.
    f.write("\xff\xfe not json [");
    f.close();
    UserDefaults d(path);
    EXPECT_FALSE(d.contains("ev"));
    d.setBool("ev", true);
    // This instance opens while d still exists, so setBool must already have written the file.
    UserDefaults again(path);
    EXPECT_TRUE(again.boolForKey("ev"));
}

TEST(UserDefaults, AnUnreadableFileIsKeptAsideBeforeTheFirstWrite) {
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"not JSON", "\xff\xfe not json ["},
        {"cut short", "{\"historyData\": [\"A\", \"B\"], \"showNeeded\": tr"},
        {"an array, not an object", "[\"historyData\", \"didRate\"]"},
        {"empty", ""},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("prefs.json");
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(tc.bytes);
        }
        UserDefaults d(path);
        EXPECT_FALSE(d.contains("historyData"));
        // Reading alone changes nothing on disk.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"prefs.json"});
        d.setBool("ev", true); // what every launch writes first
        d.setBool("didRate", true);

        // Two writes have happened, but there must be exactly one aside file.
        const QStringList aside = QDir(dir.path()).entryList({"prefs.json.unreadable-*"}, QDir::Files);
        ASSERT_EQ(aside.size(), 1);
        QFile kept(dir.filePath(aside.first()));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        // The aside file keeps the unreadable bytes unchanged, the empty case included.
        EXPECT_EQ(kept.readAll(), tc.bytes);
        UserDefaults again(path);
        EXPECT_TRUE(again.boolForKey("ev"));
        EXPECT_TRUE(again.boolForKey("didRate"));
        // A later launch reads the new file and keeps nothing more aside.
        again.setBool("showNeeded", true);
        // The rewritten file parses, so a further write adds no second aside file.
        EXPECT_EQ(QDir(dir.path()).entryList({"prefs.json.unreadable-*"}, QDir::Files).size(), 1);
    }
}

// A settings file that is a link (kept in a dotfiles folder, say): writes go to the file it points to, and
// the link stays a link. Chains of links and relative targets are followed too.
TEST(UserDefaults, WritingThroughALinkWritesTheFileItPointsTo) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath("dotfiles")));
    const QString real = dir.filePath("dotfiles/prefs.json");
    {
        QFile f(real);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{\"didRate\": true}");
    }
    // middle.json points to a relative target, resolved against the link's own folder. prefs.json
    // points to middle.json by absolute path, making a chain of two links.
    ASSERT_TRUE(QFile::link("dotfiles/prefs.json", dir.filePath("middle.json")));
    ASSERT_TRUE(QFile::link(dir.filePath("middle.json"), dir.filePath("prefs.json")));
    {
        UserDefaults d(dir.filePath("prefs.json"));
        EXPECT_TRUE(d.boolForKey("didRate"));
        d.setBool("ev", true);
    }
    // After the write both names must still be links, and the values must appear in the real file,
    // both the old didRate and the new ev.
    EXPECT_TRUE(QFileInfo(dir.filePath("prefs.json")).isSymLink());
    EXPECT_TRUE(QFileInfo(dir.filePath("middle.json")).isSymLink());
    UserDefaults fromTheFile(real);
    EXPECT_TRUE(fromTheFile.boolForKey("ev"));
    EXPECT_TRUE(fromTheFile.boolForKey("didRate"));
}
