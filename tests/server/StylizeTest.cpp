#include "server/Stylize.h"
#include "server/PromptPalette.h"

#include <gtest/gtest.h>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <limits>

namespace {

// A small synthetic portrait: a skin-coloured face with dark eyes and mouth on a two-tone background, with
// fixed-seed sensor noise so that smoothing has something to remove.
cv::Mat portrait(int w = 320, int h = 400) {
    cv::Mat m(h, w, CV_8UC3, cv::Scalar(180, 140, 90));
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
    const cv::Mat photo = portrait();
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
