// The classical anime-style renderer: flat colour regions with two or three tones and hard shadow edges,
// outlines of steady weight, smooth skin with crisp eyes and lips, simplified backgrounds, a repainted sky,
// and a look (grade, treatment, overlays) chosen by the words of the prompt.
//
// Deterministic: the same picture and parameters give the same pixels, whatever the thread count. Pure
// function, safe to call from any thread at once. The service's `stylize` backend and the tools that render
// theme sample pictures both call it.
#pragma once

#include "server/PromptPalette.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <string_view>

namespace stylize {

struct StyleParams {
    // How far the picture moves from the photo: 0 nearly the photo, 1 fully stylised. Clamped to 0 … 1.
    double strength = 1.0;
    // Varies only what a seed can honestly vary: the paper grain, the exact band boundaries of the cel
    // shading, a small turn of the tints, the clouds of a repainted sky and where overlays fall. Never the
    // drawing itself (outlines, regions).
    std::uint64_t seed = 0;
    Look look = lookForPrompt("");
    // Size of the result; empty means the input's size. Lines are drawn at this size, so an enlarged result
    // keeps crisp ink.
    cv::Size outputSize{};
    // Faces drawn from their geometry (landmarks and irises from the trained networks): clean strokes, the
    // eyes enlarged a little, more with strength and most for a "chibi" prompt. Off (or without the models)
    // faces are drawn from the photo's pixels.
    bool facesFromGeometry = true;
    bool chibi = false;
};

// The parameters for a prompt: its look (lookForPrompt), whether it asks for chibi proportions, the strength
// and the seed.
StyleParams paramsForPrompt(std::string_view prompt, double strength, std::uint64_t seed);

// Renders `bgr` (8-bit, 3 channels, at least 8 × 8; anything else gives an empty matrix) and answers an 8-bit
// BGR picture of params.outputSize (or the input's size).
cv::Mat stylize(const cv::Mat& bgr, const StyleParams& params);

} // namespace stylize
