#include "server/StylizeFaces.h"
#include "platform/FaceLandmarks.h"
#include "server/Stylize.h"
#include "support/ConsoleCapture.h"
#include "support/TestSupport.h"

#include <QtGlobal>

#include <gtest/gtest.h>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <functional>
#include <map>
#include <tuple>

namespace faces = stylize::faces;

using testsupport::consoleDuring;
using testsupport::EnvironmentValue;

namespace {

cv::Mat photo(const char* relative) {
    return cv::imread(testsupport::sourcePath(QString::fromLatin1(relative)).toStdString(), cv::IMREAD_COLOR);
}

// The picture in L*a*b* floats (L 0 … 100, a and b about 0), as the renderer keeps it.
cv::Mat labFloats(const cv::Mat& bgr) {
    cv::Mat lab8, lab;
    cv::cvtColor(bgr, lab8, cv::COLOR_BGR2Lab);
    lab8.convertTo(lab, CV_32FC3);
    return lab.mul(cv::Scalar(100.0 / 255.0, 1, 1)) - cv::Scalar(0, 128, 128);
}

// The photo turned by `degrees` about its centre on a canvas large enough to hold all of it.
cv::Mat turned(const cv::Mat& bgr, double degrees, cv::Mat* transform) {
    const cv::Size canvas(bgr.cols * 3 / 2, bgr.rows * 3 / 2);
    cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(bgr.cols / 2.0f, bgr.rows / 2.0f), -degrees, 1.0);
    m.at<double>(0, 2) += (canvas.width - bgr.cols) / 2.0;
    m.at<double>(1, 2) += (canvas.height - bgr.rows) / 2.0;
    cv::Mat out;
    cv::warpAffine(bgr, out, m, canvas, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(160, 120, 90));
    if (transform) {
        *transform = m;
    }
    return out;
}

// Pixels of outline within `area`: thin dark lines, far darker than what surrounds them (a dark region is no
// line).
int outlinePixels(const cv::Mat& art, cv::Rect area) {
    cv::Mat grey, around;
    cv::cvtColor(art, grey, cv::COLOR_BGR2GRAY);
    cv::medianBlur(grey, around, 9);
    int n = 0;
    for (int y = area.y; y < area.y + area.height; ++y) {
        for (int x = area.x; x < area.x + area.width; ++x) {
            n += grey.at<uchar>(y, x) < 70 && around.at<uchar>(y, x) > grey.at<uchar>(y, x) + 50;
        }
    }
    return n;
}

} // namespace

// The iris disc is drawn where the iris point is, wherever the iris looks: its centre (the centroid of the
// disc's blue) follows the point within a pixel of the photo. The eye is made round so that the lids never
// clip the disc (they do on a real eye, as they should, and then its centroid no longer tells its centre).
TEST(StylizeFaces, IrisDiscSitsOnTheIrisPoint) {
    const cv::Mat portrait = photo("tests/analysis/data/photos/grace_hopper.jpg");
    ASSERT_FALSE(portrait.empty());
    const auto shapes = faces::findFaceShapes(portrait);
    ASSERT_TRUE(shapes.has_value());
    ASSERT_EQ(shapes->size(), 1u);
    std::vector<float> centres;
    for (const float look : {-0.06f, 0.0f, 0.06f}) {
        SCOPED_TRACE(look);
        faces::FaceShape shape = shapes->front();
        shape.eyeColour = cv::Vec3f(210, 90, 20); // blue: the disc's pixels are told from skin, white and ink
        const cv::Point2f outer = shape.points[33];
        const cv::Point2f inner = shape.points[133];
        const cv::Point2f along = (outer - inner) / std::hypot(outer.x - inner.x, outer.y - inner.y);
        const float width = std::hypot(outer.x - inner.x, outer.y - inner.y);
        // A round eye (lids on a circle through the corners), so the disc is never clipped by the lids and
        // the centroid of its blue is its centre.
        const cv::Point2f middle = (outer + inner) * 0.5f;
        const cv::Point2f up(-along.y, along.x); // towards the forehead
        namespace mesh = platform::landmarks::mesh;
        for (size_t i = 0; i < mesh::kRightUpperLid.size(); ++i) {
            const float t =
                static_cast<float>(CV_PI) * static_cast<float>(i) / 8.0f; // outer (0) to inner (π)
            const cv::Point2f onCircle = middle + along * (std::cos(t) * width * 0.5f);
            shape.points[static_cast<size_t>(mesh::kRightUpperLid[i])] =
                onCircle + up * (std::sin(t) * width * 0.5f);
            shape.points[static_cast<size_t>(mesh::kRightLowerLid[i])] =
                onCircle - up * (std::sin(t) * width * 0.5f);
        }
        shape.iris[0] = middle + along * (look * width);
        const float scale = 3.0f;
        cv::Mat canvas(portrait.rows * 3, portrait.cols * 3, CV_8UC3, cv::Scalar(150, 180, 225));
        faces::drawFaces(canvas, {shape}, scale, 0.0f, 1.0f);
        const cv::Point2f expected = shape.iris[0] * scale;
        double sx = 0, sy = 0, n = 0;
        const int reach = static_cast<int>(width * scale);
        for (int y = static_cast<int>(expected.y) - reach; y < static_cast<int>(expected.y) + reach; ++y) {
            for (int x = static_cast<int>(expected.x) - reach; x < static_cast<int>(expected.x) + reach;
                 ++x) {
                const cv::Vec3b c = canvas.at<cv::Vec3b>(y, x);
                if (c[0] > c[2] + 40) {
                    sx += x + 0.5, sy += y + 0.5, n += 1;
                }
            }
        }
        ASSERT_GT(n, 50);
        const cv::Point2f found(static_cast<float>(sx / n), static_cast<float>(sy / n));
        const cv::Point2f off = found - expected;
        EXPECT_LT(std::abs(off.dot(along)), 3.0f)
            << "along the eye line, output pixels (3 = one of the photo)";
        centres.push_back(found.dot(along));
        EXPECT_LT(std::abs(off.dot(cv::Point2f(-along.y, along.x))), 3.0f) << "across it";
    }
    EXPECT_GT(centres[2] - centres[0], 0.12f * 35.0f) << "the disc follows the point";
}

// A head turned by 30° still gets its drawn eyes: the face is found with its turn, and at each iris of the
// rendering lie the pupil's dark and a white catch-light.
TEST(StylizeFaces, TurnedFaceStillGetsItsFeatures) {
    cv::Mat transform;
    const cv::Mat picture = turned(photo("tests/analysis/data/photos/grace_hopper.jpg"), 30.0, &transform);
    const auto shapes = faces::findFaceShapes(picture);
    ASSERT_TRUE(shapes.has_value());
    ASSERT_EQ(shapes->size(), 1u);
    EXPECT_NEAR(shapes->front().roll, 30.0 * CV_PI / 180.0, 0.1);

    const stylize::StyleParams params = stylize::paramsForPrompt("anime portrait", 0.8, 3);
    const cv::Mat out = stylize::stylize(picture, params);
    ASSERT_FALSE(out.empty());
    const float s = 1.0f - std::pow(1.0f - 0.8f, 1.7f);
    const faces::FaceShape drawn =
        faces::mappedShape(shapes->front(), 1.0f, faces::eyeEnlargement(s, params.chibi));
    for (int side = 0; side < 2; ++side) {
        SCOPED_TRACE(side);
        const cv::Point2f c = drawn.iris[side];
        const float r = drawn.irisRadius[side];
        int darkest = 255, whitest = 0;
        for (int y = static_cast<int>(c.y - r); y <= static_cast<int>(c.y + r); ++y) {
            for (int x = static_cast<int>(c.x - r); x <= static_cast<int>(c.x + r); ++x) {
                const cv::Vec3b v = out.at<cv::Vec3b>(y, x);
                const int lo = std::min({v[0], v[1], v[2]}), hi = std::max({v[0], v[1], v[2]});
                if (std::hypot(x + 0.5f - c.x, y + 0.5f - c.y) < r * 0.35f) {
                    darkest = std::min(darkest, hi);
                }
                whitest = std::max(whitest, lo);
            }
        }
        EXPECT_LT(darkest, 70) << "the pupil";
        EXPECT_GT(whitest, 235) << "a catch-light";
    }
}

// Without the landmark models the renderer draws today's faces from the photo's pixels, says so once, and
// the picture is exactly the one drawn without geometry.
TEST(StylizeFaces, WithoutTheModelsFacesAreDrawnFromThePhoto) {
    const cv::Mat portrait = photo("tests/analysis/data/photos/astronaut.jpg");
    ASSERT_FALSE(portrait.empty());
    stylize::StyleParams params = stylize::paramsForPrompt("anime portrait", 0.7, 1);
    const cv::Mat drawn = stylize::stylize(portrait, params);
    const EnvironmentValue model("VELUMO_FACE_MESH_MODEL", "/nonexistent/face_mesh.tflite");
    cv::Mat first, second;
    const QStringList console = consoleDuring([&] {
        first = stylize::stylize(portrait, params);
        second = stylize::stylize(portrait, params);
    });
    EXPECT_EQ(console.filter(QStringLiteral("stylize:")).size(), 1)
        << qPrintable(console.join(QLatin1Char('\n')));
    params.facesFromGeometry = false;
    const cv::Mat fromPhoto = stylize::stylize(portrait, params);
    EXPECT_EQ(cv::norm(first, fromPhoto, cv::NORM_INF), 0.0);
    EXPECT_EQ(cv::norm(second, fromPhoto, cv::NORM_INF), 0.0);
    EXPECT_GT(cv::norm(drawn, fromPhoto, cv::NORM_L1) / drawn.total(), 0.5)
        << "with the models, faces differ";
}

// Faces below 48 pixels across get two dark ovals with a catch-light and a mouth line, never lash lines.
TEST(StylizeFaces, SmallFacesAreSimplified) {
    const cv::Mat portrait = photo("tests/analysis/data/photos/grace_hopper.jpg");
    const auto shapes = faces::findFaceShapes(portrait);
    ASSERT_TRUE(shapes.has_value());
    ASSERT_EQ(shapes->size(), 1u);
    const faces::FaceShape& shape = shapes->front();
    const float scale = 40.0f / shape.across; // the face 40 px across
    cv::Mat canvas(static_cast<int>(portrait.rows * scale) + 1, static_cast<int>(portrait.cols * scale) + 1,
                   CV_8UC3, cv::Scalar(150, 180, 225));
    faces::drawFaces(canvas, {shape}, scale, 0.1f, 1.0f);
    const faces::FaceShape small = faces::mappedShape(shape, scale, 0.0f);
    for (int side = 0; side < 2; ++side) {
        const cv::Point2f c = (small.points[side ? 263 : 33] + small.points[side ? 362 : 133]) * 0.5f;
        int darkest = 255, brightest = 0;
        for (int y = static_cast<int>(c.y) - 2; y <= static_cast<int>(c.y) + 2; ++y) {
            for (int x = static_cast<int>(c.x) - 2; x <= static_cast<int>(c.x) + 2; ++x) {
                const cv::Vec3b v = canvas.at<cv::Vec3b>(y, x);
                darkest = std::min(darkest, static_cast<int>(std::max({v[0], v[1], v[2]})));
                brightest = std::max(brightest, static_cast<int>(std::min({v[0], v[1], v[2]})));
            }
        }
        EXPECT_LT(darkest, 70) << "a dark oval at eye " << side;
        EXPECT_GT(brightest, 200) << "its catch-light";
    }
    // Nothing white the size of an eye white: the ovals' catch-lights are a few pixels.
    cv::Mat white;
    cv::inRange(canvas, cv::Scalar(235, 235, 235), cv::Scalar(255, 255, 255), white);
    EXPECT_LT(cv::countNonZero(white), 12);
}

// An ink wash stays monochrome with its faces drawn: the irises, lips and brows are put down in the picture's
// grade, greys here: no more colour in the face than the warm paper gives the wash without them.
TEST(StylizeFaces, InkWashFacesAreGrey) {
    const cv::Mat portrait = photo("tests/analysis/data/photos/astronaut.jpg");
    const auto shapes = faces::findFaceShapes(portrait);
    ASSERT_TRUE(shapes.has_value());
    ASSERT_EQ(shapes->size(), 1u);
    const cv::Rect face = shapes->front().box;
    const auto spreadInFace = [&](const cv::Mat& art) {
        int spread = 0;
        for (int y = face.y; y < face.y + face.height; ++y) {
            for (int x = face.x; x < face.x + face.width; ++x) {
                const cv::Vec3b v = art.at<cv::Vec3b>(y, x);
                spread = std::max(spread, std::max({v[0], v[1], v[2]}) - std::min({v[0], v[1], v[2]}));
            }
        }
        return spread;
    };
    stylize::StyleParams params = stylize::paramsForPrompt("sumi ink wash", 0.6, 0);
    const int drawn = spreadInFace(stylize::stylize(portrait, params));
    params.facesFromGeometry = false;
    const int paper = spreadInFace(stylize::stylize(portrait, params)); // the rice paper's warmth
    EXPECT_LE(drawn, paper + 2);
    EXPECT_LT(paper, 30);
}

// Faces drawn from their geometry keep the renderer deterministic: the same request gives the same pixels,
// whatever OpenCV's thread count.
TEST(StylizeFaces, SameRequestGivesSamePixels) {
    const cv::Mat group = photo("tests/platform/data/faces/group.jpg");
    ASSERT_FALSE(group.empty());
    const stylize::StyleParams params = stylize::paramsForPrompt("anime chibi", 0.8, 5);
    const int threads = cv::getNumThreads();
    cv::setNumThreads(1);
    const cv::Mat one = stylize::stylize(group, params);
    cv::setNumThreads(std::max(2, threads));
    const cv::Mat many = stylize::stylize(group, params);
    const cv::Mat again = stylize::stylize(group, params);
    cv::setNumThreads(threads);
    ASSERT_FALSE(one.empty());
    EXPECT_EQ(cv::norm(one, many, cv::NORM_INF), 0.0);
    EXPECT_EQ(cv::norm(many, again, cv::NORM_INF), 0.0);
}

// Around a person, the background is painted without outlines: the flag behind the portrait (stars and
// stripes, outlined in the look drawn from the photo) gets no ink, while the person keeps theirs.
TEST(StylizeFaces, BackgroundAroundAPersonHasNoOutlines) {
    const cv::Mat portrait = photo("tests/analysis/data/photos/grace_hopper.jpg");
    ASSERT_FALSE(portrait.empty());
    const auto person = faces::findPerson(portrait);
    ASSERT_TRUE(person.has_value());
    const auto ink = outlinePixels;
    const cv::Rect flag(0, 0, 110, 300), face(200, 150, 140, 140);
    stylize::StyleParams params = stylize::paramsForPrompt("anime portrait", 0.8, 0);
    const cv::Mat drawn = stylize::stylize(portrait, params);
    params.facesFromGeometry = false;
    const cv::Mat fromPhoto = stylize::stylize(portrait, params);
    EXPECT_GT(ink(fromPhoto, flag), 60) << "the fixture's background has outlines to lose";
    EXPECT_LT(ink(drawn, flag), 10);
    EXPECT_GT(ink(drawn, face), 100) << "the person keeps ink (eyes, lashes)";
}

namespace {

// Pixels of ink (dark, nearly colourless or the ink's colour) within `area`.
int inkPixels(const cv::Mat& art, cv::Rect area) {
    int n = 0;
    for (int y = area.y; y < area.y + area.height; ++y) {
        for (int x = area.x; x < area.x + area.width; ++x) {
            const cv::Vec3b v = art.at<cv::Vec3b>(y, x);
            n += std::max({v[0], v[1], v[2]}) < 70;
        }
    }
    return n;
}

} // namespace

// A wrinkled neck stays skin: dark creases painted across the neck below the chin (photo lines the look drawn
// from the photo outlines) get no ink and no dark tone with the face drawn from its geometry, and the jaw is
// one clean line along the jaw landmarks.
TEST(StylizeFaces, NeckBelowTheChinIsSkinWithoutInk) {
    cv::Mat portrait = photo("tests/analysis/data/photos/grace_hopper.jpg");
    ASSERT_FALSE(portrait.empty());
    const auto shapes = faces::findFaceShapes(portrait);
    ASSERT_TRUE(shapes.has_value());
    ASSERT_EQ(shapes->size(), 1u);
    const faces::FaceShape& shape = shapes->front();
    const cv::Point2f chin = shape.points[152];
    const float across = shape.across;
    const cv::Rect neck(static_cast<int>(chin.x - 0.12f * across), static_cast<int>(chin.y + 0.1f * across),
                        static_cast<int>(0.24f * across), static_cast<int>(0.16f * across));
    // Creases: thin lines of the skin's own colour, much darker, across the neck.
    for (int y = neck.y + 3; y < neck.y + neck.height - 2; y += 7) {
        for (int x = neck.x; x < neck.x + neck.width; ++x) {
            const int wave = static_cast<int>(std::lround(2.0 * std::sin(x * 0.15)));
            for (int t = 0; t < 2; ++t) {
                cv::Vec3b& v = portrait.at<cv::Vec3b>(y + wave + t, x);
                v = cv::Vec3b(static_cast<uchar>(v[0] * 0.35), static_cast<uchar>(v[1] * 0.35),
                              static_cast<uchar>(v[2] * 0.35));
            }
        }
    }
    ASSERT_GT(inkPixels(portrait, neck), 150) << "the creases are as dark as ink in the photo";
    for (const double strength : {0.6, 0.9}) {
        SCOPED_TRACE(strength);
        const stylize::StyleParams params = stylize::paramsForPrompt("anime portrait", strength, 2);
        const cv::Mat drawn = stylize::stylize(portrait, params);
        EXPECT_LT(inkPixels(drawn, neck), 4);
        // Even: the neck's lightness varies little.
        cv::Mat grey;
        cv::cvtColor(drawn(neck), grey, cv::COLOR_BGR2GRAY);
        cv::Scalar mean, deviation;
        cv::meanStdDev(grey, mean, deviation);
        EXPECT_LT(deviation[0], 12.0);
        EXPECT_GT(mean[0], 90.0) << "skin, not a shadow of strokes";

        // The jaw line: a line on the drawn jaw from cheek to cheek, clearly darker than the skin inside it
        // (ink where the picture shows an edge, a shade of the skin where it does not), thin (no ink a little
        // inside or below it).
        const faces::FaceShape mapped = faces::mappedShape(shape, 1.0f, 0.0f);
        const std::vector<cv::Point2f> jaw = faces::jawLine(mapped);
        cv::Mat drawnGrey;
        cv::cvtColor(drawn, drawnGrey, cv::COLOR_BGR2GRAY);
        const auto darkestNear = [&](cv::Point2f p, int r) {
            double least = 255;
            cv::minMaxLoc(drawnGrey(cv::Rect(static_cast<int>(p.x) - r, static_cast<int>(p.y) - r, 2 * r + 1,
                                             2 * r + 1)),
                          &least);
            return least;
        };
        int onLine = 0, beside = 0, samples = 0;
        const cv::Point2f centre = (mapped.points[1] + chin) * 0.5f;
        for (size_t i = 3; i + 3 < jaw.size(); ++i) {
            ++samples;
            const cv::Point2f q = jaw[i];
            const cv::Point2f in = centre - q;
            const cv::Point2f inward = in * (1.0f / std::hypot(in.x, in.y));
            const cv::Point2f skin = q + inward * (0.06f * across);
            const double skinGrey = cv::mean(
                drawnGrey(cv::Rect(static_cast<int>(skin.x) - 1, static_cast<int>(skin.y) - 1, 3, 3)))[0];
            onLine += darkestNear(q, 2) < skinGrey - 25.0;
            for (const float off : {-0.06f, 0.06f}) {
                const cv::Point2f b = q + inward * (off * across);
                beside +=
                    inkPixels(drawn, cv::Rect(static_cast<int>(b.x) - 1, static_cast<int>(b.y) - 1, 3, 3));
            }
        }
        EXPECT_GE(onLine, samples - 1) << "the jaw line follows the landmarks";
        EXPECT_LE(beside, 2) << "one line, no scribbles beside it";
    }
}

// Hair is painted as a few flat tones with a lighter band across the crown: above the forehead, within the
// hair the renderer finds (the person above the face), two or three tones cover nearly all of it, and the
// band is clearly lighter than the rest.
TEST(StylizeFaces, HairIsAFewFlatTonesWithACrownHighlight) {
    const cv::Mat portrait = photo("tests/analysis/data/photos/astronaut.jpg");
    ASSERT_FALSE(portrait.empty());
    const auto shapes = faces::findFaceShapes(portrait);
    const auto person = faces::findPerson(portrait);
    ASSERT_TRUE(shapes.has_value() && person.has_value());
    ASSERT_EQ(shapes->size(), 1u);
    cv::Mat personFull;
    cv::resize(*person, personFull, portrait.size(), 0, 0, cv::INTER_LINEAR);
    const cv::Mat noSkin(portrait.size(), CV_32F, cv::Scalar(0));
    cv::Mat hair, band;
    faces::hairMasks(*shapes, personFull, noSkin, labFloats(portrait), 1.0, 0.5f, hair, band);
    ASSERT_FALSE(hair.empty());
    ASSERT_FALSE(band.empty());
    const int forehead = shapes->front().box.y;

    const cv::Mat art = stylize::stylize(portrait, stylize::paramsForPrompt("anime portrait", 0.8, 4));
    cv::Mat lab;
    cv::cvtColor(art, lab, cv::COLOR_BGR2Lab);
    std::vector<cv::Vec3b> colours;
    double bandL = 0, restL = 0;
    int inBand = 0, rest = 0;
    for (int y = 0; y < forehead - 2; ++y) {
        for (int x = 0; x < art.cols; ++x) {
            if (hair.at<float>(y, x) < 0.95f) {
                continue;
            }
            const cv::Vec3b v = lab.at<cv::Vec3b>(y, x);
            if (band.at<float>(y, x) > 0.9f) {
                bandL += v[0], ++inBand;
            } else if (band.at<float>(y, x) < 0.02f) {
                restL += v[0], ++rest;
                colours.push_back(v);
            }
        }
    }
    ASSERT_GT(rest, 2000) << "hair to look at";
    ASSERT_GT(inBand, 100) << "a band to look at";
    // A tone: the commonest colour left (to 4 levels) and all within ±6 levels of it in L, a and b (the
    // grain of the picture; a fixed grid of bins would split a flat tone that lies on a bin's edge).
    std::vector<bool> covered(colours.size(), false);
    int topThree = 0;
    for (int tone = 0; tone < 3; ++tone) {
        std::map<std::tuple<int, int, int>, int> counts;
        for (size_t i = 0; i < colours.size(); ++i) {
            if (!covered[i]) {
                ++counts[{colours[i][0] / 4, colours[i][1] / 4, colours[i][2] / 4}];
            }
        }
        if (counts.empty()) {
            break;
        }
        const auto mode = std::max_element(counts.begin(), counts.end(),
                                           [](const auto& l, const auto& r) { return l.second < r.second; });
        const auto [l, a, b] = mode->first;
        const cv::Vec3i centre(l * 4 + 2, a * 4 + 2, b * 4 + 2);
        for (size_t i = 0; i < colours.size(); ++i) {
            const cv::Vec3i c(colours[i]);
            if (!covered[i] && std::abs(c[0] - centre[0]) <= 6 && std::abs(c[1] - centre[1]) <= 6 &&
                std::abs(c[2] - centre[2]) <= 6) {
                covered[i] = true;
                ++topThree;
            }
        }
    }
    EXPECT_GT(topThree, rest * 85 / 100) << "three tones cover " << topThree << " of " << rest;
    EXPECT_GT(bandL / inBand, restL / rest + 20.0) << "the band is lighter (8-bit L)";
}

// A cap is not hair: a dark cap with a bright badge above a face keeps its badge's colour and gets no crown
// band across it, while the hair that shows at the temples is still painted as hair.
TEST(StylizeFaces, CapAboveTheFaceIsNotHair) {
    cv::Mat portrait = photo("tests/analysis/data/photos/astronaut.jpg");
    ASSERT_FALSE(portrait.empty());
    const auto plain = faces::findFaceShapes(portrait);
    ASSERT_TRUE(plain.has_value());
    ASSERT_EQ(plain->size(), 1u);
    const faces::FaceShape& face = plain->front();
    const cv::Point2f forehead = face.points[platform::landmarks::mesh::kForehead];
    const float across = face.across;
    // The cap: navy, from just above the forehead over the crown; the badge gold with a dark emblem on it.
    cv::Mat cap(portrait.size(), CV_8U, cv::Scalar(0));
    const cv::Point capCentre(static_cast<int>(forehead.x), static_cast<int>(forehead.y - 0.3f * across));
    cv::ellipse(cap, capCentre, cv::Size(static_cast<int>(0.62f * across), static_cast<int>(0.42f * across)),
                0, 0, 360, cv::Scalar(255), cv::FILLED);
    cap.rowRange(static_cast<int>(forehead.y - 0.04f * across), cap.rows).setTo(0);
    portrait.setTo(cv::Scalar(75, 35, 22), cap);
    cv::Mat badge(portrait.size(), CV_8U, cv::Scalar(0));
    const cv::Point badgeCentre(capCentre.x, static_cast<int>(forehead.y - 0.3f * across));
    cv::ellipse(badge, badgeCentre,
                cv::Size(static_cast<int>(0.16f * across), static_cast<int>(0.1f * across)), 0, 0, 360,
                cv::Scalar(255), cv::FILLED);
    portrait.setTo(cv::Scalar(40, 175, 225), badge);
    cv::line(portrait, badgeCentre - cv::Point(static_cast<int>(0.1f * across), 0),
             badgeCentre + cv::Point(static_cast<int>(0.1f * across), 0), cv::Scalar(75, 35, 22), 2);
    // Looked at well inside, away from the edges that blurring softens.
    const int margin = std::max(3, static_cast<int>(0.05f * across));
    const cv::Mat element =
        cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(margin * 2 + 1, margin * 2 + 1));
    cv::Mat capInside, badgeInside, badgeAround;
    cv::dilate(badge, badgeAround, element);
    cv::erode(cap & ~badgeAround, capInside, element);
    cv::erode(badge, badgeInside, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(5, 5)));
    ASSERT_GT(cv::countNonZero(capInside), 1500) << "a cap to look at";
    ASSERT_GT(cv::countNonZero(badgeInside), 150) << "a badge to look at";

    const auto shapes = faces::findFaceShapes(portrait);
    const auto person = faces::findPerson(portrait);
    ASSERT_TRUE(shapes.has_value() && person.has_value());
    ASSERT_EQ(shapes->size(), 1u);
    cv::Mat personFull;
    cv::resize(*person, personFull, portrait.size(), 0, 0, cv::INTER_LINEAR);
    ASSERT_GT(cv::mean(personFull, capInside)[0], 0.5) << "the cap belongs to the person";
    const cv::Mat noSkin(portrait.size(), CV_32F, cv::Scalar(0));
    cv::Mat hair, band;
    faces::hairMasks(*shapes, personFull, noSkin, labFloats(portrait), 1.0, 0.5f, hair, band);
    ASSERT_FALSE(hair.empty()) << "the hair at the temples is still hair";
    EXPECT_GT(cv::countNonZero((hair > 0.5f) & ~cap), 800);
    EXPECT_LT(cv::mean(hair, capInside)[0], 0.1);
    EXPECT_EQ(cv::countNonZero((band > 0.1f) & capInside), 0) << "no band across the cap";

    cv::Mat photoLab;
    cv::cvtColor(portrait, photoLab, cv::COLOR_BGR2Lab);
    const cv::Scalar capPhoto = cv::mean(photoLab, capInside), badgePhoto = cv::mean(photoLab, badgeInside);
    for (const double strength : {0.6, 0.9}) {
        SCOPED_TRACE(strength);
        const cv::Mat art =
            stylize::stylize(portrait, stylize::paramsForPrompt("anime portrait", strength, 4));
        cv::Mat lab;
        cv::cvtColor(art, lab, cv::COLOR_BGR2Lab);
        // The badge keeps its gold (8-bit b* well above 128) and stands out light on the dark cap.
        const cv::Scalar badgeArt = cv::mean(lab, badgeInside);
        EXPECT_GT(badgeArt[2], 128.0 + 0.6 * (badgePhoto[2] - 128.0)) << "gold, not grey";
        cv::Mat capL;
        cv::extractChannel(lab, capL, 0);
        const double capArtL = cv::mean(capL, capInside)[0];
        EXPECT_GT(badgeArt[0], capArtL + 40.0) << "a light badge on a dark cap";
        // The cap stays a dark cap: no light band across it.
        EXPECT_LT(capArtL, capPhoto[0] + 30.0);
        EXPECT_LT(cv::countNonZero((capL > capPhoto[0] + 45.0) & capInside), cv::countNonZero(capInside) / 50)
            << "a light band across the cap";
    }
}

// The jaw is narrowed a little by a smooth warp, more with strength and most for chibi: the jaw's landmarks
// move towards the face's middle line by a few per cent of the face's width, the chin stays, the eyes do not
// move; the warped picture stays continuous (no tear: neighbours differ no more than on the smooth canvas).
TEST(StylizeFaces, JawNarrowedSmoothly) {
    const cv::Mat portrait = photo("tests/analysis/data/photos/grace_hopper.jpg");
    const auto shapes = faces::findFaceShapes(portrait);
    ASSERT_TRUE(shapes.has_value());
    ASSERT_EQ(shapes->size(), 1u);
    const faces::FaceShape& shape = shapes->front();
    EXPECT_LT(faces::jawNarrowing(0.2f, false), faces::jawNarrowing(0.9f, false));
    EXPECT_LT(faces::jawNarrowing(0.9f, false), faces::jawNarrowing(0.9f, true));
    const float scale = 2.0f;
    const faces::FaceShape plain = faces::mappedShape(shape, scale, 0.0f);
    const cv::Point2f along(std::cos(shape.roll), std::sin(shape.roll));
    const cv::Point2f middle = plain.points[1];
    for (const float strength : {0.3f, 1.0f}) {
        SCOPED_TRACE(strength);
        const float k = faces::jawNarrowing(strength, true);
        const faces::FaceShape narrow = faces::mappedShape(shape, scale, 0.0f, k);
        const std::vector<cv::Point2f> before = faces::jawLine(plain), after = faces::jawLine(narrow);
        const float across = plain.across;
        for (const size_t i : {size_t{3}, size_t{5}, before.size() - 6, before.size() - 4}) {
            const float b = std::abs((before[i] - middle).dot(along)),
                        a = std::abs((after[i] - middle).dot(along));
            EXPECT_GT(b - a, 0.004f * across) << "jaw point " << i << " moves inward";
            EXPECT_LT(b - a, 0.06f * across) << "a little";
        }
        const cv::Point2f chinMoved = narrow.points[152] - plain.points[152];
        EXPECT_LT(std::hypot(chinMoved.x, chinMoved.y), 0.5f);
        const cv::Point2f eyeMoved = narrow.points[33] - plain.points[33];
        EXPECT_LT(std::hypot(eyeMoved.x, eyeMoved.y), 0.01f);

        // A smooth canvas of gradients and a few stripes, warped with no strokes on it.
        cv::Mat canvas(portrait.rows * 2, portrait.cols * 2, CV_8UC3);
        for (int y = 0; y < canvas.rows; ++y) {
            for (int x = 0; x < canvas.cols; ++x) {
                const bool stripe = (x / 24) % 2 == 0;
                canvas.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uchar>(x / 5), static_cast<uchar>(y / 5),
                                                       static_cast<uchar>(stripe ? 200 : 180));
            }
        }
        cv::Mat warped = canvas.clone();
        faces::drawFaces(warped, {shape}, scale, 0.0f, 0.0f, 1.0f, cv::Vec3f(20, 20, 30), k);
        EXPECT_GT(cv::norm(warped, canvas, cv::NORM_L1), 1000.0) << "the warp moved the jaw";
        const auto steepest = [](const cv::Mat& m) {
            cv::Mat dx, dy;
            cv::absdiff(m(cv::Rect(1, 0, m.cols - 1, m.rows)), m(cv::Rect(0, 0, m.cols - 1, m.rows)), dx);
            cv::absdiff(m(cv::Rect(0, 1, m.cols, m.rows - 1)), m(cv::Rect(0, 0, m.cols, m.rows - 1)), dy);
            double a = 0, b = 0;
            cv::minMaxLoc(dx.reshape(1), nullptr, &a);
            cv::minMaxLoc(dy.reshape(1), nullptr, &b);
            return std::max(a, b);
        };
        EXPECT_LE(steepest(warped), steepest(canvas) + 1.0);
    }
}

// A person whose face is not seen (turned away, hidden) is still the subject: the person mask keeps the flag
// behind them free of outlines, as it does with a face, and the person's silhouette is drawn.
TEST(StylizeFaces, PersonWithoutAFaceKeepsTheBackgroundPainted) {
    cv::Mat portrait = photo("tests/analysis/data/photos/grace_hopper.jpg");
    ASSERT_FALSE(portrait.empty());
    // The head from behind: a dark oval over the face.
    cv::ellipse(portrait, cv::Point(262, 215), cv::Size(85, 100), 0, 0, 360, cv::Scalar(35, 45, 60),
                cv::FILLED);
    const auto shapes = faces::findFaceShapes(portrait);
    ASSERT_TRUE(shapes.has_value());
    ASSERT_TRUE(shapes->empty()) << "no face to be found";
    const cv::Rect flag(0, 0, 110, 300), shoulders(0, 300, 512, 100);
    for (const double strength : {0.8, 0.95}) {
        SCOPED_TRACE(strength);
        stylize::StyleParams params = stylize::paramsForPrompt("anime portrait", strength, 0);
        const cv::Mat drawn = stylize::stylize(portrait, params);
        params.facesFromGeometry = false; // as before: no person mask
        const cv::Mat unmasked = stylize::stylize(portrait, params);
        EXPECT_GT(outlinePixels(unmasked, flag), 60) << "the fixture's background has outlines to lose";
        EXPECT_LT(outlinePixels(drawn, flag), 10);
        EXPECT_GT(outlinePixels(drawn, shoulders), 150) << "the person keeps their outline";
    }
}

namespace {

// Frames painted around the eyes of `shape` on `bgr`: each rim an ellipse of a lens's size round the eye, and
// the bridge between them. Answers the rims' points to look at: their sides and bottoms (the tops lie near
// the brows).
std::vector<cv::Point2f> paintFrames(cv::Mat& bgr, const faces::FaceShape& shape) {
    namespace mesh = platform::landmarks::mesh;
    const int thick = std::max(2, static_cast<int>(std::lround(shape.across * 0.02f)));
    const cv::Point2f up(std::sin(shape.roll), -std::cos(shape.roll));
    std::vector<cv::Point2f> looked;
    cv::Point2f nearNose[2];
    for (int side = 0; side < 2; ++side) {
        const cv::Point2f outer = shape.points[side == 0 ? mesh::kRightEyeOuter : mesh::kLeftEyeOuter];
        const cv::Point2f inner = shape.points[side == 0 ? mesh::kRightEyeInner : mesh::kLeftEyeInner];
        const cv::Point2f c = (outer + inner) * 0.5f;
        const float w = std::hypot(outer.x - inner.x, outer.y - inner.y);
        const cv::Point2f out = (outer - inner) * (1.0f / w);
        cv::ellipse(bgr, cv::RotatedRect(c, cv::Size2f(1.9f * w, 1.4f * w), shape.roll * 180.0f / CV_PI),
                    cv::Scalar(30, 28, 32), thick, cv::LINE_AA);
        nearNose[side] = c - out * (0.95f * w);
        for (int i = 0; i < 24; ++i) {
            const float t = static_cast<float>(i) * static_cast<float>(CV_PI) / 12.0f;
            if (std::sin(t) < 0.5f) {
                looked.push_back(c + out * (std::cos(t) * 0.95f * w) + up * (std::sin(t) * 0.7f * w));
            }
        }
    }
    cv::line(bgr, nearNose[0], nearNose[1], cv::Scalar(30, 28, 32), thick, cv::LINE_AA);
    return looked;
}

} // namespace

// Glasses stay: their frames, which the even skin of a drawn face would wipe out, are found around the eyes
// and drawn as ink lines; a face without glasses gets none.
TEST(StylizeFaces, GlassesFramesStayInk) {
    // Enlarged: a face about 200 pixels across, its eyes some 40.
    cv::Mat plain;
    cv::resize(photo("tests/analysis/data/photos/astronaut.jpg"), plain, cv::Size(), 2.0, 2.0,
               cv::INTER_CUBIC);
    ASSERT_FALSE(plain.empty());
    const auto shapes = faces::findFaceShapes(plain);
    ASSERT_TRUE(shapes.has_value());
    ASSERT_EQ(shapes->size(), 1u);
    EXPECT_TRUE(shapes->front().rims.empty()) << "no glasses on a face without them";
    cv::Mat framed = plain.clone();
    const std::vector<cv::Point2f> looked = paintFrames(framed, shapes->front());
    const auto withFrames = faces::findFaceShapes(framed);
    ASSERT_TRUE(withFrames.has_value());
    ASSERT_EQ(withFrames->size(), 1u);
    EXPECT_EQ(withFrames->front().rims.size(), 2u);
    EXPECT_EQ(withFrames->front().bridge.size(), 3u);
    // A photo's own glasses.
    const auto hopper = faces::findFaceShapes(photo("tests/analysis/data/photos/grace_hopper.jpg"));
    ASSERT_TRUE(hopper.has_value());
    ASSERT_EQ(hopper->size(), 1u);
    EXPECT_EQ(hopper->front().rims.size(), 2u) << "Grace Hopper's glasses";

    const auto darkPoints = [&](const cv::Mat& art) {
        cv::Mat grey;
        cv::cvtColor(art, grey, cv::COLOR_BGR2GRAY);
        int n = 0;
        for (const cv::Point2f& p : looked) {
            double least = 255;
            cv::minMaxLoc(grey(cv::Rect(static_cast<int>(p.x) - 3, static_cast<int>(p.y) - 3, 7, 7)), &least);
            n += least < 90;
        }
        return n;
    };
    const int all = static_cast<int>(looked.size());
    for (const double strength : {0.6, 0.9}) {
        SCOPED_TRACE(strength);
        const stylize::StyleParams params = stylize::paramsForPrompt("anime portrait", strength, 3);
        EXPECT_GE(darkPoints(stylize::stylize(framed, params)), all * 9 / 10) << "the frames are ink";
        EXPECT_LE(darkPoints(stylize::stylize(plain, params)), all / 5) << "no frames where none are";
    }
}

// In a group each person's body skin is told by their own face's skin: a beige dress beside a darker person
// is not her skin, nor is hair of the skin's hue (strands), while her own arm is; beside a fair person, her
// own colour is skin again.
TEST(StylizeFaces, BodySkinIsEachPersonsOwn) {
    const cv::Mat one = photo("tests/analysis/data/photos/astronaut.jpg");
    ASSERT_FALSE(one.empty());
    // The second person: the same photo, a darker skin of a redder hue.
    cv::Mat lab = labFloats(one), other;
    for (auto it = lab.begin<cv::Vec3f>(); it != lab.end<cv::Vec3f>(); ++it) {
        const float turn = -35.0f * static_cast<float>(CV_PI) / 180.0f;
        const float a = (*it)[1], b = (*it)[2];
        *it = cv::Vec3f((*it)[0] * 0.62f, a * std::cos(turn) - b * std::sin(turn),
                        a * std::sin(turn) + b * std::cos(turn));
    }
    cv::Mat lab8 = lab + cv::Scalar(0, 128, 128);
    lab8 = lab8.mul(cv::Scalar(255.0 / 100.0, 1, 1));
    lab8.convertTo(lab8, CV_8UC3);
    cv::cvtColor(lab8, other, cv::COLOR_Lab2BGR);
    cv::Mat group;
    cv::hconcat(one, other, group);
    const auto shapes = faces::findFaceShapes(group);
    ASSERT_TRUE(shapes.has_value());
    ASSERT_EQ(shapes->size(), 2u);
    // Each face's skin colour, from its cheeks.
    const auto skinOf = [&](const faces::FaceShape& s) {
        cv::Vec3d sum(0, 0, 0);
        for (const int i : {50, 280, 101, 330}) {
            const cv::Vec3b v = group.at<cv::Vec3b>(s.points[static_cast<size_t>(i)]);
            sum += cv::Vec3d(v[0], v[1], v[2]);
        }
        return cv::Scalar(sum[0] / 4, sum[1] / 4, sum[2] / 4);
    };
    const bool leftFirst = shapes->at(0).box.x < shapes->at(1).box.x;
    const cv::Scalar fair = skinOf(shapes->at(leftFirst ? 0 : 1)),
                     dark = skinOf(shapes->at(leftFirst ? 1 : 0));
    // On the suits, well below the faces: patches of skin colours, smooth or in strands.
    const cv::Rect fairOwn(60, 380, 80, 80), darkDress(380, 380, 80, 80), darkOwn(512 + 60, 380, 80, 80),
        darkStrands(512 + 380, 380, 80, 80);
    group(fairOwn).setTo(fair);
    group(darkDress).setTo(dark);
    group(darkOwn).setTo(dark);
    for (int y = 0; y < darkStrands.height; ++y) {
        const double k = (y / 2) % 2 ? 1.25 : 0.75;
        group(darkStrands).row(y).setTo(cv::Scalar(dark[0] * k, dark[1] * k, dark[2] * k));
    }
    cv::Mat inner, features, head, subject, jaw, neck;
    faces::shapeMasks(*shapes, group.size(), 1.0, 1.0f, inner, features, head, subject, jaw, neck);
    const cv::Mat everywhere(group.size(), CV_32F, cv::Scalar(1));
    const cv::Mat skin = faces::bodySkin(labFloats(group), *shapes, 1.0, inner, neck, everywhere,
                                         faces::fineTexture(group, group.size(), 1.0f), 1.0f);
    const auto inside = [](cv::Rect r) { return cv::Rect(r.x + 10, r.y + 10, r.width - 20, r.height - 20); };
    EXPECT_GT(cv::mean(skin(inside(fairOwn)))[0], 0.8) << "the fair person's arm";
    EXPECT_GT(cv::mean(skin(inside(darkOwn)))[0], 0.8) << "the darker person's arm";
    EXPECT_LT(cv::mean(skin(inside(darkDress)))[0], 0.2) << "the other's skin colour beside the fair person";
    EXPECT_LT(cv::mean(skin(inside(darkStrands)))[0], 0.2) << "strands of the skin's hue";
}
