// Merging another program's changes into this program's library: what each side added, removed or changed
// since the document both started from, on the index documents themselves.
#include "library/IndexMerge.h"

#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// Builds one art record whose outputName is derived from its id; ratio defaults to "Original",
// which shape leaves unprinted.
QJsonObject art(const char* id, double date, const char* ratio = "Original") {
    return QJsonObject{
        {"id", id}, {"date", date}, {"ratio", ratio}, {"outputName", QString(id) + "_output.jpeg"}};
}

QJsonObject albumOf(const char* name, std::initializer_list<QJsonObject> arts) {
    QJsonArray models;
    for (const QJsonObject& a : arts) {
        models.append(a);
    }
    // An album is a name plus a models array kept in the given order.
    return QJsonObject{{"name", name}, {"models", models}};
}

QJsonArray doc(std::initializer_list<QJsonObject> albums) {
    QJsonArray out;
    for (const QJsonObject& a : albums) {
        out.append(a);
    }
    return out;
}

// "Album: id,id | All Images: id,id" with each art's ratio when it is not "Original".
std::string shape(const QJsonArray& document) {
    // Albums and arts print in document order, so the ordering a merge produces is part of what is
    // compared; an album with no arts prints as "Name:" with no trailing space.
    std::string out;
    for (const QJsonValue& album : document) {
        if (!out.empty()) {
            out += " | ";
        }
        out += album["name"].toString().toStdString() + ":";
        QStringList ids;
        for (const QJsonValue& a : album["models"].toArray()) {
            QString id = a["id"].toString();
            if (a["ratio"].toString() != "Original") {
                id += "/" + a["ratio"].toString();
            }
            ids << id;
        }
        if (!ids.isEmpty()) {
            out += " " + ids.join(',').toStdString();
        }
    }
    return out;
}

} // namespace

TEST(IndexMerge, AnotherProgramsChangesJoinThisOnes) {
    const QJsonObject a = art("a", 1), b = art("b", 2), c = art("c", 3), d = art("d", 4), e = art("e", 5);
    // base is the document both sides started from; each case gives this program's document (ours)
    // and the other program's (theirs).
    const QJsonArray base = doc({albumOf("Trip", {a}), albumOf("All Images", {b, a})});
    const struct {
        const char* name;
        QJsonArray ours;
        QJsonArray theirs;
        const char* merged;
    } cases[] = {
        {"nothing changed elsewhere", doc({albumOf("Trip", {a}), albumOf("All Images", {c, b, a})}), base,
         "Trip: a | All Images: c,b,a"},
        {"both kept an art", doc({albumOf("Trip", {a}), albumOf("All Images", {c, b, a})}),
         doc({albumOf("Trip", {a}), albumOf("All Images", {d, b, a})}), "Trip: a | All Images: d,c,b,a"},
        {"removed elsewhere, kept here", doc({albumOf("Trip", {a}), albumOf("All Images", {e, b, a})}),
         doc({albumOf("Trip", {}), albumOf("All Images", {b})}), "Trip: | All Images: e,b"},
        {"an album made elsewhere", base,
         doc({albumOf("Trip", {a}), albumOf("Pets", {b}), albumOf("All Images", {b, a})}),
         "Trip: a | Pets: b | All Images: b,a"},
        {"an album deleted elsewhere, one made here",
         doc({albumOf("Trip", {a}), albumOf("Cats", {}), albumOf("All Images", {b, a})}),
         doc({albumOf("All Images", {b, a})}), "Cats: | All Images: b,a"},
        {"changed elsewhere only", base,
         doc({albumOf("Trip", {a}), albumOf("All Images", {b, art("a", 1, "Square")})}),
         "Trip: a | All Images: b,a/Square"},
        {"changed on both sides: this program's record",
         doc({albumOf("Trip", {a}), albumOf("All Images", {b, art("a", 1, "16:9")})}),
         doc({albumOf("Trip", {a}), albumOf("All Images", {b, art("a", 1, "Square")})}),
         "Trip: a | All Images: b,a/16:9"},
        {"damaged elements elsewhere are left out", base,
         doc({albumOf("Trip", {a}), QJsonObject{{"name", 7}}, albumOf("All Images", {d, b, a})}),
         "Trip: a | All Images: d,b,a"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        // Traced from the cases: additions from both sides join, the other side's first (d before
        // c); removals made elsewhere apply to arts left untouched here; an album made elsewhere
        // appears where that side placed it; an album deleted elsewhere goes even when this side
        // added another; a change made on one side is taken, and when both sides changed one art,
        // ours wins; an album whose name is not a string is dropped.
        EXPECT_EQ(shape(library::mergeIndexes(base, tc.ours, tc.theirs)), tc.merged);
    }
}

TEST(IndexMerge, TheChangesBetweenTwoDocuments) {
    const QJsonObject a = art("a", 1), b = art("b", 2), c = art("c", 3);
    const QJsonArray from = doc({albumOf("Trip", {a}), albumOf("Old", {b}), albumOf("All Images", {b, a})});
    const QJsonArray to = doc(
        {albumOf("Trip", {a, c}), albumOf("New", {c}), albumOf("All Images", {c, art("a", 1, "Square")})});
    const library::IndexChanges changes = library::indexChanges(from, to);
    // The removed album Old comes first, then the albums of to in to's order: Trip with c added,
    // New added, and All Images with b removed and a changed by its ratio.
    ASSERT_EQ(changes.albums.size(), 4);
    EXPECT_EQ(changes.albums[0].name, "Old");
    EXPECT_TRUE(changes.albums[0].removed);
    EXPECT_EQ(changes.albums[1].name, "Trip");
    EXPECT_EQ(changes.albums[1].addedArts.size(), 1);
    EXPECT_EQ(changes.albums[2].name, "New");
    EXPECT_TRUE(changes.albums[2].added);
    EXPECT_EQ(changes.albums[3].name, "All Images");
    EXPECT_EQ(changes.albums[3].removedIds, QStringList{"b"});
    EXPECT_EQ(changes.albums[3].changedArts.size(), 1);
    // A document compared with itself yields no changes.
    EXPECT_TRUE(library::indexChanges(from, from).isEmpty());
}
