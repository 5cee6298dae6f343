// Face detection on a 12-megapixel photo: the whole request (reduction included) with the trained detector
// and with the Haar cascade, then the trained detector's steps (reduction into the network's square, one run
// of the network on one or two threads, decoding and suppression). Real time is what the caller waits for;
// CPU time is the steadier figure on a shared machine.
#include "platform/FaceDetector.h"
#include "platform/Picture.h"
#include "platform/Vision.h"
#include "platform/interpreter/Interpreter.h"

#include <QPainter>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Registers six benchmark functions that time face detection on one shared 4032 × 3024 photo,
// which is built once and reused by every case. The whole-request cases call the platform's two
// detectors directly. The step cases repeat the trained detector's pipeline by hand: inputFor
// reduces the photo and reports the content size, the interpreter is created, its tensors are
// allocated and the input copied before invoke, and facesFrom decodes the two output tensors using
// that content size. A case that cannot load or run the model skips with an error instead of
// reporting a time.
const QString kSource = QStringLiteral(VELUMO_SOURCE_DIR);

// The group photo (three faces) enlarged to 4032 × 3024, as a phone takes it.
const QImage& twelveMegapixels() {
    // The function-local static runs this lambda only on the first call, and each case calls this
    // before its timed loop, so scaling the photo is never measured.
    static const QImage photo = [] {
        const QImage group =
            platform::pictureFromFile(kSource + QStringLiteral("/tests/platform/data/faces/group.jpg"));
        QImage big(4032, 3024, QImage::Format_RGB32);
        big.fill(Qt::black);
        QPainter painter(&big);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(0, 0, 4032, 3024), group);
        return big;
    }();
    return photo;
}

void trainedDetector(benchmark::State& state) {
    const QImage& photo = twelveMegapixels();
    for (auto _ : state) {
        const auto faces = platform::detectFaceRectangles(photo);
        // Any result other than exactly three faces ends the run, so a detector that fails or
        // finds the wrong faces cannot report a fast time.
        if (!faces || faces->size() != 3) {
            state.SkipWithError("the detector did not find the three faces");
            break;
        }
    }
}

void haarCascade(benchmark::State& state) {
    const QImage& photo = twelveMegapixels();
    for (auto _ : state) {
        benchmark::DoNotOptimize(platform::detectFaceRectanglesWithCascade(photo));
    }
}

void reduction(benchmark::State& state) {
    const QImage& photo = twelveMegapixels();
    // inputFor writes the content size here; this case times only the reduction and ignores it.
    QSize content;
    for (auto _ : state) {
        benchmark::DoNotOptimize(platform::faces::inputFor(photo, &content));
    }
}

void network(benchmark::State& state) {
    auto interpreter =
        platform::Interpreter::create(kSource + QStringLiteral("/resources/models/face_detector_ssd.tflite"));
    if (!interpreter) {
        state.SkipWithError("no model");
        return;
    }
    // state.range(0) is the argument given at registration, 1 or 2, and it is set before
    // allocateTensors.
    interpreter->setNumThreads(static_cast<int>(state.range(0)));
    QSize content;
    // The input is reduced and copied once, outside the loop, so each iteration times only invoke
    // on the same tensor.
    const std::vector<float> input = platform::faces::inputFor(twelveMegapixels(), &content);
    if (!interpreter->allocateTensors() ||
        !interpreter->copyToInputTensor(QByteArray(reinterpret_cast<const char*>(input.data()),
                                                   static_cast<qsizetype>(input.size() * sizeof(float))))) {
        state.SkipWithError("the model did not load");
        return;
    }
    for (auto _ : state) {
        interpreter->invoke();
    }
}

void decoding(benchmark::State& state) {
    auto interpreter =
        platform::Interpreter::create(kSource + QStringLiteral("/resources/models/face_detector_ssd.tflite"));
    QSize content;
    const std::vector<float> input = platform::faces::inputFor(twelveMegapixels(), &content);
    if (!interpreter || !interpreter->allocateTensors() ||
        !interpreter->copyToInputTensor(QByteArray(reinterpret_cast<const char*>(input.data()),
                                                   static_cast<qsizetype>(input.size() * sizeof(float)))) ||
        !interpreter->invoke()) {
        state.SkipWithError("the model did not run");
        return;
    }
    // The network runs once before the loop, so every iteration decodes the same fixed boxes
    // (output 0) and scores (output 1).
    const auto boxes = interpreter->outputTensor(0);
    const auto scores = interpreter->outputTensor(1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            platform::faces::facesFrom(reinterpret_cast<const float*>(boxes->data.constData()),
                                       reinterpret_cast<const float*>(scores->data.constData()), content));
    }
}

void loading(benchmark::State& state) {
    // A fresh interpreter per iteration times the model reading and tensor allocation that network
    // and decoding pay outside their loops.
    for (auto _ : state) {
        auto interpreter = platform::Interpreter::create(
            kSource + QStringLiteral("/resources/models/face_detector_ssd.tflite"));
        if (!interpreter || !interpreter->allocateTensors()) {
            state.SkipWithError("the model did not load");
            break;
        }
    }
}

} // namespace

// The whole-request and network cases use real time and run at least 3 s, while decoding and
// loading keep the default CPU-based timing.
BENCHMARK(trainedDetector)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(haarCascade)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(reduction)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(network)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(decoding)->Unit(benchmark::kMicrosecond);
BENCHMARK(loading)->Unit(benchmark::kMillisecond);
