#include "server/Stylize.h"
#include "server/PromptPalette.h"

#include <gtest/gtest.h>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <limits>
#include <string>
#include <vector>

namespace {

// A small synthetic portrait: a skin-coloured face with dark eyes and mouth on a two-tone background, with
// fixed-seed sensor noise so that smoothing has something to remove. The background is a warm grey wall by
// default; a blue one touching the top edge reads as sky.
cv::Mat portrait(int w = 320, int h = 400, cv::Scalar background = cv::Scalar(150, 165, 185)) {
    cv::Mat m(h, w, CV_8UC3, background);
    cv::rectangle(m, cv::Rect(0, h * 2 / 3, w, h / 3), cv::Scalar(60, 90, 150), cv::FILLED);
    const cv::Point c(w / 2, h * 2 / 5);
    cv::ellipse(m, c, cv::Size(w / 4, h / 4), 0, 0, 360, cv::Scalar(150, 180, 225), cv::FILLED);
    cv::circle(m, c + cv::Point(-w / 10, -h / 20), w / 40, cv::Scalar(40, 30, 30), cv::FILLED);
    cv::circle(m, c + cv::Point(w / 10, -h / 20), w / 40, cv::Scalar(40, 30, 30), cv::FILLED);
    cv::ellipse(m, c + cv::Point(0, h / 10), cv::Size(w / 12, h / 60), 0, 0, 180, cv::Scalar(80, 70, 170), 3);
    cv::Mat noise(m.size(), CV_16SC3);
    cv::RNG rng(7);
    rng.fill(noise, cv::RNG::NORMAL, 0, 9);
    cv::Mat out;
    cv::add(m, noise, out, cv::noArray(), CV_8UC3);
    return out;
}

double meanAbsDiff(const cv::Mat& a, const cv::Mat& b) {
    cv::Mat d;
    cv::absdiff(a, b, d);
    const cv::Scalar s = cv::mean(d);
    return (s[0] + s[1] + s[2]) / 3.0;
}

// Mean absolute Laplacian: how much fine texture (noise, pores) is left.
double texture(const cv::Mat& bgr, const cv::Rect& area) {
    cv::Mat g, lap;
    cv::cvtColor(bgr(area), g, cv::COLOR_BGR2GRAY);
    cv::Laplacian(g, lap, CV_32F);
    return cv::mean(cv::abs(lap))[0];
}

} // namespace

TEST(Stylize, SameRequestGivesSamePixelsWhateverTheThreadCount) {
    const cv::Mat photo = portrait();
    const stylize::StyleParams p = stylize::paramsForPrompt("anime girl", 0.8, 42);
    const cv::Mat a = stylize::stylize(photo, p);
    const int threads = cv::getNumThreads();
    cv::setNumThreads(1);
    const cv::Mat b = stylize::stylize(photo, p);
    cv::setNumThreads(threads);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(cv::norm(a, b, cv::NORM_INF), 0.0);
}

TEST(Stylize, SeedVariesDetailsButNotTheDrawing) {
    const cv::Mat photo = portrait();
    const cv::Mat a = stylize::stylize(photo, stylize::paramsForPrompt("", 1.0, 1));
    const cv::Mat b = stylize::stylize(photo, stylize::paramsForPrompt("", 1.0, 2));
    EXPECT_GT(cv::norm(a, b, cv::NORM_INF), 0.0);
    EXPECT_LT(meanAbsDiff(a, b), 8.0);
}

TEST(Stylize, StrengthMovesAwayFromThePhoto) {
    const cv::Mat photo = portrait();
    const cv::Mat soft = stylize::stylize(photo, stylize::paramsForPrompt("", 0.0, 0));
    const cv::Mat full = stylize::stylize(photo, stylize::paramsForPrompt("", 1.0, 0));
    EXPECT_LT(meanAbsDiff(soft, photo), 6.0);
    EXPECT_GT(meanAbsDiff(full, photo), meanAbsDiff(soft, photo) + 3.0);
    // Full strength removes the sensor noise from the background and the cheek.
    const cv::Rect background(10, 10, 60, 60), cheek(120, 180, 30, 20);
    EXPECT_LT(texture(full, background), texture(photo, background) * 0.4);
    EXPECT_LT(texture(full, cheek), texture(photo, cheek) * 0.5);
}

TEST(Stylize, EnlargesToTheOutputSizeWithInkOnTheFeatures) {
    const cv::Mat photo = portrait(320, 400, cv::Scalar(180, 140, 90));
    stylize::StyleParams p = stylize::paramsForPrompt("", 1.0, 0);
    p.outputSize = cv::Size(photo.cols * 2, photo.rows * 2);
    const cv::Mat art = stylize::stylize(photo, p);
    ASSERT_EQ(art.size(), p.outputSize);
    // The face's outline against the background is inked: darker than both sides.
    const int x = photo.cols / 2 * 2, top = (photo.rows * 2 / 5 - photo.rows / 4) * 2;
    cv::Mat column;
    cv::cvtColor(art(cv::Rect(x, top - 12, 1, 24)), column, cv::COLOR_BGR2GRAY);
    double lo = 0, hi = 0;
    cv::minMaxLoc(column, &lo, &hi);
    EXPECT_LT(lo, 90.0);
}

TEST(Stylize, MonochromePaletteIsGrey) {
    const cv::Mat art = stylize::stylize(portrait(), stylize::paramsForPrompt("ink sketch", 1.0, 0));
    cv::Mat hsv;
    cv::cvtColor(art, hsv, cv::COLOR_BGR2HSV);
    EXPECT_LT(cv::mean(hsv)[1], 12.0);
}

TEST(Stylize, RejectsWhatIsNotAnEightBitColourPicture) {
    const stylize::StyleParams p;
    EXPECT_TRUE(stylize::stylize(cv::Mat(), p).empty());
    EXPECT_TRUE(stylize::stylize(cv::Mat(100, 100, CV_8UC1, cv::Scalar(3)), p).empty());
    EXPECT_TRUE(stylize::stylize(cv::Mat(100, 100, CV_32FC3, cv::Scalar(0.5, 0.5, 0.5)), p).empty());
    EXPECT_TRUE(stylize::stylize(cv::Mat(4, 100, CV_8UC3, cv::Scalar(3, 3, 3)), p).empty());
    stylize::StyleParams odd;
    odd.strength = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(stylize::stylize(cv::Mat(16, 16, CV_8UC3, cv::Scalar(9, 9, 9)), odd).size(), cv::Size(16, 16));
}

namespace {

double meanLightness(const cv::Mat& bgr, const cv::Rect& area) {
    cv::Mat lab;
    cv::cvtColor(bgr(area), lab, cv::COLOR_BGR2Lab);
    return cv::mean(lab)[0] * 100.0 / 255.0;
}

// Pixels of `bgr` inside `area` that are dark ink (grey level below 70).
int inkPixels(const cv::Mat& bgr, const cv::Rect& area) {
    cv::Mat g;
    cv::cvtColor(bgr(area), g, cv::COLOR_BGR2GRAY);
    return cv::countNonZero(g < 70);
}

// A landscape: a clean blue sky gradient over textured green ground.
cv::Mat landscape(int w = 480, int h = 360) {
    cv::Mat m(h, w, CV_8UC3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            m.at<cv::Vec3b>(y, x) = y < h / 2 ? cv::Vec3b(static_cast<uchar>(235 - 60 * y / h),
                                                          static_cast<uchar>(170 - 40 * y / h), 110)
                                              : cv::Vec3b(60, 140, 80);
        }
    }
    cv::Mat noise(h - h / 2, w, CV_16SC3), ground = m(cv::Rect(0, h / 2, w, h - h / 2));
    cv::RNG rng(5);
    rng.fill(noise, cv::RNG::NORMAL, 0, 14);
    cv::add(ground, noise, ground, cv::noArray(), CV_8UC3);
    return m;
}

const char* const kThemePrompts[][2] = {
    {"Default", "masterpiece, 1girl, anime style portrait, clean line art, soft cel shading, bright colours"},
    {"2077", "1girl, cyberpunk hacker, cyberpunk city at night, neon pink and cyan lights, rain reflections"},
    {"Ink_Wash",
     "1girl, flowing hanfu, sumi-e ink wash painting, monochrome black ink, rice paper, red seal"},
    {"Watercolor", "1girl, sundress, watercolour painting, soft washes, paper texture, pastel colours"},
    {"Medieval", "1girl, medieval princess, stone castle hall, warm torchlight, oil painting texture"},
    {"Fantasy_Elf", "1girl, elf mage, enchanted forest, glowing green light, fireflies, emerald palette"},
};

} // namespace

TEST(Stylize, NeverChangesTheCallersPicture) {
    const cv::Mat photo = portrait();
    const cv::Mat before = photo.clone();
    for (const auto& theme : kThemePrompts) {
        for (const double scale : {1.0, 2.0}) {
            SCOPED_TRACE(std::string(theme[0]) + " x" + std::to_string(scale));
            for (const double strength : {0.3, 1.0}) {
                stylize::StyleParams p = stylize::paramsForPrompt(theme[1], strength, 4);
                p.outputSize =
                    cv::Size(static_cast<int>(photo.cols * scale), static_cast<int>(photo.rows * scale));
                ASSERT_EQ(stylize::stylize(photo, p).size(), p.outputSize);
                ASSERT_EQ(cv::norm(photo, before, cv::NORM_INF), 0.0);
            }
        }
    }
}

TEST(Stylize, EveryStepOfStrengthIsVisible) {
    const cv::Mat photo = portrait();
    double previous = 0;
    for (const double strength : {0.2, 0.4, 0.6, 0.8, 1.0}) {
        SCOPED_TRACE(strength);
        const double d =
            meanAbsDiff(stylize::stylize(photo, stylize::paramsForPrompt("", strength, 0)), photo);
        EXPECT_GT(d, previous + 1.0);
        previous = d;
    }
}

TEST(Stylize, ShadingFallsIntoFewFlatTonesWithHardSteps) {
    // A wide lightness ramp: the photo changes a little at every pixel; the drawing is flat bands with short
    // steps between them.
    cv::Mat ramp(200, 400, CV_8UC3);
    for (int x = 0; x < ramp.cols; ++x) {
        ramp.col(x).setTo(
            cv::Scalar(40 + 150 * x / ramp.cols, 60 + 150 * x / ramp.cols, 90 + 150 * x / ramp.cols));
    }
    const cv::Mat art = stylize::stylize(ramp, stylize::paramsForPrompt("", 1.0, 0));
    cv::Mat grey;
    cv::cvtColor(art(cv::Rect(20, 100, 360, 1)), grey, cv::COLOR_BGR2GRAY);
    int changing = 0, photoChanging = 0;
    for (int x = 6; x < grey.cols; ++x) {
        // Over 6 pixels: the ramp rises about 2 grey levels, a band's step many more (paper grain aside).
        changing += std::abs(grey.at<uchar>(0, x) - grey.at<uchar>(0, x - 6)) > 6;
        photoChanging += ramp.at<cv::Vec3b>(100, 20 + x)[1] != ramp.at<cv::Vec3b>(100, 20 + x - 6)[1];
    }
    EXPECT_GT(photoChanging, 300);
    EXPECT_LT(changing, 40);
    EXPECT_GT(grey.at<uchar>(0, grey.cols - 1) - grey.at<uchar>(0, 0), 60); // still dark to light
}

TEST(Stylize, OutlinesScaleWithThePictureAndSkipNoise) {
    // A dark disc on a light ground: its outline is inked, about twice as wide at twice the size.
    cv::Mat disc(300, 300, CV_8UC3, cv::Scalar(225, 225, 225));
    cv::circle(disc, cv::Point(150, 150), 90, cv::Scalar(120, 90, 60), cv::FILLED, cv::LINE_AA);
    const auto width = [&](int factor) {
        stylize::StyleParams p = stylize::paramsForPrompt("", 1.0, 0);
        p.outputSize = cv::Size(300 * factor, 300 * factor);
        const cv::Mat art = stylize::stylize(disc, p);
        return inkPixels(art, cv::Rect(0, 150 * factor, 60 * factor + 40 * factor, 1));
    };
    const int w1 = width(1), w2 = width(2);
    EXPECT_GE(w1, 2);
    EXPECT_GT(w2, w1 * 1.5);
    EXPECT_LT(w2, w1 * 2.6);

    // Sensor noise on a flat wall draws no lines at all.
    cv::Mat wall(300, 300, CV_8UC3, cv::Scalar(170, 180, 190)), noise(wall.size(), CV_16SC3);
    cv::RNG rng(9);
    rng.fill(noise, cv::RNG::NORMAL, 0, 10);
    cv::add(wall, noise, wall, cv::noArray(), CV_8UC3);
    EXPECT_EQ(
        inkPixels(stylize::stylize(wall, stylize::paramsForPrompt("", 1.0, 0)), cv::Rect(0, 0, 300, 300)), 0);
}

TEST(Stylize, RepaintsASkyWithCloudsAndLeavesTheGround) {
    const cv::Mat photo = landscape();
    const cv::Mat art = stylize::stylize(photo, stylize::paramsForPrompt("", 1.0, 3));
    const cv::Rect sky(0, 0, photo.cols, photo.rows / 2 - 20),
        ground(0, photo.rows / 2 + 20, photo.cols, 120);
    // Clouds: near-white pixels where the photo's sky had none.
    cv::Mat skyGrey, photoGrey;
    cv::cvtColor(art(sky), skyGrey, cv::COLOR_BGR2GRAY);
    cv::cvtColor(photo(sky), photoGrey, cv::COLOR_BGR2GRAY);
    EXPECT_EQ(cv::countNonZero(photoGrey > 215), 0);
    EXPECT_GT(cv::countNonZero(skyGrey > 215), sky.area() / 50);
    // The ground stays green, not sky.
    const cv::Scalar g = cv::mean(art(ground));
    EXPECT_GT(g[1], g[0] + 30);
    // A night prompt paints a dark sky instead.
    const cv::Mat night = stylize::stylize(photo, stylize::paramsForPrompt("city at night", 1.0, 3));
    EXPECT_LT(meanLightness(night, sky), meanLightness(art, sky) - 25);
    // A wall is no sky, even a white one: no clouds there.
    for (const cv::Scalar& wall : {cv::Scalar(150, 165, 185), cv::Scalar(240, 240, 240)}) {
        const cv::Mat p = portrait(320, 400, wall);
        const cv::Mat plain = stylize::stylize(p, stylize::paramsForPrompt("", 1.0, 3));
        EXPECT_LT(meanAbsDiff(plain(cv::Rect(0, 0, 60, 60)), p(cv::Rect(0, 0, 60, 60))), 20.0);
    }
}

TEST(Stylize, ThemesHaveTheirOwnLook) {
    const cv::Mat photo = portrait(400, 500);
    std::vector<cv::Mat> arts;
    for (const auto& theme : kThemePrompts) {
        arts.push_back(stylize::stylize(photo, stylize::paramsForPrompt(theme[1], 0.8, 1)));
    }
    for (size_t i = 0; i < arts.size(); ++i) {
        for (size_t j = i + 1; j < arts.size(); ++j) {
            SCOPED_TRACE(std::string(kThemePrompts[i][0]) + " / " + kThemePrompts[j][0]);
            EXPECT_GT(meanAbsDiff(arts[i], arts[j]), 6.0);
        }
    }
    const cv::Rect all(0, 0, photo.cols, photo.rows);
    const cv::Mat& base = arts[0];
    // Ink wash: monochrome (one paper tint throughout, whatever the photo's colours), but for its red seal
    // in the lower right corner.
    const cv::Mat& ink = arts[2];
    cv::Mat inkLab, photoLab;
    cv::cvtColor(ink(cv::Rect(0, 0, photo.cols, photo.rows * 3 / 4)), inkLab, cv::COLOR_BGR2Lab);
    cv::cvtColor(photo(cv::Rect(0, 0, photo.cols, photo.rows * 3 / 4)), photoLab, cv::COLOR_BGR2Lab);
    cv::Scalar mean, spread, photoSpread;
    cv::meanStdDev(inkLab, mean, spread);
    cv::meanStdDev(photoLab, mean, photoSpread);
    EXPECT_LT(spread[1] + spread[2], 4.0);
    EXPECT_GT(photoSpread[1] + photoSpread[2], 12.0);
    cv::Mat corner = ink(cv::Rect(photo.cols * 3 / 4, photo.rows * 3 / 4, photo.cols / 4, photo.rows / 4)),
            channels[3];
    cv::split(corner, channels);
    EXPECT_GT(cv::countNonZero(channels[2] > channels[1] + 80), 100);
    // Watercolour: lighter washes; neon: darker and more saturated; medieval: warm.
    EXPECT_GT(meanLightness(arts[3], all), meanLightness(base, all) + 4);
    EXPECT_LT(meanLightness(arts[1], all), meanLightness(base, all) - 4);
    const cv::Scalar warm = cv::mean(arts[4]), neutral = cv::mean(base);
    EXPECT_GT(warm[2] - warm[0], neutral[2] - neutral[0] + 8);
}

TEST(PromptPalette, CatalogueWordsChooseTreatmentSkyAndOverlays) {
    const struct {
        const char* prompt;
        stylize::Treatment treatment;
        stylize::SkyStyle sky;
        unsigned overlays;
    } cases[] = {
        {"anime portrait, clean line art", stylize::Treatment::Cel, stylize::SkyStyle::Day, 0},
        {"sumi-e ink wash painting, monochrome black ink", stylize::Treatment::InkWash,
         stylize::SkyStyle::Ink, 0},
        {"feudal japan, cherry blossoms, ink sky", stylize::Treatment::Cel, stylize::SkyStyle::Ink,
         stylize::Petals},
        {"watercolour painting, pastel colours", stylize::Treatment::Watercolor, stylize::SkyStyle::Day, 0},
        {"chibi style, pastel background, cute", stylize::Treatment::Pastel, stylize::SkyStyle::Day, 0},
        {"cyberpunk city at night, rain reflections", stylize::Treatment::Neon, stylize::SkyStyle::Night,
         stylize::Rain},
        {"snowy night market, warm lights, falling snow", stylize::Treatment::Cel, stylize::SkyStyle::Winter,
         stylize::Snowfall | stylize::Lights},
        {"spaceship cockpit, stars and nebula", stylize::Treatment::Cel, stylize::SkyStyle::Space, 0},
        {"pirate ship deck, stormy sea, golden treasure", stylize::Treatment::Cel, stylize::SkyStyle::Storm,
         0},
        {"concert stage, pink and gold sparkles, confetti", stylize::Treatment::Cel, stylize::SkyStyle::Night,
         stylize::Sparkles | stylize::Confetti},
        {"steampunk workshop, brass gears", stylize::Treatment::Vintage, stylize::SkyStyle::Day, 0},
        {"medieval fantasy, oil painting texture", stylize::Treatment::Painterly, stylize::SkyStyle::Day, 0},
        {"military anime, dramatic sky, dust in the air", stylize::Treatment::Cel, stylize::SkyStyle::Storm,
         stylize::Dust},
        {"oilrig", stylize::Treatment::Cel, stylize::SkyStyle::Day, 0}, // whole words only
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prompt);
        const stylize::Look look = stylize::lookForPrompt(c.prompt);
        EXPECT_EQ(look.treatment, c.treatment);
        EXPECT_EQ(look.sky, c.sky);
        EXPECT_EQ(look.overlays, c.overlays);
    }
    // Colour words tint the grade: the cooler one the shadows, the warmer one the highlights.
    const stylize::Look gold = stylize::lookForPrompt("blue and gold");
    ASSERT_TRUE(gold.namedColours);
    EXPECT_LT(gold.shadowB, 0.0f);
    EXPECT_GT(gold.lightB, 0.0f);
    const stylize::Look swapped = stylize::lookForPrompt("gold and blue");
    EXPECT_EQ(swapped.shadowB, gold.shadowB);
    EXPECT_FALSE(stylize::lookForPrompt("anime portrait").namedColours);
}

TEST(PromptPalette, WordsChooseThePalette) {
    const struct {
        const char* prompt;
        const char* palette;
    } cases[] = {
        {"", "anime"},
        {"masterpiece, anime girl, best quality", "anime"},
        {"anime boy at SUNSET, golden hour", "sunset"},
        {"Cyberpunk street, neon lights", "neon"},
        {"pastel kawaii", "pastel"},
        {"cherry blossoms", "sakura"},       // plural of a known word
        {"sunset over the ocean", "sunset"}, // tie: the earlier row wins
        {"ocean, sea, sunset", "ocean"},     // more words win
        {"sunsetting", "anime"},             // whole words only
        {"ink-sketch", "ink"},               // punctuation separates words
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prompt);
        EXPECT_EQ(stylize::paletteForPrompt(c.prompt).name, c.palette);
    }
    EXPECT_EQ(stylize::paletteNamed("winter").name, "winter");
    EXPECT_EQ(stylize::paletteNamed("no such").name, "anime");
}

// A landscape is painted, not outlined line by line: foliage (a crowd of small leaves) and an out-of-focus
// blob get no ink, while a house's long sharp edges keep their outline. Drawn from the photo alone (without
// the trained networks' judgement) the same leaves are outlined.
TEST(Stylize, LandscapeTexturesArePaintedNotOutlined) {
    cv::Mat land(480, 640, CV_8UC3, cv::Scalar(200, 190, 170));
    const cv::Rect house(60, 80, 160, 200), foliage(300, 260, 320, 200), blob(330, 40, 200, 160);
    cv::rectangle(land, house, cv::Scalar(60, 70, 150), cv::FILLED);
    cv::RNG rng(11);
    for (int i = 0; i < 2200; ++i) {
        const cv::Point p(foliage.x + rng.uniform(0, foliage.width),
                          foliage.y + rng.uniform(0, foliage.height));
        const cv::Scalar leaf = rng.uniform(0, 2) ? cv::Scalar(60, 160, 70) : cv::Scalar(40, 105, 45);
        cv::ellipse(land, p, cv::Size(rng.uniform(3, 7), rng.uniform(2, 4)), rng.uniform(0.0, 180.0), 0, 360,
                    leaf, cv::FILLED, cv::LINE_AA);
    }
    cv::Mat soft(land.size(), CV_8UC3, cv::Scalar(0, 0, 0));
    cv::ellipse(soft, (blob.tl() + blob.br()) / 2, blob.size() / 3, 0, 0, 360, cv::Scalar(90, 60, 20),
                cv::FILLED);
    cv::GaussianBlur(soft, soft, cv::Size(), 14);
    cv::subtract(land, soft, land);
    // Inside the bush, away from its silhouette.
    const cv::Rect bush(foliage.x + 24, foliage.y + 24, foliage.width - 48, foliage.height - 48);
    for (const double strength : {0.6, 0.9}) {
        SCOPED_TRACE(strength);
        stylize::StyleParams p = stylize::paramsForPrompt("", strength, 0);
        const cv::Mat art = stylize::stylize(land, p);
        EXPECT_LT(inkPixels(art, bush), bush.area() / 40) << "the foliage";
        EXPECT_EQ(inkPixels(art, blob), 0) << "the out-of-focus blob";
        // Along the house's left edge, a line darker than the wall and the house on nearly every row.
        cv::Mat grey;
        cv::cvtColor(art, grey, cv::COLOR_BGR2GRAY);
        int inked = 0;
        for (int y = house.y + 20; y < house.y + house.height - 20; ++y) {
            double line = 255;
            cv::minMaxLoc(grey(cv::Rect(house.x - 4, y, 9, 1)), &line);
            inked += line < std::min(grey.at<uchar>(y, house.x - 12), grey.at<uchar>(y, house.x + 12)) - 15;
        }
        EXPECT_GT(inked, (house.height - 40) * 9 / 10) << "the house keeps its outline";
        p.facesFromGeometry = false;
        EXPECT_GT(inkPixels(stylize::stylize(land, p), bush), bush.area() / 5)
            << "the fixture's leaves have outlines to lose";
    }
}
