// The palettes of the anime-style renderer and how a prompt chooses one.
//
// A palette is a colour grade, not a fixed set of colours: it tints the shadows and the highlights, sets
// saturation and contrast, and gives the ink its colour, so the photo's own colours stay recognisable. The
// table of words each palette answers to is documented in server/README.md and must match paletteTable().
#pragma once

#include <cstdint>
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

// How a picture is drawn, beyond its colour grade.
enum class Treatment {
    Cel,        // flat colour, two or three tones a region, hard shadow edges, clean outlines
    InkWash,    // monochrome brush ink on paper, grey washes, a red seal
    Watercolor, // light washes with darker wet edges, pigment granulation, paper, faint pencil lines
    Neon,       // dark, magenta/cyan grade, glowing rim light along the outlines
    Painterly,  // warm parchment, brush-stroke texture, dark brown lines
    Vintage,    // sepia-leaning, faded blacks, film grain
    Pastel,     // lifted, soft, thick rounded lines, blushed cheeks
};

// What a recognised sky is repainted as.
enum class SkyStyle { Day, Sunset, Night, Space, Storm, Winter, Ink };

// Small things drawn over the picture, away from faces (bit flags).
enum Overlay : unsigned {
    Sparkles = 1u << 0,
    Snowfall = 1u << 1,
    Fireflies = 1u << 2,
    Petals = 1u << 3,
    Confetti = 1u << 4,
    Dust = 1u << 5,
    Lights = 1u << 6, // soft round lights (lanterns, bokeh) in the background
    Rain = 1u << 7,
};

// Everything the words of a prompt decide about a drawing: the palette (colour grade), the treatment, the
// sky, the overlays and light effects, and the tints of the colours the prompt names.
struct Look {
    Palette palette;
    Treatment treatment = Treatment::Cel;
    SkyStyle sky = SkyStyle::Day;
    unsigned overlays = 0;
    bool glow = false;     // bloom around bright parts
    bool vignette = false; // darkened corners
    bool sunlit = false;   // warm light from above, lifted highlights
    // Tints from colour words (CIE L*a*b* a*, b*), used instead of the palette's when present: the cooler
    // named colour tints the shadows, the warmer one the highlights.
    bool namedColours = false;
    float shadowA = 0, shadowB = 0, lightA = 0, lightB = 0;
    float depth = 0; // "black" deepens the shadows, "white" lifts them (L* units)
};

// The look for a prompt (see server/README.md for the word tables).
Look lookForPrompt(std::string_view prompt);

const char* treatmentName(Treatment t);
const char* skyName(SkyStyle s);

} // namespace stylize
