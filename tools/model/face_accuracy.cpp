// velumo-face-accuracy LABELS.tsv: the trained face detector and the Haar cascade side by side on labelled
// photos, with the gender model on what each found. One line per photo in LABELS.tsv:
//
//   <photo path, relative to the labels file><TAB><face>;<face>;…      a face: <x>,<y>,<F|M>
//
// x and y are the centre of a face in 0 … 1 of the photo (top-left origin); a photo without people has an
// empty second column. A detection finds a labelled face when its box holds the face's centre (each face
// and each box counts once); a box that holds no labelled centre is a false face. Prints a Markdown table.
#include "analysis/AgeGenderDetection.h"
#include "platform/Picture.h"
#include "platform/Vision.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QTextStream>

#include <cstdio>
#include <optional>

namespace {

struct Face {
    QPointF centre;
    QChar gender;
};

struct Count {
    int faces = 0, found = 0, missed = 0, falseFaces = 0, genderRight = 0, genderWrong = 0;
    void add(const Count& o) {
        faces += o.faces;
        found += o.found;
        missed += o.missed;
        falseFaces += o.falseFaces;
        genderRight += o.genderRight;
        genderWrong += o.genderWrong;
    }
};

Count score(const QImage& photo, const QList<QRectF>& boxes, const QList<Face>& faces,
            const analysis::AgeGenderDetection& gender) {
    Count c;
    c.faces = static_cast<int>(faces.size());
    QList<bool> taken(boxes.size(), false);
    const QSizeF size = platform::pointSize(photo);
    for (const Face& face : faces) {
        int match = -1;
        for (qsizetype b = 0; b < boxes.size() && match < 0; ++b) {
            // Boxes are normalised with a bottom-left origin; labels with a top-left one.
            const QRectF& n = boxes[b];
            const QRectF topLeft(n.x(), 1.0 - n.y() - n.height(), n.width(), n.height());
            if (!taken[b] && topLeft.contains(face.centre)) {
                match = static_cast<int>(b);
            }
        }
        if (match < 0) {
            ++c.missed;
            continue;
        }
        taken[match] = true;
        ++c.found;
        const QImage crop = analysis::AgeGenderDetection::cropFace(
            photo, analysis::AgeGenderDetection::faceRectangle(boxes[match], size));
        const QList<float> out = gender.runModel(crop);
        if (out.size() >= 2 && (face.gender == QLatin1Char('M') || face.gender == QLatin1Char('F'))) {
            const QChar said = out[1] > out[0] ? QLatin1Char('M') : QLatin1Char('F');
            ++(said == face.gender ? c.genderRight : c.genderWrong);
        }
    }
    c.falseFaces = static_cast<int>(taken.count(false));
    return c;
}

QString cells(const Count& c) {
    return QStringLiteral("%1 | %2 | %3 | %4/%5")
        .arg(c.found)
        .arg(c.missed)
        .arg(c.falseFaces)
        .arg(c.genderRight)
        .arg(c.genderRight + c.genderWrong);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("velumo.analysis.info=false"));
    if (argc != 2) {
        std::fprintf(stderr, "usage: velumo-face-accuracy LABELS.tsv\n");
        return 2;
    }
    QFile labels(QString::fromLocal8Bit(argv[1]));
    if (!labels.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const QDir base = QFileInfo(labels.fileName()).absoluteDir();
    const analysis::AgeGenderDetection gender(analysis::AgeGenderDetection::modelResourcePath());
    QTextStream out(stdout);
    out << "| photo | faces | trained: found | missed | false | gender right | Haar: found | missed | false "
           "| gender right |\n";
    out << "|---|---|---|---|---|---|---|---|---|---|\n";
    Count trainedTotal, haarTotal;
    QTextStream in(&labels);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        const QStringList columns = line.split(QLatin1Char('\t'));
        const QString path = base.filePath(columns.value(0));
        const QImage photo = platform::pictureFromFile(path);
        if (photo.isNull()) {
            std::fprintf(stderr, "cannot read the photo %s\n", qPrintable(path));
            return 1;
        }
        QList<Face> faces;
        for (const QString& f : columns.value(1).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QStringList p = f.split(QLatin1Char(','));
            if (p.size() != 3) {
                std::fprintf(stderr, "%s: a face is x,y,F|M: %s\n", qPrintable(path), qPrintable(f));
                return 1;
            }
            const QString g = p[2].trimmed();
            faces.append({QPointF(p[0].toDouble(), p[1].toDouble()), g.isEmpty() ? QChar() : g.front()});
        }
        const auto trained = platform::detectFaceRectangles(photo);
        const auto haar = platform::detectFaceRectanglesWithCascade(photo);
        if (!trained || !haar) {
            std::fprintf(stderr, "%s: a detector could not run\n", qPrintable(path));
            return 1;
        }
        const Count t = score(photo, *trained, faces, gender);
        const Count h = score(photo, *haar, faces, gender);
        trainedTotal.add(t);
        haarTotal.add(h);
        out << "| " << QFileInfo(path).fileName() << " | " << faces.size() << " | " << cells(t) << " | "
            << cells(h) << " |\n";
    }
    out << "| **all** | " << trainedTotal.faces << " | " << cells(trainedTotal) << " | " << cells(haarTotal)
        << " |\n";
    return 0;
}
