// velumo-effect-strip PHOTO OUT.png: the loading effect as a user sees it. Top row: the photo with the two
// sweeping contour lines at several ticks of the sweep, their glow at half resolution as the app draws it.
// Middle row: the same ticks with the exact glow, side by side for the eye. Bottom row: the reveal from the
// photo to the result (drawn by the reference renderer) at several ticks of the result screen's schedule.
#include "imaging/LoadImage2Handler.h"
#include "platform/Picture.h"
#include "platform/filters/FilterContext.h"
#include "server/Stylize.h"

#include <QGuiApplication>
#include <QPainter>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>

namespace {

QImage stylized(const QImage& photo) {
    const QImage rgb = photo.convertToFormat(QImage::Format_RGB888);
    cv::Mat view(rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar*>(rgb.constBits()),
                 size_t(rgb.bytesPerLine()));
    cv::Mat bgr;
    cv::cvtColor(view, bgr, cv::COLOR_RGB2BGR);
    const cv::Mat out =
        stylize::stylize(bgr, stylize::paramsForPrompt("anime portrait, vivid colours", 0.8, 7));
    cv::Mat back;
    cv::cvtColor(out, back, cv::COLOR_BGR2RGB);
    return QImage(back.data, back.cols, back.rows, int(back.step), QImage::Format_RGB888).copy();
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: velumo-effect-strip PHOTO OUT.png\n");
        return 2;
    }
    const QImage photo = platform::pictureFromFile(QString::fromLocal8Bit(argv[1]));
    if (photo.isNull()) {
        std::fprintf(stderr, "velumo-effect-strip: cannot read %s\n", argv[1]);
        return 2;
    }
    imaging::LoadImage2Handler handler;
    handler.prepare(photo);
    imaging::LoadImage2Handler exact;
    exact.setGlowAtHalfResolution(false);
    exact.prepare(photo);
    const QImage small = platform::scaledPicture(photo, QSizeF(300, 300), false);
    const QImage result = platform::scaledPicture(stylized(photo), QSizeF(300, 300), false);
    const int w = small.width();
    const int h = small.height();
    const int columns = 6;
    QImage sheet(w * columns, h * 3, QImage::Format_RGB32);
    sheet.fill(Qt::black);
    QPainter painter(&sheet);

    // Sweep: run the clock and draw the frames of a few ticks.
    imaging::LoadEffectSweep sweep;
    const platform::FilterContext context;
    const int sweepTicks[columns] = {6, 14, 22, 34, 46, 56};
    int column = 0;
    for (int tick = 1; tick <= 56 && column < columns; ++tick) {
        const auto step = sweep.tick(handler.histogram(), handler.totalHistogram());
        if (tick != sweepTicks[column]) {
            continue;
        }
        for (const auto& [row, processor] : {std::pair{0, &handler}, std::pair{1, &exact}}) {
            const auto [line1, line2] = processor->lineImages(step.t1, step.t2);
            painter.drawImage(column * w, row * h, small);
            painter.setOpacity(step.alpha1 >= 0 ? step.alpha1 : 1.0);
            painter.drawImage(column * w, row * h, context.render(line1));
            if (step.showLine2) {
                painter.setOpacity(step.alpha2 >= 0 ? step.alpha2 : 1.0);
                painter.drawImage(column * w, row * h, context.render(line2));
            }
            painter.setOpacity(1.0);
        }
        ++column;
    }

    // Reveal: the result screen's schedule over 72 ticks.
    const int revealTicks[columns] = {3, 8, 20, 32, 46, 72};
    for (int i = 0; i < columns; ++i) {
        const int k = revealTicks[i];
        const int b = k - 1;
        const double p1 = b < 7 ? b / 7.0 : (72 - b) / 64.0;
        const double p2 = k >= 11 ? (k - 10) / 36.0 : 0.0;
        handler.revealFrame(small, result, p1, std::min(p2, 1.0),
                            [&](const QImage& frame) { painter.drawImage(i * w, 2 * h, frame); });
    }
    painter.end();
    if (!sheet.save(QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "velumo-effect-strip: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
