#include "platform/interpreter/Interpreter.h"

#include <QFileInfo>
#include <QtDebug>

#include <armnn/ArmNN.hpp>
#include <armnnTfLiteParser/ITfLiteParser.hpp>

#include <cstring>
#include <exception>
#include <mutex>
#include <vector>

namespace platform {

struct Interpreter::Impl {
    armnn::INetworkPtr network{nullptr, [](armnn::INetwork*) {}};
    armnn::BindingPointInfo input;
    armnn::BindingPointInfo output;
    armnn::IRuntimePtr runtime{nullptr, [](armnn::IRuntime*) {}};
    armnn::NetworkId networkId = 0;
    bool loaded = false;
    bool hasOutput = false;
    std::vector<float> inputData;
    std::vector<float> outputData;
};

namespace {

// Parsing, optimising and loading consult Arm NN's process-wide backend registry; they are short next to a
// run, so they take turns. Running (EnqueueWorkload) needs no lock: every interpreter has its own runtime.
std::mutex& setupMutex() {
    static std::mutex mutex;
    return mutex;
}

QList<int> shapeOf(const armnn::TensorInfo& info) {
    QList<int> shape;
    const armnn::TensorShape& s = info.GetShape();
    for (unsigned int i = 0; i < s.GetNumDimensions(); ++i) {
        shape.append(static_cast<int>(s[i]));
    }
    return shape;
}

} // namespace

Interpreter::Interpreter(std::unique_ptr<Impl> impl)
    : d(std::move(impl)) {}

Interpreter::~Interpreter() {
    const std::lock_guard<std::mutex> lock(setupMutex());
    if (d && d->loaded) {
        d->runtime->UnloadNetwork(d->networkId);
    }
    d.reset();
}

std::unique_ptr<Interpreter> Interpreter::create(const QString& modelPath) {
    // The parser reads whatever path it is given; a folder or a missing file should fail here, plainly.
    const QFileInfo file(modelPath);
    if (!file.isFile() || !file.isReadable()) {
        qWarning("interpreter: no model file at %s", qPrintable(modelPath));
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    const std::lock_guard<std::mutex> lock(setupMutex());
    try {
        auto parser = armnnTfLiteParser::ITfLiteParser::Create();
        impl->network = parser->CreateNetworkFromBinaryFile(QFile::encodeName(modelPath).constData());
        const auto inputs = parser->GetSubgraphInputTensorNames(0);
        const auto outputs = parser->GetSubgraphOutputTensorNames(0);
        if (inputs.empty() || outputs.empty()) {
            qWarning("interpreter: %s has no input or no output tensor", qPrintable(modelPath));
            return nullptr;
        }
        impl->input = parser->GetNetworkInputBindingInfo(0, inputs.front());
        impl->output = parser->GetNetworkOutputBindingInfo(0, outputs.front());
    } catch (const armnn::Exception& e) {
        qWarning("interpreter: cannot read the model %s: %s", qPrintable(modelPath), e.what());
        return nullptr;
    } catch (const std::exception& e) {
        qWarning("interpreter: cannot read the model %s: %s", qPrintable(modelPath), e.what());
        return nullptr;
    }
    if (impl->input.second.GetDataType() != armnn::DataType::Float32 ||
        impl->output.second.GetDataType() != armnn::DataType::Float32) {
        qWarning("interpreter: %s: only 32-bit float inputs and outputs are supported",
                 qPrintable(modelPath));
        return nullptr;
    }
    return std::unique_ptr<Interpreter>(new Interpreter(std::move(impl)));
}

bool Interpreter::allocateTensors() {
    if (d->loaded) {
        return true;
    }
    const std::lock_guard<std::mutex> lock(setupMutex());
    try {
        d->runtime = armnn::IRuntime::Create(armnn::IRuntime::CreationOptions());
        armnn::IOptimizedNetworkPtr optimized =
            armnn::Optimize(*d->network, {armnn::Compute::CpuRef}, d->runtime->GetDeviceSpec());
        if (!optimized) {
            // Without the reference backend package there is no device to run on.
            qWarning("interpreter: no backend accepts the network (is libarmnn-cpuref-backend installed?)");
            return false;
        }
        std::string message;
        if (d->runtime->LoadNetwork(d->networkId, std::move(optimized), message,
                                    armnn::INetworkProperties()) != armnn::Status::Success) {
            qWarning("interpreter: cannot load the network: %s", message.c_str());
            return false;
        }
    } catch (const std::exception& e) {
        qWarning("interpreter: cannot prepare the network: %s", e.what());
        return false;
    }
    d->loaded = true;
    d->inputData.assign(d->input.second.GetNumElements(), 0.0f);
    d->outputData.assign(d->output.second.GetNumElements(), 0.0f);
    return true;
}

bool Interpreter::copyToInputTensor(const QByteArray& bytes, int index) {
    if (index != 0 || !d->loaded) {
        return false;
    }
    if (static_cast<size_t>(bytes.size()) != d->inputData.size() * sizeof(float)) {
        qWarning("interpreter: input of %lld bytes, the model takes %zu",
                 static_cast<long long>(bytes.size()), d->inputData.size() * sizeof(float));
        return false;
    }
    std::memcpy(d->inputData.data(), bytes.constData(), static_cast<size_t>(bytes.size()));
    return true;
}

bool Interpreter::invoke() {
    if (!d->loaded) {
        return false;
    }
    d->hasOutput = false;
    try {
        const armnn::InputTensors inputs{
            {d->input.first, armnn::ConstTensor(d->input.second, d->inputData.data())}};
        const armnn::OutputTensors outputs{
            {d->output.first, armnn::Tensor(d->output.second, d->outputData.data())}};
        if (d->runtime->EnqueueWorkload(d->networkId, inputs, outputs) != armnn::Status::Success) {
            qWarning("interpreter: the network did not run");
            return false;
        }
    } catch (const std::exception& e) {
        qWarning("interpreter: the network did not run: %s", e.what());
        return false;
    }
    d->hasOutput = true;
    return true;
}

std::optional<Interpreter::Tensor> Interpreter::outputTensor(int index) const {
    if (index != 0 || !d->hasOutput) {
        return std::nullopt;
    }
    Tensor tensor;
    tensor.shape = shapeOf(d->output.second);
    tensor.data = QByteArray(reinterpret_cast<const char*>(d->outputData.data()),
                             static_cast<qsizetype>(d->outputData.size() * sizeof(float)));
    return tensor;
}

QList<int> Interpreter::inputShape() const {
    return shapeOf(d->input.second);
}

} // namespace platform
