/*
 * Tests how Catalogue turns the datas.json index into its sections. Each case writes an index,
 * plus pictures where needed, into a temporary folder, builds a catalogue over it and inspects the
 * theme lists. The cases cover strict decoding of the index and four sample sets per gallery
 * theme. They also cover the pairing of parallel arrays for the picker and the stories, the
 * showcase size by device, building each list once even when accessed from several threads, and
 * equality of sample sets.
 */
#include "CatalogueFixture.h"
#include "catalogue/Constants.h"
#include "catalogue/Defaults.h"
#include "platform/resources/Resources.h"

#include <QJsonDocument>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <gtest/gtest.h>

using catalogue::Catalogue;
using catalogue::FilterDocuments;
using cataloguetest::ResourceFolder;

namespace {

// A resources folder, its documents and a catalogue over them.
struct Fixture {
    // Only the index and the palette are written here. Pictures and documents added later are seen
    // as long as catalogue() is called after them, because each call builds fresh resources,
    // documents and catalogue objects.
    explicit Fixture(const QJsonObject& index) {
        folder.writeJson("catalogue/datas.json", index);
        folder.writeColors();
    }
    Catalogue& catalogue(bool tablet = false) {
        resources = std::make_unique<platform::Resources>(folder.root());
        documents = std::make_unique<FilterDocuments>(*resources);
        instance = std::make_unique<Catalogue>(*resources, *documents, tablet);
        return *instance;
    }
    ResourceFolder folder;
    std::unique_ptr<platform::Resources> resources;
    std::unique_ptr<FilterDocuments> documents;
    std::unique_ptr<Catalogue> instance;
};

// Theme names in list order, so duplicates and ordering stay visible in the checks.
QStringList names(const CSImageFilterCollectionList& themes) {
    QStringList result;
    for (const auto& theme : themes) {
        result.append(theme->name);
    }
    return result;
}

QJsonArray array(const QStringList& list) {
    return QJsonArray::fromStringList(list);
}

} // namespace

// The index counts only when it is an object whose every member is an array of strings. One bad
// member, even one unrelated to any section, rejects the whole index.
TEST(SectionIndex, OnlyAnObjectOfStringArraysCounts) {
    const struct {
        const char* label;
        const char* json;
        bool empty;
    } cases[] = {
        {"strings", R"({"allFilters": ["A", "B"], "other": []})", false},
        {"a member that is a number", R"({"allFilters": ["A"], "version": 2})", true},
        {"a number inside an array", R"({"allFilters": ["A", 2]})", true},
        {"a top-level array", R"([["A"]])", true},
        {"not JSON", R"({"allFilters": ["A")", true},
        {"empty text", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(catalogue::decodeSectionIndex(QByteArray(c.json)).isEmpty(), c.empty);
    }
    EXPECT_EQ(catalogue::decodeSectionIndex(R"({"allFilters": ["A", "B"]})").value("allFilters"),
              (QStringList{"A", "B"}));
}

// The number under "count" rejects the index, so even the well-formed sections and datas() come
// out empty.
TEST(Sections, ANumberInTheIndexEmptiesEverySection) {
    Fixture f(QJsonObject{{"allFilters", array({"A"})}, {"featuredArts", array({"A"})}, {"count", 1}});
    Catalogue& c = f.catalogue();
    EXPECT_TRUE(c.datas().isEmpty());
    EXPECT_TRUE(c.allFilters().isEmpty());
    EXPECT_TRUE(c.featuredArts().isEmpty());
}

// A folder with no datas.json gives empty sections instead of failing; an index lacking a key
// gives just that section empty.
TEST(Sections, AMissingIndexOrKeyGivesEmptySections) {
    ResourceFolder empty;
    const platform::Resources resources(empty.root());
    FilterDocuments documents(resources);
    const Catalogue noIndex(resources, documents, false);
    EXPECT_TRUE(noIndex.allFilters().isEmpty());
    EXPECT_TRUE(noIndex.story().isEmpty());

    Fixture f(QJsonObject{{"allFilters", array({"A"})}});
    Catalogue& c = f.catalogue();
    EXPECT_EQ(names(c.allFilters()), QStringList{"A"});
    EXPECT_TRUE(c.forYou().isEmpty());
    EXPECT_TRUE(c.aiVelumo().isEmpty());
}

// Every gallery theme gets four sample sets. Set n uses <base>_Before_n and <base>_After_n, and
// the plain <base> picture serves as pure for every set. A set missing its pictures holds null
// pictures.
TEST(Sections, ASectionThemeHasFourSampleSetsWhetherOrNotItsPicturesExist) {
    Fixture f(QJsonObject{{"allFilters", array({"Neon_City", "_A__B_", "Bare"})}});
    f.folder.writePicture("pictures/Neon_City.jpg", Qt::white);
    f.folder.writePicture("pictures/Neon_City_Before_1.jpg", Qt::black);
    f.folder.writePicture("pictures/Neon_City_After_1.jpg", Qt::red);
    f.folder.writePicture("pictures/themes/_A__B__After_2.png", Qt::green);
    Catalogue& c = f.catalogue();
    ASSERT_EQ(c.allFilters().size(), 3);

    const CSImageFilterCollection& neon = *c.allFilters()[0];
    ASSERT_EQ(neon.imageFilters.size(), 4);
    EXPECT_EQ(neon.imageFilters[0]->pure.name(), "Neon_City");
    EXPECT_EQ(neon.imageFilters[0]->before.name(), "Neon_City_Before_1");
    EXPECT_EQ(neon.imageFilters[0]->after.name(), "Neon_City_After_1");
    EXPECT_EQ(neon.imageFilters[3]->pure.name(), "Neon_City"); // the plain picture serves every set
    EXPECT_TRUE(neon.imageFilters[3]->before.isNull());
    // The set name is the display form of the base, with underscores turned into blanks.
    EXPECT_EQ(neon.imageFilters[0]->name, "Neon City");
    ASSERT_TRUE(neon.imageFilters[0]->backColor.has_value());
    // With a palette holding only "Purple", the set's back colour is expected to resolve to that
    // entry.
    EXPECT_EQ(neon.imageFilters[0]->backColor->name, "Purple");
    EXPECT_TRUE(neon.descript.isEmpty());

    const CSImageFilterCollection& ab = *c.allFilters()[1];
    ASSERT_EQ(ab.imageFilters.size(), 4);
    // "_A__B_" shows as "A B": underscores become blanks, runs of them collapse, and those at the
    // ends are dropped.
    EXPECT_EQ(ab.imageFilters[0]->name, "A B");
    EXPECT_TRUE(ab.imageFilters[0]->pure.isNull());
    // No plain picture: the set's own after picture stands in.
    EXPECT_EQ(ab.imageFilters[1]->pure.name(), "_A__B__After_2");
    EXPECT_EQ(ab.imageFilters[1]->pure.image().pixelColor(0, 0), QColor(Qt::green));

    const CSImageFilterCollection& bare = *c.allFilters()[2];
    ASSERT_EQ(bare.imageFilters.size(), 4);
    for (const CSImageFilterPtr& set : bare.imageFilters) {
        EXPECT_TRUE(set->pure.isNull());
        EXPECT_TRUE(set->before.isNull());
        EXPECT_TRUE(set->after.isNull());
        EXPECT_EQ(set->name, "Bare");
    }
}

// aiVelumo names pair by position with aiVelumoImages bases, and story pictures pair with
// storyName names. "Unpaired" and "Story_3" have no partner at their index, so they are left out.
TEST(Sections, PickerAndStoryListsPairTheirParallelArraysAndSkipTheUnmatched) {
    Fixture f(QJsonObject{{"aiVelumo", array({"Default", "2077", "Unpaired"})},
                          {"aiVelumoImages", array({"Default_Pick", "2077"})},
                          {"story", array({"Story_1", "Story_2", "Story_3"})},
                          {"storyName", array({"Medieval", "2077"})}});
    f.folder.writePicture("pictures/Story_1.jpg", Qt::yellow);
    Catalogue& c = f.catalogue();

    ASSERT_EQ(names(c.aiVelumo()), (QStringList{"Default", "2077"}));
    EXPECT_EQ(c.aiVelumo()[0]->imageFilters.size(), 4);
    // Picker sample sets keep the image base as their name, with no underscore-to-blank change.
    EXPECT_EQ(c.aiVelumo()[0]->imageFilters[0]->name, "Default_Pick");     // the base, unchanged
    EXPECT_EQ(c.aiVelumo()[0]->imageFilters[2]->before.name(), QString()); // absent
    EXPECT_EQ(c.aiVelumo()[1]->imageFilters[0]->name, "2077");

    ASSERT_EQ(names(c.story()), (QStringList{"Medieval", "2077"}));
    const CSImageFilterCollection& first = *c.story()[0];
    // A story has one sample set, with a single picture as pure, before and after, and an empty
    // name.
    ASSERT_EQ(first.imageFilters.size(), 1);
    EXPECT_EQ(first.imageFilters[0]->pure.name(), "Story_1");
    EXPECT_EQ(first.imageFilters[0]->before.name(), "Story_1");
    EXPECT_EQ(first.imageFilters[0]->after.name(), "Story_1");
    EXPECT_EQ(first.imageFilters[0]->name, "");
    // "Story_2" has no picture file, so its set's after picture is null.
    EXPECT_TRUE(c.story()[1]->imageFilters[0]->after.isNull());
}

// A phone shows at most four stories and a tablet shows all. The showcase holds the same objects
// as story(), in story order: 6 stories on a phone give the first 4, while 3 give all 3.
TEST(Sections, StoryShowcaseHoldsFourStoriesOnAPhoneAndAllOnATablet) {
    const QStringList six = {"S1", "S2", "S3", "S4", "S5", "S6"};
    const struct {
        const char* label;
        QStringList stories;
        bool tablet;
        qsizetype expected;
    } cases[] = {
        {"phone, 6 stories", six, false, 4},
        {"phone, 3 stories", six.first(3), false, 3},
        {"tablet, 6 stories", six, true, 6},
        {"phone, no stories", {}, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh fixture and folder per case, so no index leaks between rows.
        Fixture f(QJsonObject{{"story", array(c.stories)}, {"storyName", array(c.stories)}});
        const Catalogue& catalogue = f.catalogue(c.tablet);
        const CSImageFilterCollectionList showcase = catalogue.storyShowcase();
        ASSERT_EQ(showcase.size(), c.expected);
        for (qsizetype i = 0; i < showcase.size(); ++i) {
            EXPECT_EQ(showcase[i], catalogue.story()[i]); // the same objects, in order
        }
    }
}

// A list is built once and then returned by reference. Sections do not share theme objects: "A" in
// allFilters and in featuredArts are distinct pointers that compare equal by name.
TEST(Sections, ListsAreBuiltOnceAndEachSectionHasItsOwnThemeObjects) {
    Fixture f(QJsonObject{{"allFilters", array({"A", "B", "A"})}, {"featuredArts", array({"A"})}});
    f.folder.writeAllDocuments({{"A", QJsonObject{{"prompt", "a"}}}});
    Catalogue& c = f.catalogue();

    // Built from several threads at once, a list is still made once.
    QList<QFuture<const CSImageFilterCollectionList*>> runs;
    for (int i = 0; i < 4; ++i) {
        // Four first accesses race on the thread pool; each must see the same list address as the
        // later call.
        runs.append(QtConcurrent::run([&c] { return &c.allFilters(); }));
    }
    for (auto& run : runs) {
        EXPECT_EQ(run.result(), &c.allFilters());
    }
    ASSERT_EQ(names(c.allFilters()), (QStringList{"A", "B", "A"})); // index order, nothing sorted or merged
    EXPECT_NE(c.allFilters()[0], c.featuredArts()[0]);
    EXPECT_EQ(*c.allFilters()[0], *c.featuredArts()[0]); // equal by name
    EXPECT_EQ(c.allFilters()[0]->prompt, "a");
    // "B" has no entry in the documents, so its prompt keeps the empty default.
    EXPECT_EQ(c.allFilters()[1]->prompt, "");
    // themeNamed returns the first "A" in allFilters, and nullptr for an unknown name.
    EXPECT_EQ(c.themeNamed("A"), c.allFilters()[0]);
    EXPECT_EQ(c.themeNamed("Z"), nullptr);
    // Three variant documents, each parsed once, however many themes and sections read them.
    EXPECT_EQ(f.documents->parseCount(), 3);
}

// Equality compares the before and after pictures and the name only. A different pure picture or a
// missing backColor still compares equal, and two sets with null pictures and the same name are
// equal.
TEST(CSImageFilter, EqualityComparesBeforeAfterAndNameOnly) {
    ResourceFolder folder;
    folder.writePicture("pictures/P.jpg", Qt::red);
    folder.writePicture("pictures/Q.jpg", Qt::blue);
    folder.writeColors();
    const platform::Resources resources(folder.root());
    const auto p = resources.picture("P");
    const auto q = resources.picture("Q");
    const auto purple = resources.color("Purple");

    const CSImageFilter base(p, p, q, "n", purple);
    EXPECT_EQ(base, CSImageFilter(q, p, q, "n", std::nullopt)); // pure and backColor do not count
    EXPECT_FALSE(base == CSImageFilter(p, q, q, "n", purple));
    EXPECT_FALSE(base == CSImageFilter(p, p, p, "n", purple));
    EXPECT_FALSE(base == CSImageFilter(p, p, q, "m", purple));
    EXPECT_EQ(CSImageFilter({}, {}, {}, "n", purple), CSImageFilter({}, {}, {}, "n", purple));
    EXPECT_EQ(catalogue::sampleDisplayName("_A__B_"), "A B");
    EXPECT_EQ(catalogue::sampleDisplayName("Plain"), "Plain");
}
