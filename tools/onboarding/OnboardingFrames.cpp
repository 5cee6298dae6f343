// velumo-onboarding-frames OUTDIR: writes the frames of the onboarding video as OUTDIR/0000.png … — for a few
// themes of the catalogue, the photo slowly zooms while a glowing line wipes across it and leaves the art
// behind, with the theme's name. 30 frames a second; tools/onboarding/make-video encodes them.
#include "platform/resources/Fonts.h"
#include "platform/resources/Resources.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kWidth = 540;
constexpr int kHeight = 1170;
constexpr int kFps = 30;
constexpr double kSceneSeconds = 2.6;

struct Scene {
    const char* picture; // the theme's sample name, without _Before_1 / _After_1
    const char* title;
};

const Scene kScenes[] = {
    {"Default", "Anime"},
    {"Watercolor", "Watercolor"},
    {"Neon_City", "Neon City"},
    {"Magical_Girl", "Magical Girl"},
};

double smooth(double t) {
    t = std::clamp(t, 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// `image` scaled to cover the frame, zoomed by `zoom` around the centre.
void drawCovering(QPainter& p, const QImage& image, double zoom) {
    const double scale = std::max(double(kWidth) / image.width(), double(kHeight) / image.height()) * zoom;
    const QSizeF size(image.width() * scale, image.height() * scale);
    p.drawImage(QRectF(QPointF((kWidth - size.width()) / 2, (kHeight - size.height()) / 2), size), image);
}

QImage frame(const QImage& before, const QImage& after, const QString& title, double t) {
    QImage out(kWidth, kHeight, QImage::Format_RGB32);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    const double zoom = 1.0 + 0.06 * t;
    drawCovering(p, before, zoom);

    // The wipe runs from 25 % to 80 % of the scene; the art stays for the rest.
    const double wipe = smooth((t - 0.25) / 0.55);
    const double x = wipe * (kWidth + 80) - 40;
    if (wipe > 0) {
        p.save();
        p.setClipRect(QRectF(0, 0, std::max(0.0, x), kHeight));
        drawCovering(p, after, zoom);
        p.restore();
        if (wipe < 1) {
            QLinearGradient glow(x - 24, 0, x + 24, 0);
            glow.setColorAt(0, QColor(255, 111, 181, 0));
            glow.setColorAt(0.5, QColor(255, 255, 255, 230));
            glow.setColorAt(1, QColor(123, 77, 255, 0));
            p.fillRect(QRectF(x - 24, 0, 48, kHeight), glow);
        }
    }

    // The theme's name at the top, on a soft shade: the screen's own headline and button take the bottom
    // third, and a name there ran over them.
    QLinearGradient shade(0, 0, 0, kHeight * 0.22);
    shade.setColorAt(0, QColor(0, 0, 0, 150));
    shade.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillRect(QRectF(0, 0, kWidth, kHeight * 0.22), shade);
    const double titleIn = smooth(t / 0.2) * (1 - smooth((t - 0.9) / 0.1));
    QFont font(QStringLiteral("Outfit"));
    font.setWeight(QFont::Bold);
    font.setPixelSize(40);
    p.setFont(font);
    p.setPen(QColor(255, 255, 255, int(255 * titleIn)));
    p.drawText(QRectF(0, kHeight * 0.07 - 16 * (1 - titleIn), kWidth, 60), Qt::AlignHCenter, title);
    return out;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: velumo-onboarding-frames OUTDIR\n");
        return 2;
    }
    const QString outDir = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(outDir)) {
        std::fprintf(stderr, "velumo-onboarding-frames: cannot make %s\n", argv[1]);
        return 1;
    }
    auto& resources = platform::Resources::shared();
    platform::fonts::loadApplicationFonts(resources);

    const int perScene = int(std::lround(kSceneSeconds * kFps));
    int index = 0;
    for (const Scene& scene : kScenes) {
        const QString name = QString::fromLatin1(scene.picture);
        const QImage before = resources.picture(name + QStringLiteral("_Before_1")).image();
        const QImage after = resources.picture(name + QStringLiteral("_After_1")).image();
        if (before.isNull() || after.isNull()) {
            std::fprintf(stderr, "velumo-onboarding-frames: the pictures of %s are missing\n", scene.picture);
            return 1;
        }
        for (int i = 0; i < perScene; ++i, ++index) {
            const QString file = QStringLiteral("%1/%2.png").arg(outDir).arg(index, 4, 10, QLatin1Char('0'));
            if (!frame(before, after, QString::fromLatin1(scene.title), double(i) / (perScene - 1))
                     .save(file)) {
                std::fprintf(stderr, "velumo-onboarding-frames: cannot write %s\n", qPrintable(file));
                return 1;
            }
        }
    }
    std::printf("%d frames at %d fps in %s\n", index, kFps, argv[1]);
    return 0;
}
