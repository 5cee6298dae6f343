// Renders the app's icon (desktop/velumo.svg) into the PNG sizes the desktop's icon theme and the window
// use. Run it after changing the drawing:
//   velumo-icon-render desktop/velumo.svg desktop/icons resources/icons/velumo-icon.png
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

namespace {

// Draws the whole SVG scaled into a side × side square on a premultiplied ARGB image, antialiased
// so the small sizes keep smooth edges.
QImage render(QSvgRenderer& svg, int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so clearing to transparent keeps the icon's empty
    // areas see-through.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter, QRectF(0, 0, side, side));
    return image;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    // Wrong usage exits with 2; any read or write failure below exits with 1.
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s ICON.svg THEME_DIR WINDOW_ICON.png\n", argv[0]);
        return 2;
    }
    QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
    if (!svg.isValid()) {
        std::fprintf(stderr, "velumo-icon-render: cannot read %s\n", argv[1]);
        return 1;
    }
    const QString theme = QString::fromLocal8Bit(argv[2]);
    // Each size goes to THEME_DIR/hicolor/<side>x<side>/apps/velumo.png; for example, 48 gives
    // …/hicolor/48x48/apps/velumo.png.
    for (int side : {16, 24, 32, 48, 64, 128, 256, 512}) {
        const QString folder = QStringLiteral("%1/hicolor/%2x%2/apps").arg(theme).arg(side);
        const QString file = folder + QStringLiteral("/velumo.png");
        // If the folder cannot be made, no render is tried; the first failure stops the run, and
        // the sizes already written stay.
        if (!QDir().mkpath(folder) || !render(svg, side).save(file)) {
            std::fprintf(stderr, "velumo-icon-render: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    const QString window = QString::fromLocal8Bit(argv[3]);
    // The result of mkpath is not checked here; a missing folder shows up as the save failure
    // below.
    QDir().mkpath(QFileInfo(window).absolutePath());
    if (!render(svg, 256).save(window)) {
        std::fprintf(stderr, "velumo-icon-render: cannot write %s\n", qPrintable(window));
        return 1;
    }
    return 0;
}
