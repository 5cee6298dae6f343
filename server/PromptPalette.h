// The palettes of the anime-style renderer and how a prompt chooses one.
//
// A palette is a colour grade, not a fixed set of colours: it tints the shadows and the highlights, sets
// saturation and contrast, and gives the ink its colour, so the photo's own colours stay recognisable. The
// table of words each palette answers to is documented in server/README.md and must match paletteTable().
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace stylize {

struct Palette {
    std::string name;
    std::vector<std::string> words; // lower-case prompt words that choose this palette
    // Tints as CIE L*a*b* chroma offsets (a*, b*), applied most in the shadows and the highlights.
    float shadowA = 0, shadowB = 0;
    float highlightA = 0, highlightB = 0;
    float saturation = 1.0f;               // chroma factor (0: grey)
    float contrast = 1.0f;                 // lightness contrast around the mid-tone
    float lift = 0.0f;                     // lightness added everywhere (L* units)
    int toneLevels = 5;                    // cel-shading bands of lightness
    float inkB = 20, inkG = 20, inkR = 30; // ink colour (BGR, 0 … 255)
    float inkWeight = 1.0f;                // how strongly lines are drawn (0 … 1.5)
};

// Every palette, the default ("anime") first.
const std::vector<Palette>& paletteTable();

// The palette whose words occur most often in `prompt` (whole words, case-insensitive, a trailing plural
// "s" ignored); ties go to the earlier row; no known word gives the default.
const Palette& paletteForPrompt(std::string_view prompt);

// The palette of that name, or the default when there is none.
const Palette& paletteNamed(std::string_view name);

} // namespace stylize
