/*
 * Tests how catalogue documents are looked up. These are request-collection JSON files with an
 * "item" array, and each item carries its parameters as JSON text in a form field. The cases cover
 * how theme names match, how malformed items are skipped, and that only successfully parsed
 * documents are cached, which parseCount() makes visible. They also cover how
 * CSImageFilterCollection takes typed fields from the default variant with fallbacks, and how
 * Constants::displayName renders names.
 */
#include "CatalogueFixture.h"
#include "catalogue/CSImageFilterCollection.h"
#include "catalogue/Constants.h"
#include "platform/resources/Resources.h"

#include <gtest/gtest.h>

using catalogue::FilterDocuments;
using cataloguetest::requestItem;
using cataloguetest::ResourceFolder;

namespace {

// The smallest parameter object; its "prompt" value shows which item a look-up returned.
QJsonObject params(const QString& prompt) {
    return QJsonObject{{"prompt", prompt}};
}

} // namespace

// A blank and an underscore match each other one for one. Letter case, a missing separator, a
// doubled blank and the empty name all fail to match.
TEST(FilterDocuments, BlanksAndUnderscoresMatchEachOtherButCaseCounts) {
    ResourceFolder folder;
    folder.writeDocument("all_filter_default.json",
                         {{"Neon_City", params("underscored")}, {"Old Town", params("blank")}});
    const platform::Resources resources(folder.root());
    FilterDocuments documents(resources);

    const struct {
        const char* theme;
        const char* prompt; // nullptr: no match
    } cases[] = {
        {"Neon City", "underscored"}, {"Neon_City", "underscored"},
        {"Old_Town", "blank"},        {"Old Town", "blank"},
        {"neon_city", nullptr},       {"NeonCity", nullptr},
        {"Neon  City", nullptr},      {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.theme);
        const std::optional<QJsonObject> found = documents.parameters("all_filter_default.json", c.theme);
        // ASSERT stops the case before `found` would be dereferenced when the presence does not
        // match.
        ASSERT_EQ(found.has_value(), c.prompt != nullptr);
        if (found) {
            EXPECT_EQ(found->value("prompt").toString(), QString::fromLatin1(c.prompt));
        }
    }
    // The whole document was parsed once for all those look-ups.
    EXPECT_EQ(documents.parseCount(), 1);
}

// Each malformed item is made by editing a copy of a good one. Qt JSON values come out of
// toObject()/toArray() as copies, so every edited level (formdata, body, request, item) must be
// written back into its parent.
TEST(FilterDocuments, MalformedItemsArePassedOverAndTheFirstGoodMatchWins) {
    ResourceFolder folder;
    QJsonObject shortForm = requestItem("A", params("short"));
    QJsonObject request = shortForm["request"].toObject();
    QJsonObject body = request["body"].toObject();
    // Only the first formdata entry is kept, so the second field, which holds the value, is
    // missing.
    body["formdata"] = QJsonArray{body["formdata"].toArray().at(0)};
    request["body"] = body;
    shortForm["request"] = request;

    QJsonObject nonObjectEntry = requestItem("A", params("non-object entry"));
    request = nonObjectEntry["request"].toObject();
    body = request["body"].toObject();
    QJsonArray formdata = body["formdata"].toArray();
    // Adds a formdata entry that is a number rather than an object.
    formdata.append(7);
    body["formdata"] = formdata;
    request["body"] = body;
    nonObjectEntry["request"] = request;

    // Every item before "first good" is broken in its own way, and all but one are named "A". The
    // look-up must skip them all and stop at the first good match, not the second.
    const QJsonArray items = {
        shortForm,                                       // formdata with one entry
        nonObjectEntry,                                  // formdata holding a number
        requestItem("A", QJsonValue(42)),                // value not a string
        requestItem("A", QJsonValue("[1, 2]")),          // value not a JSON object
        requestItem("A", QJsonValue("{broken")),         // value not JSON
        QJsonObject{{"name", "A"}, {"request", "POST"}}, // request not an object
        QJsonObject{{"request", requestItem("A", params("nameless"))["request"]}},
        requestItem("A", params("first good")),
        requestItem("A", params("second good")),
    };
    folder.writeJson("catalogue/all_filter_default.json", QJsonObject{{"item", items}});
    const platform::Resources resources(folder.root());
    FilterDocuments documents(resources);

    const std::optional<QJsonObject> found = documents.parameters("all_filter_default.json", "A");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->value("prompt").toString(), "first good");
}

// The default document does not exist, the male one has non-object items, and the female one is
// not JSON. None of them counts as parsed, so parseCount() stays 0.
TEST(FilterDocuments, AnUnreadableDocumentIsNotCachedAndIsReadAgainLater) {
    ResourceFolder folder;
    folder.writeFile("catalogue/all_filter_male.json", "{\"item\": [1, 2]}"); // items that are not objects
    folder.writeFile("catalogue/all_filter_female.json", "not json");
    auto resources = std::make_unique<platform::Resources>(folder.root());
    FilterDocuments documents(*resources);

    for (const char* file : {"all_filter_default.json", "all_filter_male.json", "all_filter_female.json"}) {
        SCOPED_TRACE(file);
        EXPECT_FALSE(documents.parameters(QString::fromLatin1(file), "A").has_value());
    }
    EXPECT_EQ(documents.parseCount(), 0);

    // The same documents object reads the female document again once it has become readable.
    folder.writeDocument("all_filter_female.json", {{"A", params("now readable")}});
    EXPECT_EQ(documents.parameters("all_filter_female.json", "A")->value("prompt").toString(),
              "now readable");
    EXPECT_EQ(documents.parseCount(), 1);
}

// Typed fields come from the default variant only. A missing or mistyped value falls back: prompt
// "", strength 0.7, scale 10, steps 20, model "anythingv3". The male and female variants are kept
// as whole objects.
TEST(CSImageFilterCollection, ParametersComeFromTheDefaultVariantWithTypedDefaults) {
    ResourceFolder folder;
    // "lowStrength" and "extra" have no typed field, yet they must survive inside _default.
    const QJsonObject full{{"prompt", "p"},      {"negative_prompt", "n"},    {"strength", 1},
                           {"scale", 7},         {"num_inference_steps", 30}, {"model_name", "m"},
                           {"lowStrength", 0.3}, {"extra", "travels"}};
    // The string "0.5" gives 0.7, the non-integer 7.5 gives scale 10, and 1e300, far outside the
    // int range, gives 20 steps.
    const QJsonObject mistyped{{"prompt", 5},  {"negative_prompt", QJsonArray{}}, {"strength", "0.5"},
                               {"scale", 7.5}, {"num_inference_steps", 1e300},    {"model_name", true}};
    folder.writeDocument("all_filter_default.json",
                         {{"Full", full}, {"Mistyped", mistyped}, {"NoFemale", full}, {"NoMale", full}});
    folder.writeDocument(
        "all_filter_male.json",
        {{"Full", params("male")}, {"Mistyped", params("male")}, {"NoFemale", params("male")}});
    folder.writeDocument(
        "all_filter_female.json",
        {{"Full", params("female")}, {"Mistyped", params("female")}, {"NoMale", params("female")}});
    const platform::Resources resources(folder.root());
    FilterDocuments documents(resources);

    const CSImageFilterCollection theme({}, "Full", "", documents);
    EXPECT_EQ(theme.prompt, "p");
    EXPECT_EQ(theme.negative_prompt, "n");
    // The integer 1 in the JSON is read as the double 1.0.
    EXPECT_EQ(theme.strength, 1.0);
    EXPECT_EQ(theme.scale, 7);
    EXPECT_EQ(theme.num_inference_steps, 30);
    EXPECT_EQ(theme.modelName, "m");
    EXPECT_EQ(theme._default, full);
    EXPECT_EQ(theme.male, params("male"));
    EXPECT_EQ(theme.female, params("female"));
    EXPECT_FALSE(theme.isFavorite);

    const CSImageFilterCollection mistypedTheme({}, "Mistyped", "", documents);
    EXPECT_EQ(mistypedTheme.prompt, "");
    EXPECT_EQ(mistypedTheme.negative_prompt, "");
    EXPECT_EQ(mistypedTheme.strength, 0.7);
    EXPECT_EQ(mistypedTheme.scale, 10);
    EXPECT_EQ(mistypedTheme.num_inference_steps, 20);
    EXPECT_EQ(mistypedTheme.modelName, "anythingv3");
    EXPECT_EQ(mistypedTheme._default, mistyped); // the whole object is kept all the same

    // Missing from one gender document: all defaults and three empty variants.
    for (const char* name : {"NoFemale", "NoMale", "Nowhere"}) {
        SCOPED_TRACE(name);
        const CSImageFilterCollection t({}, QString::fromLatin1(name), "", documents);
        EXPECT_EQ(t.prompt, "");
        EXPECT_EQ(t.strength, 0.7);
        EXPECT_EQ(t.scale, 10);
        EXPECT_EQ(t.num_inference_steps, 20);
        EXPECT_EQ(t.modelName, "anythingv3");
        EXPECT_TRUE(t._default.isEmpty());
        EXPECT_TRUE(t.male.isEmpty());
        EXPECT_TRUE(t.female.isEmpty());
    }
    // Each document parsed once for all the themes above.
    EXPECT_EQ(documents.parseCount(), 3);
}

// "2077" is the one renamed theme; other names only have underscores turned into blanks, and ""
// stays "".
TEST(Constants, DisplayNameShowsCyberpunkFor2077Only) {
    EXPECT_EQ(Constants::displayName("2077"), "Cyberpunk");
    EXPECT_EQ(Constants::displayName("Cyberpunk"), "Cyberpunk");
    EXPECT_EQ(Constants::displayName("Neon_City"), "Neon City");
    EXPECT_EQ(Constants::displayName("Winter_Festival"), "Winter Festival");
    EXPECT_EQ(Constants::displayName(""), "");
}
