/*
 * Turns a free-text prompt into a rendering look: a colour palette from a fixed table, a
 * treatment, a sky style, overlay flags, glow, vignette and sunlit switches, a depth shift, and
 * shadow and highlight tints taken from colour words. Every choice is made by keywords: the prompt
 * is split into lower-case alphanumeric runs, each run is matched exactly or with a trailing
 * plural "s" dropped, and each table row is scored by how many words match, ties going to the
 * earlier row. The tables are function-local statics built on first use. lookForPrompt takes its
 * palette from paletteForPrompt, which tokenizes the prompt itself by the same rules.
 */
#include "server/PromptPalette.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <initializer_list>

namespace stylize {

namespace {

// Row order matters: row 0 is what paletteForPrompt and paletteNamed fall back to, and an earlier
// row wins a tie in paletteForPrompt.
std::vector<Palette> makeTable() {
    std::vector<Palette> t;
    // name, words, shadow a/b, highlight a/b, saturation, contrast, lift, levels, ink BGR, ink weight
    // The default answers to no word: every prompt of an anime app says "anime".
    t.push_back({"anime", {}, 2, -4, 3, 6, 1.25f, 1.08f, 2, 5, 28, 22, 40, 1.0f});
    t.push_back({"sunset",
                 {"sunset", "golden", "autumn", "warm", "evening", "fire", "desert"},
                 10,
                 -10,
                 8,
                 22,
                 1.30f,
                 1.10f,
                 0,
                 5,
                 30,
                 20,
                 60,
                 1.0f});
    t.push_back({"neon",
                 {"cyberpunk", "neon", "night", "city", "futuristic", "synthwave", "scifi"},
                 16,
                 -24,
                 -10,
                 -8,
                 1.45f,
                 1.18f,
                 -4,
                 5,
                 60,
                 10,
                 40,
                 1.1f});
    t.push_back({"pastel",
                 {"pastel", "kawaii", "cute", "chibi", "dreamy", "fluffy"},
                 6,
                 -8,
                 5,
                 3,
                 0.95f,
                 0.86f,
                 9,
                 4,
                 90,
                 70,
                 110,
                 0.7f});
    t.push_back({"sakura",
                 {"sakura", "cherry", "blossom", "pink", "romance", "love", "valentine"},
                 12,
                 -6,
                 9,
                 2,
                 1.20f,
                 1.00f,
                 5,
                 5,
                 70,
                 40,
                 110,
                 0.85f});
    t.push_back({"forest",
                 {"forest", "nature", "spring", "green", "garden", "watercolor", "countryside"},
                 -6,
                 6,
                 -2,
                 14,
                 1.20f,
                 1.02f,
                 3,
                 5,
                 30,
                 45,
                 40,
                 0.9f});
    t.push_back({"ocean",
                 {"ocean", "sea", "summer", "beach", "blue", "sky", "water"},
                 -4,
                 -16,
                 -2,
                 4,
                 1.30f,
                 1.08f,
                 2,
                 5,
                 70,
                 35,
                 20,
                 1.0f});
    t.push_back({"winter",
                 {"winter", "snow", "snowy", "snowflake", "ice", "frozen", "cold", "christmas"},
                 -2,
                 -14,
                 -1,
                 -6,
                 0.90f,
                 1.00f,
                 7,
                 5,
                 80,
                 45,
                 30,
                 0.9f});
    t.push_back({"fantasy",
                 {"fantasy", "magic", "magical", "fairy", "dream", "elf", "wizard", "mystic"},
                 14,
                 -22,
                 4,
                 12,
                 1.30f,
                 1.10f,
                 1,
                 5,
                 70,
                 20,
                 50,
                 1.0f});
    t.push_back(
        {"vintage",
         {"vintage", "retro", "sepia", "old", "film", "nostalgic", "steampunk", "brass", "military", "dust"},
         4,
         10,
         5,
         16,
         0.70f,
         0.95f,
         1,
         5,
         30,
         40,
         60,
         0.9f});
    t.push_back({"ink",
                 {"ink", "sketch", "monochrome", "noir", "lineart", "comic", "pencil"},
                 0,
                 0,
                 0,
                 0,
                 0.0f,
                 1.20f,
                 4,
                 3,
                 18,
                 18,
                 18,
                 1.4f});
    t.push_back({"dark",
                 {"dark", "horror", "gothic", "vampire", "shadow", "demon"},
                 8,
                 -4,
                 6,
                 4,
                 0.75f,
                 1.25f,
                 -8,
                 4,
                 15,
                 10,
                 20,
                 1.2f});
    t.push_back({"daylight",
                 {"afternoon", "classroom", "school", "sunlight", "sunny", "window", "daytime"},
                 -2,
                 -8,
                 6,
                 14,
                 1.10f,
                 0.96f,
                 6,
                 5,
                 60,
                 45,
                 55,
                 0.9f});
    t.push_back({"space",
                 {"space", "nebula", "galaxy", "cosmic", "spaceship", "astronaut", "cockpit", "star"},
                 -12,
                 -18,
                 14,
                 26,
                 1.30f,
                 1.15f,
                 -3,
                 5,
                 60,
                 30,
                 20,
                 1.0f});
    return t;
}

std::string lowerWord(std::string_view w) {
    std::string s(w);
    for (char& c : s) {
        // The cast to unsigned char is needed because passing std::tolower a negative char, such
        // as a byte above 127 where char is signed, is undefined.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

// The prompt's words, lower-case, each with its singular (a trailing plural "s" dropped) when it differs.
std::vector<std::string> promptWords(std::string_view prompt) {
    std::vector<std::string> words;
    size_t i = 0;
    // Each pass skips separators and then takes one run of characters that isalnum accepts, so
    // "don't-stop" yields "don", "t" and "stop". Plural forms are matched later, by wordMatches.
    while (i < prompt.size()) {
        while (i < prompt.size() && !std::isalnum(static_cast<unsigned char>(prompt[i]))) {
            ++i;
        }
        const size_t start = i;
        while (i < prompt.size() && std::isalnum(static_cast<unsigned char>(prompt[i]))) {
            ++i;
        }
        if (i > start) {
            words.push_back(lowerWord(prompt.substr(start, i - start)));
        }
    }
    return words;
}

// Only the prompt word is trimmed, and only when it is longer than three characters: "stars"
// matches "star" and "ices" matches "ice", but "gas" keeps its "s", and a known word "lights" is
// not matched by "light".
bool wordMatches(const std::string& word, const std::string& known) {
    if (word == known) {
        return true;
    }
    return word.size() > 3 && word.back() == 's' && word.compare(0, word.size() - 1, known) == 0;
}

// Counts prompt words, not known words: the break lets each prompt word add at most one, but a
// repeated prompt word adds each time, so "neon neon" scores 2.
int countWords(const std::vector<std::string>& words, const std::vector<const char*>& known) {
    int n = 0;
    for (const std::string& w : words) {
        for (const char* k : known) {
            if (wordMatches(w, k)) {
                ++n;
                break;
            }
        }
    }
    return n;
}

// The row with the most matching words (at least one), ties to the earlier row; -1 when none matches.
template <typename Row> int bestRow(const std::vector<std::string>& words, const std::vector<Row>& rows) {
    // For example, "cyberpunk medieval oil" scores Neon 1 and Painterly 2 among the treatments, so
    // Painterly is returned.
    int best = -1, bestScore = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
        const int score = countWords(words, rows[r].words);
        if (score > bestScore) {
            best = static_cast<int>(r);
            bestScore = score;
        }
    }
    return best;
}

// Pairs a choice with its trigger words; bestRow reads only the words member, so either row type
// can be scored.
struct TreatmentRow {
    Treatment treatment;
    std::vector<const char*> words;
};
struct SkyRow {
    SkyStyle sky;
    std::vector<const char*> words;
};
// lookForPrompt uses only the direction of (a, b); the length is rescaled, so only the ratio and
// signs of the two numbers shape the tint.
struct ColourWord {
    const char* word;
    float a, b; // CIE L*a*b* chroma of the colour
};

// Built once on first call. Row order settles ties, and a word may sit in both these rows and the
// palette table, so "steampunk" picks the Vintage treatment as well as the vintage palette.
const std::vector<TreatmentRow>& treatmentRows() {
    static const std::vector<TreatmentRow> rows = {
        {Treatment::InkWash, {"sumi", "calligraphy", "monochrome", "inkwash", "shodo"}},
        {Treatment::Watercolor, {"watercolor", "watercolour", "aquarelle", "gouache"}},
        {Treatment::Neon, {"cyberpunk", "neon", "synthwave", "hologram", "cyber", "vaporwave"}},
        {Treatment::Painterly,
         {"medieval", "oil", "baroque", "renaissance", "parchment", "canvas", "painterly"}},
        {Treatment::Vintage, {"steampunk", "sepia", "vintage", "retro", "film", "nostalgic", "victorian"}},
        {Treatment::Pastel, {"chibi", "kawaii", "pastel", "cute"}},
    };
    return rows;
}

// Order settles ties: "snowy night" scores Winter and Night one each, and Winter is listed first.
const std::vector<SkyRow>& skyRows() {
    static const std::vector<SkyRow> rows = {
        {SkyStyle::Space, {"space", "nebula", "galaxy", "cosmic", "star", "starry", "spaceship"}},
        {SkyStyle::Storm, {"storm", "stormy", "dramatic", "thunder", "thunderstorm"}},
        {SkyStyle::Winter, {"winter", "snow", "snowy", "frozen", "ice", "christmas"}},
        {SkyStyle::Night, {"night", "midnight", "moon", "moonlight", "concert"}},
        {SkyStyle::Sunset, {"sunset", "evening", "dusk", "golden", "twilight", "sunrise"}},
        {SkyStyle::Ink, {"ink"}},
    };
    return rows;
}

// Matched through wordMatches, so "reds" counts as red. The order of this table does not decide
// which colours come first: that follows the prompt.
const ColourWord kColourWords[] = {
    {"red", 55, 40},        {"crimson", 60, 25}, {"scarlet", 60, 45}, {"pink", 45, -8},
    {"magenta", 70, -45},   {"violet", 35, -45}, {"purple", 40, -40}, {"lilac", 20, -25},
    {"blue", 10, -50},      {"navy", 10, -40},   {"indigo", 25, -50}, {"cyan", -35, -15},
    {"turquoise", -40, -5}, {"teal", -30, -8},   {"aqua", -35, -10},  {"green", -45, 35},
    {"emerald", -45, 20},   {"olive", -8, 35},   {"yellow", -5, 70},  {"gold", 5, 60},
    {"amber", 20, 60},      {"orange", 35, 60},  {"copper", 25, 35},  {"brass", 3, 45},
    {"bronze", 12, 40},     {"brown", 15, 30},   {"sepia", 8, 25},
};

} // namespace

// The return after the switch covers a value outside the listed enumerators, for instance one cast
// from an integer, which reads as "cel".
const char* treatmentName(Treatment t) {
    switch (t) {
    case Treatment::Cel:
        return "cel";
    case Treatment::InkWash:
        return "ink wash";
    case Treatment::Watercolor:
        return "watercolour";
    case Treatment::Neon:
        return "neon";
    case Treatment::Painterly:
        return "painterly";
    case Treatment::Vintage:
        return "vintage";
    case Treatment::Pastel:
        return "pastel";
    }
    return "cel";
}

// As with treatmentName, a value outside the enumerators reads as "day".
const char* skyName(SkyStyle s) {
    switch (s) {
    case SkyStyle::Day:
        return "day";
    case SkyStyle::Sunset:
        return "sunset";
    case SkyStyle::Night:
        return "night";
    case SkyStyle::Space:
        return "space";
    case SkyStyle::Storm:
        return "storm";
    case SkyStyle::Winter:
        return "winter";
    case SkyStyle::Ink:
        return "ink";
    }
    return "day";
}

Look lookForPrompt(std::string_view prompt) {
    Look look;
    // The palette comes from its own scorer, so it may come from a word that leaves treatment and
    // sky unchanged.
    look.palette = paletteForPrompt(prompt);
    const std::vector<std::string> words = promptWords(prompt);
    // Treatment and sky are overwritten only when some row scores at least one; otherwise the look
    // keeps what Look holds by default.
    if (const int t = bestRow(words, treatmentRows()); t >= 0) {
        look.treatment = treatmentRows()[static_cast<size_t>(t)].treatment;
    }
    if (const int k = bestRow(words, skyRows()); k >= 0) {
        look.sky = skyRows()[static_cast<size_t>(k)].sky;
    }
    // True when any prompt word matches any listed word, so the overlays and switches below are
    // independent: "snowy rain" sets both Snowfall and Rain.
    const auto has = [&](const std::vector<const char*>& known) { return countWords(words, known) > 0; };
    const struct {
        Overlay overlay;
        std::vector<const char*> words;
    } overlays[] = {
        {Sparkles, {"sparkle", "sparkling", "glitter", "twinkle", "glittering"}},
        {Snowfall, {"snow", "snowy", "snowflake", "snowfall"}},
        {Fireflies, {"firefly", "fireflies"}},
        {Petals, {"blossom", "petal", "sakura"}},
        {Confetti, {"confetti"}},
        {Dust, {"dust", "dusty", "sand", "sandstorm"}},
        {Lights, {"lantern", "bokeh", "lights", "market", "fireworks", "firework"}},
        {Rain, {"rain", "rainy", "raindrop"}},
    };
    // Overlays combine with |=, so several can be set at once.
    for (const auto& o : overlays) {
        if (has(o.words)) {
            look.overlays |= o.overlay;
        }
    }
    look.glow = has({"glow", "glowing", "spotlight", "luminous", "radiant", "shining", "magical", "glows"});
    look.vignette = has({"dramatic", "stormy", "vintage", "sepia", "horror", "gothic", "noir", "torchlight",
                         "steampunk", "dark"});
    look.sunlit = has({"afternoon", "sunlight", "sunny", "sun", "sunshine", "sunbeam"});

    // Colour words, in the order named; the first two distinct ones set the tints.
    std::vector<const ColourWord*> named;
    // "black" and "white" are compared exactly, with no plural, and each occurrence shifts depth:
    // "black black white" gives -6 - 6 + 4 = -8.
    for (const std::string& w : words) {
        if (w == "black") {
            look.depth -= 6;
        } else if (w == "white") {
            look.depth += 4;
        }
        for (const ColourWord& c : kColourWords) {
            // The find keeps each colour once, so "blue sky, blue sea" lists blue once; a third
            // distinct colour is collected but not used.
            if (wordMatches(w, c.word) && std::find(named.begin(), named.end(), &c) == named.end()) {
                named.push_back(&c);
            }
        }
    }
    if (!named.empty()) {
        // Example: "orange and blue" gives named = [orange, blue]. Orange has warmth 60 + 0.4 * 35
        // = 74 and blue has -50 + 0.4 * 10 = -46, so the two swap, and blue tints the shadows
        // while orange tints the highlights. With one colour, both tints share its hue.
        const ColourWord* cool = named[0];
        const ColourWord* warm = named.size() > 1 ? named[1] : named[0];
        // Warmth: yellow-red against blue-green.
        const auto warmth = [](const ColourWord* c) { return c->b + 0.4f * c->a; };
        if (warmth(cool) > warmth(warm)) {
            std::swap(cool, warm);
        }
        const auto scaled = [](const ColourWord* c, float length, float& a, float& b) {
            // Taking n as at least 1 keeps a zero-chroma entry from dividing by zero. For blue,
            // hypot(10, -50) is about 51, so at length 20 shadowA is about 3.9 and shadowB about
            // -19.6.
            const float n = std::max(1.0f, std::hypot(c->a, c->b));
            a = c->a / n * length;
            b = c->b / n * length;
        };
        look.namedColours = true;
        // Two colours give lengths of 20 for the shadows and 16 for the highlights; one colour
        // gives 10 and 14.
        scaled(cool, named.size() > 1 ? 20.0f : 10.0f, look.shadowA, look.shadowB);
        scaled(warm, named.size() > 1 ? 16.0f : 14.0f, look.lightA, look.lightB);
    }
    return look;
}

const std::vector<Palette>& paletteTable() {
    // Built on the first call; C++ makes concurrent first calls wait for that initialisation, and
    // the returned reference stays valid for the rest of the program.
    static const std::vector<Palette> table = makeTable();
    return table;
}

// The name is compared exactly and is case-sensitive; an unknown name gets row 0.
const Palette& paletteNamed(std::string_view name) {
    for (const Palette& p : paletteTable()) {
        if (p.name == name) {
            return p;
        }
    }
    return paletteTable().front();
}

// Scores every listed word of every palette that equals the word or its singular. For example,
// "neon city at night" gives the neon palette 3 (neon, city, night) and the others 0.
const Palette& paletteForPrompt(std::string_view prompt) {
    const auto& table = paletteTable();
    std::vector<int> score(table.size(), 0);
    size_t i = 0;
    while (i < prompt.size()) {
        while (i < prompt.size() && !std::isalnum(static_cast<unsigned char>(prompt[i]))) {
            ++i;
        }
        const size_t start = i;
        while (i < prompt.size() && std::isalnum(static_cast<unsigned char>(prompt[i]))) {
            ++i;
        }
        // Reached only when separators ran to the end of the prompt, so the loop then exits.
        if (i == start) {
            continue;
        }
        std::string word = lowerWord(prompt.substr(start, i - start));
        std::string singular = word.size() > 3 && word.back() == 's' ? word.substr(0, word.size() - 1) : word;
        for (size_t p = 0; p < table.size(); ++p) {
            for (const std::string& w : table[p].words) {
                if (w == word || w == singular) {
                    ++score[p];
                }
            }
        }
    }
    // best starts at 0 and moves only on a strict increase, so an all-zero score falls to row 0
    // and a tie goes to the earlier row: "snowy sunset" scores sunset and winter one each and gets
    // sunset.
    size_t best = 0;
    for (size_t p = 1; p < table.size(); ++p) {
        if (score[p] > score[best]) {
            best = p;
        }
    }
    return table[best];
}

} // namespace stylize
