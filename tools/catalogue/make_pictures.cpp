// velumo-catalogue-pictures: renders every picture the shipped catalogue names, from real photographs that
// Debian packages ship (see resources/CREDITS), through the reference service's anime-style renderer with
// each theme's own prompts and strength; draws the ratio icons; and writes a contact sheet for review.
//
//   velumo-catalogue-pictures --sources DIR [--resources DIR] [--contact-sheet FILE.png]
//
// DIR holds the unpacked packages (tools/catalogue/make_pictures.sh prepares it). The output is
// deterministic: the same photographs and catalogue give the same files.
#include "catalogue/Constants.h"
#include "catalogue/Defaults.h"
#include "platform/resources/Fonts.h"
#include "platform/resources/Resources.h"
#include "server/Stylize.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSet>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>

namespace {

// Passed to QImage::save for every theme and story JPEG; the ratio icons and the contact sheet are
// saved as PNG instead.
constexpr int JPEG_QUALITY = 82;
const QSize SAMPLE_SIZE(480, 600); // before/after pairs: 4:5 portrait, covers 512 wide once scaled
const QSize PLAIN_SIZE(512, 512);  // the plain picture: round tiles and favourite cells
// 480 × 16 / 9 is 853.33, so 854 is the nearest whole height for a 9:16 story at this width.
const QSize STORY_SIZE(480, 854);  // full-screen stories, 9:16

// Picks which prompt variant promptFor reads: Male takes theme.male, Female takes theme.female,
// None takes theme._default.
enum class Gender { None, Male, Female };

// One photograph of the packages and a crop of it.
struct Shot {
    // Appears only in the message loadCrop prints when the crop lies outside the photograph.
    const char* key;
    // Written as "package:name"; resolve turns the package part into a folder prefix.
    const char* file; // relative to the sources folder
    Gender gender;
    // Must lie wholly inside the photograph, or loadCrop ends the program. Nothing checks its
    // proportion: cv::resize stretches it to whatever size the caller asks for.
    QRect crop; // in the photograph's pixels
};

// Folder prefixes under the sources folder; resolve appends the part of Shot::file after the
// colon.
const char* const SKIMAGE = "usr/lib/python3/dist-packages/skimage/data/";
const char* const MATPLOTLIB = "usr/share/matplotlib/mpl-data/sample_data/";

// Portraits (4:5) and close-ups (1:1) of the three people in the packages' photographs.
const Shot PORTRAITS[] = {
    {"astronaut", "skimage:astronaut.png", Gender::Female, QRect(20, 0, 400, 500)},
    {"camera", "skimage:camera.png", Gender::Male, QRect(40, 12, 400, 500)},
    {"hopper", "matplotlib:grace_hopper.jpg", Gender::Female, QRect(20, 0, 480, 600)},
};
// Each theme uses one of these at PLAIN_SIZE for its plain picture and another at SAMPLE_SIZE as
// its fourth sample.
const Shot CLOSEUPS[] = {
    {"astronaut-close", "skimage:astronaut.png", Gender::Female, QRect(110, 0, 240, 240)},
    {"camera-close", "skimage:camera.png", Gender::Male, QRect(130, 40, 220, 220)},
    {"hopper-close", "matplotlib:grace_hopper.jpg", Gender::Female, QRect(130, 40, 300, 300)},
};
// Stories (9:16), in the order of the index's "story" array.
const Shot STORIES[] = {
    {"camera-story", "skimage:camera.png", Gender::Male, QRect(60, 0, 288, 512)},
    {"hopper-story", "matplotlib:grace_hopper.jpg", Gender::Female, QRect(110, 0, 338, 600)},
    {"chelsea-story", "skimage:chelsea.png", Gender::None, QRect(140, 0, 169, 300)},
    {"rocket-story", "skimage:rocket.jpg", Gender::None, QRect(240, 0, 240, 427)},
    {"astronaut-story", "skimage:astronaut.png", Gender::Female, QRect(90, 0, 288, 512)},
    {"coffee-story", "skimage:coffee.png", Gender::None, QRect(180, 0, 225, 400)},
};

// Splits at the first colon. For example, "skimage:astronaut.png" becomes sources + "/" + SKIMAGE
// + "astronaut.png". Any package part other than "skimage" gets the MATPLOTLIB prefix.
QString resolve(const QString& sources, const char* file) {
    const QString packagedName = QString::fromLatin1(file);
    const QString package = packagedName.section(QLatin1Char(':'), 0, 0);
    const QString name = packagedName.section(QLatin1Char(':'), 1);
    const char* prefix = package == QLatin1String("skimage") ? SKIMAGE : MATPLOTLIB;
    return sources + QLatin1Char('/') + QString::fromLatin1(prefix) + name;
}

// Exits with status 1 on an unreadable file or an out-of-bounds crop, so callers never see an
// empty matrix. INTER_AREA averages source pixels when shrinking the crop.
cv::Mat loadCrop(const QString& sources, const Shot& shot, const QSize& size) {
    const QString path = resolve(sources, shot.file);
    const cv::Mat photo = cv::imread(path.toStdString(), cv::IMREAD_COLOR);
    if (photo.empty()) {
        std::fprintf(stderr, "velumo-catalogue-pictures: cannot read %s\n", qPrintable(path));
        std::exit(1);
    }
    const cv::Rect rect(shot.crop.x(), shot.crop.y(), shot.crop.width(), shot.crop.height());
    // A crop that sticks out is clipped by the intersection, so the two rects differ. For example,
    // a 100-wide photo and a crop at x 20, width 100 intersect to width 80.
    if ((rect & cv::Rect(0, 0, photo.cols, photo.rows)) != rect) {
        std::fprintf(stderr, "velumo-catalogue-pictures: crop of %s lies outside the photo\n", shot.key);
        std::exit(1);
    }
    cv::Mat resized;
    cv::resize(photo(rect), resized, cv::Size(size.width(), size.height()), 0, 0, cv::INTER_AREA);
    return resized;
}

// OpenCV keeps pixels as BGR and QImage expects RGB. The QImage only wraps rgb's buffer, so copy()
// must happen before rgb is freed on return. Passing step respects any row padding.
QImage toImage(const cv::Mat& bgr) {
    cv::Mat rgb;
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    return QImage(rgb.data, rgb.cols, rgb.rows, static_cast<qsizetype>(rgb.step), QImage::Format_RGB888)
        .copy();
}

QString promptFor(const CSImageFilterCollection& theme, Gender gender) {
    const QJsonObject& variant = gender == Gender::Male     ? theme.male
                                 : gender == Gender::Female ? theme.female
                                                            : theme._default;
    return variant.value(QStringLiteral("prompt")).toString();
}

// The renderer's strength for a theme's sample: the theme's own strength moved up, because a sample must
// show the style clearly while the strength of a generation is a denoising amount.
double sampleStrength(const CSImageFilterCollection& theme) {
    // Maps the theme's strength into 0.55–1.0. For example, strength 0.5 gives 0.55 + 0.3 = 0.85,
    // and any strength of 0.75 or more reaches the 1.0 cap.
    return std::min(1.0, 0.55 + 0.6 * theme.strength);
}

// The seed goes into the style parameters. Callers give each theme a block of ten seeds (t*10 for
// the plain picture, t*10+1…4 for the samples) and each story 1000+i.
QImage render(const cv::Mat& photo, const CSImageFilterCollection& theme, Gender gender, std::uint64_t seed) {
    const std::string prompt = promptFor(theme, gender).toStdString();
    const stylize::StyleParams params = stylize::paramsForPrompt(prompt, sampleStrength(theme), seed);
    return toImage(stylize::stylize(photo, params));
}

// Returns false after reporting, and main then exits with status 1.
bool writeJpeg(const QImage& picture, const QString& folder, const QString& name) {
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".jpg");
    if (!picture.save(path, "JPG", JPEG_QUALITY)) {
        std::fprintf(stderr, "velumo-catalogue-pictures: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// A ratio icon: a filled rounded rectangle of the ratio's proportion, drawn in black on transparency so the
// layouts can tint it; "Original" shows a landscape glyph cut out of a square.
QImage ratioIcon(const QString& rawValue) {
    // 64-pixel canvas; the 52-pixel box below leaves at least a 6-pixel margin on each side.
    const int side = 64;
    QImage icon(side, side, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    QSizeF aspect(1, 1);
    // "2:3" becomes 2 × 3. Names without a colon ("Original", "Square") keep the 1:1 square.
    if (rawValue.contains(QLatin1Char(':'))) {
        aspect = QSizeF(rawValue.section(QLatin1Char(':'), 0, 0).toDouble(),
                        rawValue.section(QLatin1Char(':'), 1).toDouble());
    }
    const double box = 52;
    // Fits the longer side to the box. For example, "16:9" gives scale 3.25, a 52 × 29.25 shape
    // centred at (6, 17.375).
    const double scale = box / std::max(aspect.width(), aspect.height());
    const QSizeF size(aspect.width() * scale, aspect.height() * scale);
    const QRectF rect(QPointF((side - size.width()) / 2, (side - size.height()) / 2), size);
    QPainterPath shape;
    shape.addRoundedRect(rect, 6, 6);
    // The glyph's fixed offsets assume the 52 × 52 square. Subtracting it leaves the mountains and
    // sun transparent, so a tint shows only around them.
    if (rawValue == QLatin1String("Original")) {
        QPainterPath glyph;
        glyph.moveTo(rect.left() + 8, rect.bottom() - 9);
        glyph.lineTo(rect.left() + 20, rect.top() + 24);
        glyph.lineTo(rect.left() + 29, rect.bottom() - 17);
        glyph.lineTo(rect.left() + 35, rect.top() + 30);
        glyph.lineTo(rect.right() - 8, rect.bottom() - 9);
        glyph.closeSubpath();
        glyph.addEllipse(QPointF(rect.right() - 14, rect.top() + 14), 5, 5);
        shape = shape.subtracted(glyph);
    }
    p.fillPath(shape, Qt::black);
    return icon;
}

// Scales the picture to cover the size, then keeps the top-left part. For example, a 512 × 512
// plain picture into 84 × 105 scales to 105 × 105 and keeps its left 84 columns.
QImage thumb(const QImage& picture, const QSize& size) {
    return picture.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
        .copy(QRect(QPoint(0, 0), size));
}

} // namespace

int main(int argc, char** argv) {
    // Set before QGuiApplication exists, so the tool renders and paints text without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QString sources, resourcesRoot = platform::Resources::defaultRoot(), sheetPath;
    const QStringList args = app.arguments();
    // An unknown argument, or an option missing its value at the end, prints the usage and exits
    // with status 2.
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--sources") && i + 1 < args.size()) {
            sources = args[++i];
        } else if (args[i] == QLatin1String("--resources") && i + 1 < args.size()) {
            resourcesRoot = args[++i];
        } else if (args[i] == QLatin1String("--contact-sheet") && i + 1 < args.size()) {
            sheetPath = args[++i];
        } else {
            std::fprintf(stderr, "usage: velumo-catalogue-pictures --sources DIR [--resources DIR] "
                                 "[--contact-sheet FILE.png]\n");
            return 2;
        }
    }
    if (sources.isEmpty()) {
        std::fprintf(stderr, "velumo-catalogue-pictures: --sources is required (see make_pictures.sh)\n");
        return 2;
    }

    const platform::Resources resources(resourcesRoot);
    catalogue::FilterDocuments documents(resources);
    const catalogue::Catalogue catalogue(resources, documents, true);
    const QString themeFolder = resourcesRoot + QStringLiteral("/pictures/themes");
    const QString storyFolder = resourcesRoot + QStringLiteral("/pictures/stories");
    const QString iconFolder = resourcesRoot + QStringLiteral("/pictures/ratios");
    // Emptied and recreated so the folders hold only this run's files, with nothing left over from
    // themes no longer in the catalogue.
    for (const QString& folder : {themeFolder, storyFolder, iconFolder}) {
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
    }

    // Every theme a section or the picker names, once, in the order first met.
    QList<CSImageFilterCollectionPtr> themes;
    QSet<QString> seen;
    // A theme named in several lists is kept once, at its first position. That position becomes t
    // below, which fixes its photographs and seeds.
    for (const auto& list :
         {catalogue.allFilters(), catalogue.featuredArts(), catalogue.forYou(), catalogue.aiVelumo()}) {
        for (const auto& theme : list) {
            if (!seen.contains(theme->name)) {
                seen.insert(theme->name);
                themes.append(theme);
            }
        }
    }
    // Every picker entry must name a theme rendered here. This is checked before any rendering,
    // and exits with status 1 otherwise.
    QStringList pickerBases = catalogue.datas().value(QStringLiteral("aiVelumoImages"));
    for (const QString& base : pickerBases) {
        if (!seen.contains(base)) {
            std::fprintf(stderr, "velumo-catalogue-pictures: picker picture %s is no theme\n",
                         qPrintable(base));
            return 1;
        }
    }

    struct Row {
        QString label;
        QList<QImage> pictures;
    };
    QList<Row> rows;
    int t = 0;
    for (const auto& theme : themes) {
        // Four sample photos per theme, in an order turned by the theme's position so neighbouring themes
        // open on different people; the fourth is a close-up.
        QList<Shot> shots;
        // Rotates by position. For example, t = 0 uses portraits 0, 1, 2 and close-up 1, while t =
        // 1 uses 1, 2, 0 and close-up 2. The plain close-up, CLOSEUPS[t % 3], always differs from
        // the fourth sample's.
        for (int k = 0; k < 3; ++k) {
            shots.append(PORTRAITS[(t + k) % 3]);
        }
        shots.append(CLOSEUPS[(t + 1) % 3]);
        Row row{Constants::displayName(theme->name), {}};
        const Shot plainShot = CLOSEUPS[t % 3];
        const QImage plain = render(loadCrop(sources, plainShot, PLAIN_SIZE), *theme, plainShot.gender,
                                    static_cast<std::uint64_t>(t) * 10);
        if (!writeJpeg(plain, themeFolder, theme->name)) {
            return 1;
        }
        row.pictures.append(plain);
        // i runs 1 to 4 and supplies both the _Before_/_After_ file suffix and the seed offset.
        for (int i = 1; i <= 4; ++i) {
            const Shot& shot = shots[i - 1];
            const cv::Mat photo = loadCrop(sources, shot, SAMPLE_SIZE);
            const QImage before = toImage(photo);
            const QImage after = render(photo, *theme, shot.gender, static_cast<std::uint64_t>(t) * 10 + i);
            const QString n = QString::number(i);
            if (!writeJpeg(before, themeFolder, theme->name + QStringLiteral("_Before_") + n) ||
                !writeJpeg(after, themeFolder, theme->name + QStringLiteral("_After_") + n)) {
                return 1;
            }
            // Each row ends as the plain picture plus four before/after pairs, which makes the
            // nine cells the sheet's columns allow.
            row.pictures << before << after;
        }
        rows.append(row);
        // Logs each theme with its default prompt to stdout as progress.
        std::printf("%s: %s\n", qPrintable(theme->name), qPrintable(promptFor(*theme, Gender::None)));
        ++t;
    }

    // The story at position i is saved under the index's "story" name at the same position.
    const QStringList storyNames = catalogue.datas().value(QStringLiteral("story"));
    Row storyRow{QStringLiteral("Stories"), {}};
    for (qsizetype i = 0; i < catalogue.story().size(); ++i) {
        // The stories are rendered in catalogue order against STORIES, so the catalogue may not
        // name more stories than there are photographs.
        if (i >= static_cast<qsizetype>(std::size(STORIES))) {
            std::fprintf(stderr, "velumo-catalogue-pictures: no photograph for story %lld\n",
                         static_cast<long long>(i));
            return 1;
        }
        const Shot& shot = STORIES[i];
        const QImage story = render(loadCrop(sources, shot, STORY_SIZE), *catalogue.story()[i], shot.gender,
                                    1000 + static_cast<std::uint64_t>(i));
        if (!writeJpeg(story, storyFolder, storyNames[i])) {
            return 1;
        }
        storyRow.pictures.append(story);
    }

    // File names replace ':' with '_', so "16:9" is written as "16_9_Fill.png".
    const QStringList ratios = {"Original", "Square", "2:3", "3:2", "4:5", "5:4", "16:9", "9:16"};
    Row iconRow{QStringLiteral("Ratio icons"), {}};
    for (const QString& raw : ratios) {
        QString name = raw;
        name.replace(QLatin1Char(':'), QLatin1Char('_'));
        const QImage icon = ratioIcon(raw);
        if (!icon.save(iconFolder + QLatin1Char('/') + name + QStringLiteral("_Fill.png"))) {
            return 1;
        }
        iconRow.pictures.append(icon);
    }

    // The fonts are loaded only when a contact sheet is requested.
    if (!sheetPath.isEmpty()) {
        platform::fonts::loadApplicationFonts(resources);
        const QSize cell(84, 105);
        const int gap = 6, labelWidth = 130, columns = 9;
        const int rowHeight = cell.height() + gap;
        const int storyHeight = 150;
        // 130 + 9 × (84 + 6) + 6 gives 946 pixels.
        const int width = labelWidth + columns * (cell.width() + gap) + gap;
        // A 40-pixel header, one 111-pixel row per theme, then the stories and the icons with
        // their gaps. For example, 10 themes give 40 + 1110 + 150 + 12 + 64 + 18 = 1394.
        const int height = 40 + rows.size() * rowHeight + storyHeight + 2 * gap + 64 + 3 * gap;
        QImage sheet(width, height, QImage::Format_RGB32);
        sheet.fill(QColor(0xF4, 0xF4, 0xF6));
        QPainter p(&sheet);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setFont(platform::fonts::font(QStringLiteral("Outfit-SemiBold"), 11));
        p.drawText(QRect(gap, 8, width - 2 * gap, 24), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Theme: plain picture, then Before_1 / After_1 … Before_4 / After_4"));
        int y = 40;
        for (const Row& row : rows) {
            p.setFont(platform::fonts::font(QStringLiteral("Outfit-Medium"), 10));
            p.drawText(QRect(gap, y, labelWidth - gap, cell.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       row.label);
            int x = labelWidth;
            for (const QImage& picture : row.pictures) {
                p.drawImage(QPoint(x, y), thumb(picture, cell));
                x += cell.width() + gap;
            }
            y += rowHeight;
        }
        p.drawText(QRect(gap, y, labelWidth - gap, storyHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   storyRow.label);
        int x = labelWidth;
        for (const QImage& picture : storyRow.pictures) {
            // Integer division: 150 × 9 / 16 gives 84, so each story cell is 84 × 150.
            const QSize size(storyHeight * 9 / 16, storyHeight);
            p.drawImage(QPoint(x, y), thumb(picture, size));
            x += size.width() + gap;
        }
        y += storyHeight + 2 * gap;
        p.drawText(QRect(gap, y, labelWidth - gap, 64), Qt::AlignLeft | Qt::AlignVCenter, iconRow.label);
        x = labelWidth;
        for (const QImage& icon : iconRow.pictures) {
            p.drawImage(QPoint(x, y), icon);
            x += 64 + gap;
        }
        // Painting must finish before the sheet is saved.
        p.end();
        if (!sheet.save(sheetPath, "PNG")) {
            std::fprintf(stderr, "velumo-catalogue-pictures: cannot write %s\n", qPrintable(sheetPath));
            return 1;
        }
    }
    return 0;
}
