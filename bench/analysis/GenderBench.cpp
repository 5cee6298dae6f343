// Time per face of the gender detection: the time of one face (what a one-person photo waits for, model
// reading and preparation included, since every face gets its own interpreter) and the time per face when a
// photo has several (they are classified on all cores).
//
// VELUMO_BASELINE_MODEL=<file.tflite> adds the same measurements for another model file, e.g. the network
// at a smaller working size or written with other operators, as the baseline of the same run:
//   node tools/model/convert.mjs --size 96 --ops fast --out /tmp/baseline.tflite
// Real time is what the user waits for; CPU time is the steadier figure on a shared machine.
#include "analysis/AgeGenderDetection.h"
#include "platform/Picture.h"
#include "platform/interpreter/Interpreter.h"

#include <QFile>
#include <QImage>
#include <QLoggingCategory>

#include <benchmark/benchmark.h>

#include <cstring>

using analysis::AgeGenderDetection;

namespace {

const QString kSource = QStringLiteral(VELUMO_SOURCE_DIR);

QImage crop(const char* name) {
    QFile file(kSource + QStringLiteral("/tests/analysis/data/parity/%1.rgb").arg(QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray bytes = file.readAll();
    QImage image(80, 80, QImage::Format_RGB888);
    for (int y = 0; y < 80 && bytes.size() == 80 * 80 * 3; ++y) {
        std::memcpy(image.scanLine(y), bytes.constData() + y * 240, 240);
    }
    return image;
}

void oneFace(benchmark::State& state, const QString& model) {
    const AgeGenderDetection detector(model);
    const QImage face = crop("astronaut");
    for (auto _ : state) {
        const QList<float> out = detector.runModel(face);
        if (out.size() != 2) {
            state.SkipWithError("the model gave no output");
            break;
        }
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}

void facesOnAllCores(benchmark::State& state, const QString& model) {
    const AgeGenderDetection detector(model);
    QList<QImage> faces;
    const char* names[] = {"astronaut", "camera", "grace_hopper", "extremes"};
    for (int i = 0; i < state.range(0); ++i) {
        faces.append(crop(names[i % 4]));
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(detector.classifyFaces(faces));
    }
    // items/s is faces per second; its inverse is the time per face.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void wholePhoto(benchmark::State& state) {
    const AgeGenderDetection detector(kSource + QStringLiteral("/resources/models/face_model_v5.tflite"));
    const QImage photo =
        platform::pictureFromFile(kSource + QStringLiteral("/tests/analysis/data/photos/astronaut.jpg"));
    for (auto _ : state) {
        benchmark::DoNotOptimize(detector.detectGenderNow(photo));
    }
}

// The share of a face's time that goes to reading the model and preparing the network (every face pays it:
// each model run has its own interpreter).
void interpreterSetup(benchmark::State& state) {
    const QString model = kSource + QStringLiteral("/resources/models/face_model_v5.tflite");
    for (auto _ : state) {
        auto interpreter = platform::Interpreter::create(model);
        if (!interpreter || !interpreter->allocateTensors()) {
            state.SkipWithError("the model did not load");
            break;
        }
    }
}

void inputBytes(benchmark::State& state) {
    const QImage face =
        platform::pictureFromFile(kSource + QStringLiteral("/tests/analysis/data/photos/astronaut.jpg"));
    for (auto _ : state) {
        benchmark::DoNotOptimize(AgeGenderDetection::inputBytes(face));
    }
}

} // namespace

int main(int argc, char** argv) {
    // Every model run prints its output vector; that is noise here.
    QLoggingCategory::setFilterRules(QStringLiteral("velumo.analysis.info=false"));
    const QString model = kSource + QStringLiteral("/resources/models/face_model_v5.tflite");
    benchmark::RegisterBenchmark("OneFace/bundled", oneFace, model)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(3.0);
    benchmark::RegisterBenchmark("FacesOnAllCores/bundled", facesOnAllCores, model)
        ->Arg(1)
        ->Arg(2)
        ->Arg(4)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(3.0);
    const QString baseline = qEnvironmentVariable("VELUMO_BASELINE_MODEL");
    if (!baseline.isEmpty()) {
        benchmark::RegisterBenchmark("OneFace/baseline", oneFace, baseline)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(3.0);
        benchmark::RegisterBenchmark("FacesOnAllCores/baseline", facesOnAllCores, baseline)
            ->Arg(2)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MinTime(3.0);
    }
    benchmark::RegisterBenchmark("WholePhoto/astronaut", wholePhoto)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(3.0);
    benchmark::RegisterBenchmark("InterpreterSetup/bundled", interpreterSetup)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("InputBytes/512px", inputBytes)->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
