// Face landmarks and irises for one face: the whole step (two runs of the face mesh, one of the iris network
// per eye, crops included) on the portrait, and each network's run alone. Loaded networks are kept between
// calls, as in the app; the first call's loading is not measured. Also the person-mask network's run.
#include "platform/FaceLandmarks.h"
#include "platform/Picture.h"
#include "platform/interpreter/Interpreter.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

namespace lm = platform::landmarks;

const QString kSource = QStringLiteral(VELUMO_SOURCE_DIR);

const QImage& portrait() {
    static const QImage photo =
        platform::pictureFromFile(kSource + QStringLiteral("/tests/analysis/data/photos/grace_hopper.jpg"));
    return photo;
}
// The portrait's face as the detector boxes it.
const std::vector<QRectF> kFace{QRectF(180, 120, 170, 200)};

void landmarksAndIrises(benchmark::State& state) {
    const QImage& photo = portrait();
    if (!lm::detect(photo, kFace)) {
        state.SkipWithError("the landmark models cannot run");
        return;
    }
    for (auto _ : state) {
        const auto faces = lm::detect(photo, kFace);
        if (!faces || faces->size() != 1) {
            state.SkipWithError("no face");
            break;
        }
    }
}

void network(benchmark::State& state, bool mesh) {
    const lm::Models models = lm::bundledModels();
    auto interpreter = platform::Interpreter::create(mesh ? models.mesh : models.iris);
    const int side = mesh ? lm::kMeshSide : lm::kIrisSide;
    const std::vector<float> input = lm::cropInput(portrait(), lm::cropForBox(kFace.front()), side);
    if (!interpreter || !interpreter->allocateTensors() ||
        !interpreter->copyToInputTensor(QByteArray(reinterpret_cast<const char*>(input.data()),
                                                   static_cast<qsizetype>(input.size() * sizeof(float))))) {
        state.SkipWithError("the model cannot run");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(interpreter->invoke());
    }
}

void meshNetwork(benchmark::State& state) {
    network(state, true);
}
void irisNetwork(benchmark::State& state) {
    network(state, false);
}

// The person-mask network (selfie segmentation, 256 × 256) alone.
void personMaskNetwork(benchmark::State& state) {
    auto interpreter =
        platform::Interpreter::create(kSource + QStringLiteral("/resources/models/selfie_segmentation.tflite"));
    const std::vector<float> input = lm::cropInput(portrait(), lm::cropForBox(QRectF(0, 0, 340, 400)), 256);
    if (!interpreter || !interpreter->allocateTensors() ||
        !interpreter->copyToInputTensor(QByteArray(reinterpret_cast<const char*>(input.data()),
                                                   static_cast<qsizetype>(input.size() * sizeof(float))))) {
        state.SkipWithError("the model cannot run");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(interpreter->invoke());
    }
}

void meshCrop(benchmark::State& state) {
    const lm::Crop crop = lm::cropForBox(kFace.front());
    for (auto _ : state) {
        benchmark::DoNotOptimize(lm::cropInput(portrait(), crop, lm::kMeshSide));
    }
}

} // namespace

BENCHMARK(landmarksAndIrises)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(meshNetwork)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(irisNetwork)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(personMaskNetwork)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(meshCrop)->Unit(benchmark::kMicrosecond);
