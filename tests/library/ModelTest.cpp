/*
 * Tests the art record on its own: the identities and defaults of a new record, how theme strength
 * values turn into request parameters, gender-dependent parameters, the JSON a save writes and how
 * decode reads it back (including fallbacks for missing, mistyped or damaged keys), the size text
 * format, preview names and sizes, and when an input picture reaches disk. Every test uses
 * LibraryFixture, whose artWithFiles and artFileExists write and check pictures under the
 * library's art folder. The set helper builds the theme-value objects that the strength tests put
 * into _default and female.
 */
#include "LibraryFixture.h"

#include <QRegularExpression>

using Gender = Model::Gender;

namespace {

// Builds a theme-values object that always has a prompt and may have strength and lowStrength.
// Leaving either key out tests the fallback in parameters(), where the missing value is replaced
// by the input's slider value u.
QJsonObject set(std::optional<double> strength, std::optional<double> low) {
    QJsonObject o{{QStringLiteral("prompt"), QStringLiteral("p")}};
    if (strength) {
        o.insert(QStringLiteral("strength"), *strength);
    }
    if (low) {
        o.insert(QStringLiteral("lowStrength"), *low);
    }
    return o;
}

} // namespace

using ModelTest = LibraryFixture;

// A new record gets three independent uuids: its id, and the 36-character uppercase prefix of each
// of its two file names. The checks below require all three to differ, so the file names are never
// derived from the id.
TEST_F(ModelTest, NewRecordHasIndependentIdentitiesAndDefaults) {
    const ModelPtr a = Model::create();
    const QRegularExpression uuid(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    EXPECT_TRUE(uuid.match(a->id).hasMatch()) << a->id.toStdString();
    EXPECT_TRUE(a->outputName.endsWith(QLatin1String("_output.jpeg")));
    EXPECT_TRUE(a->inputName.endsWith(QLatin1String("_input.jpeg")));
    const QString outUuid = a->outputName.left(36);
    const QString inUuid = a->inputName.left(36);
    EXPECT_NE(outUuid, a->id);
    EXPECT_NE(inUuid, a->id);
    EXPECT_NE(inUuid, outUuid);
    // A freshly created record counts as loaded, while a decoded one does not until loadPictures
    // runs (see the round trip below).
    EXPECT_TRUE(a->didLoad);
    EXPECT_EQ(a->scale, 7);
    EXPECT_EQ(a->num_inference_steps, 20);
    EXPECT_GE(a->seed, 0);
    EXPECT_LE(a->seed, 1000000);
    EXPECT_EQ(a->modelName, QStringLiteral("anythingv3"));
    EXPECT_EQ(a->scheduler, QStringLiteral("euler_a"));
    EXPECT_EQ(a->imageSize, QSizeF(100, 100));
    EXPECT_EQ(a->frame.before, QRectF());
    EXPECT_EQ(a->ratio, STVResultValues::Ratio::original);
    EXPECT_EQ(a->preview, STVResultValues::Preview::single);
    EXPECT_FALSE(a->gender);
    EXPECT_FALSE(a->_imageInput);
}

TEST_F(ModelTest, StrengthMappingTable) {
    struct Row {
        const char* name;
        // A row with no u attaches no input, and parameters() then uses 0.5 as u, as the "no
        // input" row shows.
        std::optional<double> u; // none: the record has no input
        std::optional<double> themeStrength;
        std::optional<double> themeLow;
        double strength;
        double low;
    };
    const Row rows[] = {
        {"below middle", 0.25, 0.6, 0.3, 0.45, 0.225},
        {"above middle", 0.75, 0.6, 0.3, 0.8, 0.55},
        {"top", 1.0, 0.6, 0.3, 1.0, 0.3 + 0.5 * 0.7 / 0.7},
        {"bottom", 0.0, 0.6, 0.3, 0.3, 0.15},
        {"middle is the theme's own", 0.5, 0.6, 0.3, 0.6, 0.3},
        {"no lowStrength: low is u", 0.75, 0.6, std::nullopt, 0.8, 0.75},
        {"no strength: both u", 0.3, std::nullopt, 0.3, 0.3, 0.3},
        {"no input: u is 0.5", std::nullopt, 0.6, 0.3, 0.6, 0.3},
        {"zero theme strength at the middle", 0.5, 0.0, 0.3, 0.0, 0.3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ModelPtr art = Model::create();
        art->_default = set(row.themeStrength, row.themeLow);
        if (row.u) {
            art->attachInput(*row.u);
        }
        const QVariantMap p = art->parameters();
        EXPECT_NEAR(p.value(QStringLiteral("strength")).toDouble(), row.strength, 1e-12);
        EXPECT_NEAR(p.value(QStringLiteral("lowStr")).toDouble(), row.low, 1e-12);
    }
    // The top row is also checked with exact equality, not only within 1e-12, so u = 1 must reach
    // 1.0 with no rounding left over.
    const ModelPtr top = Model::create();
    top->_default = set(0.6, 0.3);
    top->attachInput(1.0);
    EXPECT_EQ(top->parameters().value(QStringLiteral("strength")).toDouble(), 1.0); // exactly
}

// With no gender set, parameters() takes the _default values. After setGender(female), the female
// values replace them, and the female prompt is copied into the record itself, where it stays
// after the gender is cleared.
TEST_F(ModelTest, ParametersHaveThirteenEntriesAndFollowTheGender) {
    const ModelPtr art = Model::create();
    art->_default = set(0.6, std::nullopt);
    art->female = set(0.2, std::nullopt);
    art->female.insert(QStringLiteral("prompt"), QStringLiteral("her"));
    art->female.insert(QStringLiteral("scale"), 8);
    art->female.insert(QStringLiteral("num_inference_steps"), 7.5); // not an integer: default
    art->attachInput(0.5);
    EXPECT_NEAR(art->parameters().value(QStringLiteral("strength")).toDouble(), 0.6, 1e-12); // gender none
    art->setGender(Gender::female);
    const QVariantMap p = art->parameters();
    // There are exactly thirteen keys: the values taken from the theme, plus fixed flags such as
    // upscale, upscale_ratio 2, hide_nsfw false and should_activate_token true, plus the record's
    // seed.
    EXPECT_EQ(p.size(), 13);
    EXPECT_NEAR(p.value(QStringLiteral("strength")).toDouble(), 0.2, 1e-12);
    EXPECT_EQ(p.value(QStringLiteral("prompt")).toString(), QStringLiteral("her"));
    EXPECT_EQ(p.value(QStringLiteral("scale")).toLongLong(), 8);
    EXPECT_EQ(p.value(QStringLiteral("num_inference_steps")).toLongLong(), 20);
    EXPECT_EQ(p.value(QStringLiteral("negative_prompt")).toString(), QString());
    EXPECT_EQ(p.value(QStringLiteral("model_name")).toString(), QStringLiteral("anythingv3"));
    EXPECT_EQ(p.value(QStringLiteral("scheduler")).toString(), QStringLiteral("euler_a"));
    EXPECT_EQ(p.value(QStringLiteral("hide_nsfw")), QVariant(false));
    EXPECT_EQ(p.value(QStringLiteral("should_activate_token")), QVariant(true));
    EXPECT_EQ(p.value(QStringLiteral("upscale")), QVariant(true));
    EXPECT_EQ(p.value(QStringLiteral("upscale_ratio")).toInt(), 2);
    EXPECT_EQ(p.value(QStringLiteral("seed")).toLongLong(), art->seed);
    art->setGender(std::nullopt); // clears the gender, keeps the loaded values
    EXPECT_EQ(art->prompt, QStringLiteral("her"));
    EXPECT_FALSE(art->gender);
}

// The prompt has quotes and non-ASCII letters, and the date has a six-digit fraction, so the round
// trip has to survive JSON escaping and keep doubles exactly.
TEST_F(ModelTest, EncodeDecodeRoundTrip) {
    const ModelPtr art = Model::create();
    art->prompt = QStringLiteral("ink, \"quoted\" ünïcode");
    art->negative_prompt = QStringLiteral("blur");
    art->scale = 9;
    art->num_inference_steps = 31;
    art->seed = 1000000;
    art->modelName = QStringLiteral("other");
    art->date = 1765700000.123456;
    art->imageSize = QSizeF(1024, 1536);
    art->attachInput(0.8);

    QJsonObject o = art->encode(false);
    // A whole-number size is written with one decimal per side, joined by '*'.
    EXPECT_EQ(o.value(QStringLiteral("imageSize")).toString(), QStringLiteral("1024.0*1536.0"));
    EXPECT_EQ(o.value(QStringLiteral("gender")).toString(), QStringLiteral("default")); // none
    EXPECT_EQ(o.value(QStringLiteral("theme")).toString(), QString());
    EXPECT_EQ(o.value(QStringLiteral("output")).toString(), art->outputName);
    EXPECT_EQ(o.value(QStringLiteral("outputPreview")).toString(), art->previewName());
    EXPECT_EQ(o.value(QStringLiteral("input")).toObject().value(QStringLiteral("image")).toString(),
              art->inputName);
    // All ten adjustment keys are written as numbers even though this test never sets them.
    for (const char* key : {"Exposure", "Contrast", "Saturation", "Vibrance", "Shadow", "Highlight",
                            "Brightness", "Sharpen", "Warmth", "Tint"}) {
        EXPECT_TRUE(o.value(QLatin1String(key)).isDouble()) << key;
    }
    // scheduler and ratio are not stored, so after a relaunch they come from the record's
    // defaults.
    EXPECT_FALSE(o.contains(QStringLiteral("scheduler")));
    EXPECT_FALSE(o.contains(QStringLiteral("ratio")));

    // Through the text of the file, as the library writes it.
    const QJsonObject read =
        QJsonDocument::fromJson(QJsonDocument(QJsonArray{o}).toJson(QJsonDocument::Indented))
            .array()
            .at(0)
            .toObject();
    // An empty theme lookup means no theme is resolved, and the round trip checks only the
    // record's own fields.
    const ModelPtr back = Model::decode(read, {});
    EXPECT_TRUE(back->isEqual(*art));
    EXPECT_FALSE(back->didLoad);
    EXPECT_EQ(back->negative_prompt, art->negative_prompt);
    EXPECT_EQ(back->scale, 9);
    EXPECT_EQ(back->num_inference_steps, 31);
    EXPECT_EQ(back->seed, 1000000);
    EXPECT_EQ(back->modelName, QStringLiteral("other"));
    EXPECT_EQ(back->date, art->date); // the fraction survives exactly
    EXPECT_EQ(back->imageSize, QSizeF(1024, 1536));
    EXPECT_EQ(back->gender, Gender::_default);
    EXPECT_EQ(back->outputName, art->outputName);
    EXPECT_EQ(back->inputName, art->inputName);
    ASSERT_TRUE(back->_imageInput);
    EXPECT_EQ(back->_imageInput->strength, 0.8);
    // The decoded input holds a weak reference to its record, which resolves to the new record and
    // not to the original one.
    EXPECT_EQ(back->_imageInput->model.lock(), back);
    // Re-encoding the decoded record gives exactly the object that was read, so a load followed by
    // a save rewrites the record unchanged.
    EXPECT_EQ(back->encode(false), read);
}

TEST_F(ModelTest, DecodeDefaultsAndThemeFallback) {
    QString asked;
    // Each value here has the wrong case, type or form: "Male" is capitalised, scale is not an
    // integer, seed is a string, model_name is a number, and imageSize has no height. Each one
    // falls back to a default instead of being coerced.
    const ModelPtr m = Model::decode(QJsonObject{{QStringLiteral("gender"), QStringLiteral("Male")},
                                                 {QStringLiteral("scale"), 7.5},
                                                 {QStringLiteral("seed"), QStringLiteral("12")},
                                                 {QStringLiteral("model_name"), 3},
                                                 {QStringLiteral("imageSize"), QStringLiteral("12*")}},
                                     [&asked](const QString& name) {
                                         asked = name;
                                         return QList<ThemePtr>{};
                                     });
    EXPECT_EQ(asked, QStringLiteral("Medieval")); // no "theme": the fallback theme is looked up
    EXPECT_EQ(m->gender, Gender::_default);       // raw values match exactly
    EXPECT_EQ(m->scale, 10);                      // setGender's default, not init's 7
    EXPECT_EQ(m->modelName, QStringLiteral("anythingv3"));
    // "12*" does not parse as a size, so the default 100 by 100 remains.
    EXPECT_EQ(m->imageSize, QSizeF(100, 100));
    EXPECT_FALSE(m->_imageInput);
    EXPECT_FALSE(m->theme);
    // The lookup returned no themes, so the record has no theme and no theme values.
    EXPECT_TRUE(m->_default.isEmpty());

    Model::decode(QJsonObject{{QStringLiteral("theme"), QStringLiteral("Neon")}},
                  [&asked](const QString& name) {
                      asked = name;
                      return QList<ThemePtr>{};
                  });
    EXPECT_EQ(asked, QStringLiteral("Neon"));
}

// Each picture name is stored under two keys; a record whose first key is missing or damaged still names
// its files through the second, so they are neither renamed nor swept as nobody's. (Found by fuzzing: a
// record without "input" got a fresh input name at every load.)
TEST_F(ModelTest, DecodeTakesEachNameFromEitherOfItsKeys) {
    const QString photo = QStringLiteral("P_input.jpeg");
    const QString art = QStringLiteral("P_output.jpeg");
    struct Row {
        const char* what;
        QJsonObject record;
        bool keepsInput;
        bool keepsOutput;
    };
    const QJsonObject input{{QStringLiteral("image"), photo}, {QStringLiteral("strength"), 0.3}};
    // The damaged forms are a name with a path part and, in the rows below, a non-string output,
    // an empty string and "..". None of these passes as a plain file name.
    const QJsonObject damagedInput{{QStringLiteral("image"), QStringLiteral("../P_input.jpeg")}};
    const QList<Row> rows = {
        {"both keys",
         {{"input", input}, {"inputName", photo}, {"output", art}, {"outputName", art}},
         true,
         true},
        {"first keys only", {{"input", input}, {"output", art}}, true, true},
        {"second keys only", {{"inputName", photo}, {"outputName", art}}, true, true},
        {"first keys damaged",
         {{"input", damagedInput}, {"inputName", photo}, {"output", 7}, {"outputName", art}},
         true,
         true},
        {"neither key", {{"prompt", "p"}}, false, false},
        {"both damaged", {{"inputName", "a/b.jpeg"}, {"output", ".."}, {"outputName", ""}}, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // When neither key gives a usable name, decode makes a fresh one. The checks below require
        // every resulting name to be a plain file name and to survive one more encode and decode
        // unchanged.
        const ModelPtr m = Model::decode(row.record, {});
        EXPECT_EQ(m->inputName == photo, row.keepsInput) << m->inputName.toStdString();
        EXPECT_EQ(m->outputName == art, row.keepsOutput) << m->outputName.toStdString();
        EXPECT_TRUE(library::isPlainFileName(m->inputName));
        EXPECT_TRUE(library::isPlainFileName(m->outputName));
        // What a save writes names the same files at the next load.
        const ModelPtr again = Model::decode(m->encode(false), {});
        EXPECT_EQ(again->inputName, m->inputName);
        EXPECT_EQ(again->outputName, m->outputName);
    }
}

// sizeText writes the shortest decimal that reads back to the same double and always includes a
// fraction. For example, 1/3 needs sixteen digits after the point and 768 becomes "768.0".
TEST_F(ModelTest, SizeTextIsShortestWithAFraction) {
    struct Row {
        QSizeF size;
        const char* text;
    };
    for (const Row& row :
         {Row{{1024, 1536}, "1024.0*1536.0"}, Row{{0.1, 2.5}, "0.1*2.5"},
          Row{{100000, 1e7}, "100000.0*10000000.0"}, Row{{1.0 / 3, 768}, "0.3333333333333333*768.0"}}) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(Model::sizeText(row.size), QLatin1String(row.text));
        EXPECT_EQ(Model::sizeFromText(QLatin1String(row.text)), row.size);
    }
    // Rejected inputs: empty, a single number, three parts, non-numbers, nan, inf, a negative side
    // and a zero side.
    for (const char* bad : {"", "12", "1*2*3", "a*b", "nan*1", "inf*2", "-4*5", "0*5"}) {
        EXPECT_FALSE(Model::sizeFromText(QLatin1String(bad))) << bad;
    }
}

// The name is split at dots. "Preview" is appended to the first piece, and the second piece
// becomes the extension, so "a.b.c.jpeg" drops ".c.jpeg". A name with no dot is only required to
// give a different name.
TEST_F(ModelTest, PreviewNameUsesTheFirstTwoPieces) {
    const ModelPtr art = Model::create();
    art->outputName = QStringLiteral("ABC_output.jpeg");
    EXPECT_EQ(art->previewName(), QStringLiteral("ABC_outputPreview.jpeg"));
    art->outputName = QStringLiteral("a.b.c.jpeg");
    EXPECT_EQ(art->previewName(), QStringLiteral("aPreview.b"));
    art->outputName = QStringLiteral("nodot");
    EXPECT_NE(art->previewName(), art->outputName);
}

// Fifty is the cut-off: a 50-wide picture stays only in memory, while 51 is written under the
// input name and reads back from disk.
TEST_F(ModelTest, InputPictureIsStoredOnlyWhenWiderThanFiftyPoints) {
    for (const int width : {40, 50, 51}) {
        SCOPED_TRACE(width);
        const ModelPtr art = Model::create();
        const auto input = art->attachInput(0.5);
        input->setImageInput(testsupport::gradientPicture(width, 80));
        EXPECT_EQ(input->imageInput().width(), width); // kept in memory either way
        EXPECT_EQ(artFileExists(art->inputName), width > 50);
        EXPECT_EQ(input->inputPicture().isNull(), width <= 50);
    }
    // An input whose record is gone stores nothing and reads an empty picture.
    std::shared_ptr<ModelImageInput> orphan;
    QString name;
    {
        const ModelPtr art = Model::create();
        name = art->inputName;
        orphan = art->attachInput(0.5);
    }
    orphan->setImageInput(testsupport::gradientPicture(80, 80));
    EXPECT_FALSE(artFileExists(name));
    EXPECT_EQ(orphan->inputPicture().size(), QSize(0, 0));
}

// From the expectations, artWithFiles gives a 40 by 60 output and a 64 by 48 input. loadPictures
// reads both files and also takes imageSize from the output picture.
TEST_F(ModelTest, LoadAndUnloadPictures) {
    const ModelPtr art = artWithFiles(10);
    const ModelPtr stored = Model::decode(art->encode(false), {});
    EXPECT_TRUE(stored->imageOutput.isNull());
    stored->loadPictures();
    EXPECT_TRUE(stored->didLoad);
    EXPECT_EQ(stored->imageOutput.size(), QSize(40, 60));
    EXPECT_EQ(stored->imageSize, QSizeF(40, 60));
    EXPECT_EQ(stored->_imageInput->imageInput().size(), QSize(64, 48));
    stored->unloadPictures();
    EXPECT_FALSE(stored->didLoad);
    EXPECT_TRUE(stored->imageOutput.isNull());
    EXPECT_TRUE(stored->_imageInput->imageInput().isNull());
    EXPECT_TRUE(artFileExists(stored->inputName)); // unloading writes nothing
}

// The returned preview is one fifth of each side: 400 by 600 gives 80 by 120, and 200 by 100 gives
// 40 by 20 further down.
TEST_F(ModelTest, PreviewIsMadeOnceAndSmall) {
    const ModelPtr art = artWithFiles(10);
    art->imageOutput = testsupport::gradientPicture(400, 600);
    const QImage small = art->previewPicture();
    EXPECT_EQ(small.size(), QSize(80, 120));
    EXPECT_TRUE(artFileExists(art->previewName()));
    EXPECT_EQ(platform::pictureFromFile(library::artFilePath(art->previewName())).size(), QSize(400, 600));

    // A stored record without "imageSize" takes the size of its preview picture.
    QJsonObject o = art->encode(false);
    o.remove(QStringLiteral("imageSize"));
    EXPECT_EQ(Model::decode(o, {})->imageSize, QSizeF(80, 120));

    const ModelPtr other = artWithFiles(11);
    other->imageOutput = testsupport::gradientPicture(200, 100);
    QImage delivered;
    bool done = false;
    // loadPreview delivers its picture later, on the main thread. waitUntil processes events until
    // the callback has run, and by then the result is also kept in imageOutputPreview.
    other->loadPreview([&](const QImage& p) {
        EXPECT_TRUE(platform::isMainThread());
        delivered = p;
        done = true;
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return done; }));
    EXPECT_EQ(delivered.size(), QSize(40, 20));
    EXPECT_EQ(other->imageOutputPreview.size(), QSize(40, 20));
}
