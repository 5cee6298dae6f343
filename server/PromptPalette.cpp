#include "server/PromptPalette.h"

#include <cctype>

namespace stylize {

namespace {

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
                 {"winter", "snow", "ice", "frozen", "cold", "christmas"},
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
    return t;
}

std::string lowerWord(std::string_view w) {
    std::string s(w);
    for (char& c : s) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

} // namespace

const std::vector<Palette>& paletteTable() {
    static const std::vector<Palette> table = makeTable();
    return table;
}

const Palette& paletteNamed(std::string_view name) {
    for (const Palette& p : paletteTable()) {
        if (p.name == name) {
            return p;
        }
    }
    return paletteTable().front();
}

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
    size_t best = 0;
    for (size_t p = 1; p < table.size(); ++p) {
        if (score[p] > score[best]) {
            best = p;
        }
    }
    return table[best];
}

} // namespace stylize
