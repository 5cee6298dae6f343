#include "platform/UserDefaults.h"

#include <QFile>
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
    EXPECT_FALSE(d.boolForKey("name", false));
    EXPECT_EQ(d.stringListForKey("ev", {"fallback"}), QStringList{"fallback"});
    EXPECT_EQ(d.integerForKey("name", 7), 7);
}

TEST(UserDefaults, AGarbageFileStartsEmptyAndIsReplacedOnTheNextWrite) {
    QTemporaryDir dir;
    const QString path = dir.filePath("prefs.json");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\xff\xfe not json [");
    f.close();
    UserDefaults d(path);
    EXPECT_FALSE(d.contains("ev"));
    d.setBool("ev", true);
    UserDefaults again(path);
    EXPECT_TRUE(again.boolForKey("ev"));
}
