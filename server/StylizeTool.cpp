// velumo-stylize: renders pictures with the service's anime-style renderer, one at a time or as a grid for
// judging the looks by eye.
//   velumo-stylize [--prompt TEXT] [--palette NAME] [--strength S] [--seed N] [--scale R] INPUT OUTPUT
//   velumo-stylize --grid OUT.png --strengths 0.2,0.4,… [--prompt TEXT] INPUT…   (photos × strengths)
//   velumo-stylize --grid OUT.png --prompts FILE [--strength S] INPUT           (one photo × prompts)
//   (with --fit W each photo is first reduced to at most W pixels wide, with --sheet-width W the grid to W)
#include "server/Stylize.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Prints the three forms of the command and every option to stderr; main calls it for --help (exit
// 0) and for an unknown option or arguments that fit no mode (exit 2).
void usage() {
    std::fprintf(stderr,
                 "usage: velumo-stylize [--prompt TEXT] [--palette NAME] [--strength 0..1] [--seed N] "
                 "[--scale R] INPUT OUTPUT\n"
                 "       velumo-stylize --grid OUT.png --strengths S1,S2,… [--prompt TEXT] INPUT…\n"
                 "       velumo-stylize --grid OUT.png --prompts FILE [--strength S] INPUT\n"
                 "  --prompt TEXT   choose the look from the words of TEXT (see server/README.md)\n"
                 "  --palette NAME  choose the colour grade by name instead of by the words\n"
                 "  --strength S    0: nearly the photo, 1: fully stylised (default 1)\n"
                 "  --seed N        grain, clouds, overlays and small tint variations (default 0)\n"
                 "  --scale R       output size = input size x R (default 1)\n"
                 "  --grid OUT.png  a labelled grid: the photos (rows) at each strength of --strengths, or\n"
                 "                  one photo through every \"LABEL|PROMPT\" line of --prompts FILE\n"
                 "  --fit W         reduce each photo to at most W pixels wide first\n"
                 "  --sheet-width W reduce the grid to W pixels wide\n");
}

// A cell of the grid: the picture scaled to `height`, with a label strip below it.
cv::Mat cell(const cv::Mat& picture, int height, const std::string& label) {
    cv::Mat scaled;
    // The scale factor keeps the aspect ratio and the width is truncated: a 600 × 400 photo at
    // height 300 gets f = 0.75 and becomes 450 × 300, above a 28-pixel label strip whose text
    // baseline sits 20 pixels into the strip.
    const double f = static_cast<double>(height) / picture.rows;
    cv::resize(picture, scaled, cv::Size(static_cast<int>(picture.cols * f), height), 0, 0, cv::INTER_AREA);
    cv::Mat out(height + 28, scaled.cols, CV_8UC3, cv::Scalar(246, 244, 244));
    scaled.copyTo(out(cv::Rect(0, 0, scaled.cols, height)));
    cv::putText(out, label, cv::Point(6, height + 20), cv::FONT_HERSHEY_SIMPLEX, 0.55, cv::Scalar(40, 30, 30),
                1, cv::LINE_AA);
    return out;
}

cv::Mat assemble(const std::vector<cv::Mat>& cells, int columns) {
    // Every slot is sized to the largest cell, so a narrower or shorter cell leaves background to
    // its right or below it, and cells fill the grid row by row.
    int cellW = 0, cellH = 0;
    for (const cv::Mat& c : cells) {
        cellW = std::max(cellW, c.cols);
        cellH = std::max(cellH, c.rows);
    }
    const int gap = 6;
    // Rounds up, so a partly filled last row still gets a row: 7 cells in 3 columns give 3 rows,
    // and the grid is columns × (cellW + 6) + 6 pixels wide.
    const int rows = (static_cast<int>(cells.size()) + columns - 1) / columns;
    cv::Mat grid(rows * (cellH + gap) + gap, columns * (cellW + gap) + gap, CV_8UC3,
                 cv::Scalar(246, 244, 244));
    for (size_t i = 0; i < cells.size(); ++i) {
        const int r = static_cast<int>(i) / columns, c = static_cast<int>(i) % columns;
        cells[i].copyTo(
            grid(cv::Rect(gap + c * (cellW + gap), gap + r * (cellH + gap), cells[i].cols, cells[i].rows)));
    }
    return grid;
}

// Splits on commas; atof turns an unparsable or empty item into 0, so "0.2,,0.6" yields 0.2, 0 and
// 0.6, and empty text yields no values.
std::vector<double> parseList(const std::string& text) {
    std::vector<double> values;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        values.push_back(std::atof(item.c_str()));
    }
    return values;
}

} // namespace

int main(int argc, char** argv) {
    std::string prompt, paletteName, grid, strengths, promptsFile;
    std::vector<std::string> files;
    double strength = 1.0, scale = 1.0;
    int fit = 0, sheetWidth = 0;
    unsigned long long seed = 0;
    // An option that takes a value matches only when another argument follows it, so a trailing
    // "--prompt" falls through to the unknown-option branch and exits 2; any argument not starting
    // with '-' is collected as a file, in order.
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
            // atof gives 0 for text that is not a number; the strength is not range-checked here.
            strength = std::atof(argv[++i]);
        } else if (arg == "--seed" && hasValue) {
            seed = std::strtoull(argv[++i], nullptr, 10);
        } else if (arg == "--scale" && hasValue) {
            scale = std::atof(argv[++i]);
        } else if (arg == "--grid" && hasValue) {
            grid = argv[++i];
        } else if (arg == "--strengths" && hasValue) {
            strengths = argv[++i];
        } else if (arg == "--fit" && hasValue) {
            fit = std::atoi(argv[++i]);
        } else if (arg == "--sheet-width" && hasValue) {
            sheetWidth = std::atoi(argv[++i]);
        } else if (arg == "--prompts" && hasValue) {
            promptsFile = argv[++i];
        } else if (!arg.empty() && arg[0] == '-') {
            usage();
            return 2;
        } else {
            files.push_back(arg);
        }
    }
    // Returns an empty Mat after printing the error, and every caller then exits with 1. With
    // --fit the width is reduced to fit and the height is scaled to match, at least 1: 4000 × 3000
    // at --fit 1000 becomes 1000 × 750.
    const auto read = [&fit](const std::string& path) {
        cv::Mat photo = cv::imread(path, cv::IMREAD_COLOR);
        if (photo.empty()) {
            std::fprintf(stderr, "velumo-stylize: cannot read a picture from %s\n", path.c_str());
        } else if (fit > 0 && photo.cols > fit) {
            cv::resize(photo, photo, cv::Size(fit, std::max(1, photo.rows * fit / photo.cols)), 0, 0,
                       cv::INTER_AREA);
        }
        return photo;
    };
    // The words of the prompt choose the whole look, and --palette then replaces only its palette,
    // so the treatment and the sky still come from the words; the same seed is used for every
    // cell.
    const auto paramsFor = [&](const std::string& text, double s) {
        stylize::StyleParams params = stylize::paramsForPrompt(text, s, seed);
        if (!paletteName.empty()) {
            params.look.palette = stylize::paletteNamed(paletteName);
        }
        return params;
    };

    // Grid mode takes precedence, and --scale plays no part in it: the output size is left as
    // paramsForPrompt sets it.
    if (!grid.empty()) {
        std::vector<cv::Mat> cells;
        int columns = 0;
        // One row per photo: the photo itself, then one cell per strength; a single unreadable
        // photo ends the whole run with exit code 1.
        if (!strengths.empty() && !files.empty()) {
            const std::vector<double> list = parseList(strengths);
            columns = static_cast<int>(list.size()) + 1;
            for (const std::string& path : files) {
                const cv::Mat photo = read(path);
                if (photo.empty()) {
                    return 1;
                }
                cells.push_back(cell(photo, 300, "photo"));
                for (const double s : list) {
                    char label[32];
                    // The label shows one decimal only, so strengths that differ only in the
                    // second decimal can get the same-looking label.
                    std::snprintf(label, sizeof label, "strength %.1f", s);
                    cells.push_back(cell(stylize::stylize(photo, paramsFor(prompt, s)), 300, label));
                }
            }
        } else if (!promptsFile.empty() && files.size() == 1) {
            const cv::Mat photo = read(files.front());
            if (photo.empty()) {
                return 1;
            }
            std::ifstream in(promptsFile);
            std::string lineText;
            cells.push_back(cell(photo, 300, "photo"));
            // A prompts file that cannot be opened gives no lines, so the grid holds only the
            // photo.
            while (std::getline(in, lineText)) {
                const size_t bar = lineText.find('|');
                if (bar == std::string::npos) {
                    continue;
                }
                const std::string label = lineText.substr(0, bar);
                const stylize::StyleParams params = paramsFor(lineText.substr(bar + 1), strength);
                cells.push_back(cell(stylize::stylize(photo, params), 300, label));
                std::printf("%s: palette %s, %s, sky %s\n", label.c_str(), params.look.palette.name.c_str(),
                            stylize::treatmentName(params.look.treatment), stylize::skyName(params.look.sky));
            }
            // Seven columns: the photo and the first six prompts form the first row.
            columns = 7;
        } else {
            usage();
            return 2;
        }
        cv::Mat sheet = assemble(cells, columns);
        // Only reduces, never enlarges; the height is scaled to keep the aspect ratio, with
        // integer truncation.
        if (sheetWidth > 0 && sheet.cols > sheetWidth) {
            cv::resize(sheet, sheet, cv::Size(sheetWidth, sheet.rows * sheetWidth / sheet.cols), 0, 0,
                       cv::INTER_AREA);
        }
        // imwrite picks the format from the extension, and the JPEG quality setting applies only
        // when that format is JPEG.
        if (!cv::imwrite(grid, sheet, {cv::IMWRITE_JPEG_QUALITY, 88})) {
            std::fprintf(stderr, "velumo-stylize: cannot write %s\n", grid.c_str());
            return 1;
        }
        return 0;
    }

    // Single mode needs exactly INPUT and OUTPUT and a scale in (0.05, 8].
    if (files.size() != 2 || !(scale > 0.05 && scale <= 8.0)) {
        usage();
        return 2;
    }
    const cv::Mat photo = read(files[0]);
    if (photo.empty()) {
        return 1;
    }
    stylize::StyleParams params = paramsFor(prompt, strength);
    // Truncates: a 1001-pixel-wide photo at --scale 0.5 gives 500 pixels.
    params.outputSize = cv::Size(static_cast<int>(photo.cols * scale), static_cast<int>(photo.rows * scale));
    const cv::Mat art = stylize::stylize(photo, params);
    // The message treats an empty result as a photo smaller than 8 × 8 pixels.
    if (art.empty()) {
        std::fprintf(stderr, "velumo-stylize: %s is smaller than 8 x 8 pixels\n", files[0].c_str());
        return 1;
    }
    if (!cv::imwrite(files[1], art)) {
        std::fprintf(stderr, "velumo-stylize: cannot write %s\n", files[1].c_str());
        return 1;
    }
    // Prints the look that was chosen and the strength as params holds it, together with the
    // output size actually written.
    std::printf("%s: palette %s, %s, sky %s, strength %.2f, seed %llu, %dx%d\n", files[1].c_str(),
                params.look.palette.name.c_str(), stylize::treatmentName(params.look.treatment),
                stylize::skyName(params.look.sky), params.strength, seed, art.cols, art.rows);
    return 0;
}
