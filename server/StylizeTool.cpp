// velumo-stylize: renders one picture with the service's anime-style renderer.
//   velumo-stylize [--prompt TEXT] [--palette NAME] [--strength S] [--seed N] [--scale R] INPUT OUTPUT
#include "server/Stylize.h"

#include <opencv2/imgcodecs.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void usage() {
    std::fprintf(stderr,
                 "usage: velumo-stylize [--prompt TEXT] [--palette NAME] [--strength 0..1] [--seed N] "
                 "[--scale R] INPUT OUTPUT\n"
                 "  --prompt TEXT   choose the palette from the words of TEXT (see server/README.md)\n"
                 "  --palette NAME  choose the palette by name instead\n"
                 "  --strength S    0: nearly the photo, 1: fully stylised (default 1)\n"
                 "  --seed N        paper grain and small tint variations (default 0)\n"
                 "  --scale R       output size = input size x R (default 1)\n");
}

} // namespace

int main(int argc, char** argv) {
    std::string prompt, paletteName, input, output;
    double strength = 1.0, scale = 1.0;
    unsigned long long seed = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            usage();
            return 0;
        } else if (arg == "--prompt" && hasValue) {
            prompt = argv[++i];
        } else if (arg == "--palette" && hasValue) {
            paletteName = argv[++i];
        } else if (arg == "--strength" && hasValue) {
            strength = std::atof(argv[++i]);
        } else if (arg == "--seed" && hasValue) {
            seed = std::strtoull(argv[++i], nullptr, 10);
        } else if (arg == "--scale" && hasValue) {
            scale = std::atof(argv[++i]);
        } else if (!arg.empty() && arg[0] == '-') {
            usage();
            return 2;
        } else if (input.empty()) {
            input = arg;
        } else if (output.empty()) {
            output = arg;
        } else {
            usage();
            return 2;
        }
    }
    if (input.empty() || output.empty() || !(scale > 0.05 && scale <= 8.0)) {
        usage();
        return 2;
    }
    const cv::Mat photo = cv::imread(input, cv::IMREAD_COLOR);
    if (photo.empty()) {
        std::fprintf(stderr, "velumo-stylize: cannot read a picture from %s\n", input.c_str());
        return 1;
    }
    stylize::StyleParams params = stylize::paramsForPrompt(prompt, strength, seed);
    if (!paletteName.empty()) {
        params.palette = stylize::paletteNamed(paletteName);
    }
    params.outputSize = cv::Size(static_cast<int>(photo.cols * scale), static_cast<int>(photo.rows * scale));
    const cv::Mat art = stylize::stylize(photo, params);
    if (art.empty()) {
        std::fprintf(stderr, "velumo-stylize: %s is smaller than 8 x 8 pixels\n", input.c_str());
        return 1;
    }
    if (!cv::imwrite(output, art)) {
        std::fprintf(stderr, "velumo-stylize: cannot write %s\n", output.c_str());
        return 1;
    }
    std::printf("%s: palette %s, strength %.2f, seed %llu, %dx%d\n", output.c_str(),
                params.palette.name.c_str(), params.strength, seed, art.cols, art.rows);
    return 0;
}
