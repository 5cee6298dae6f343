// A TensorFlow Lite interpreter, the stand-in for the phone OS's one. The steps are the platform's: create
// from a model file, allocate tensors, copy bytes into an input tensor, invoke, and read an output tensor
// (its shape and bytes). The flat-buffer is read by our own checked reader; convolutions, fully connected
// layers, element-wise arithmetic, activations and resizing run on XNNPACK's vectorised CPU kernels, the
// light operators (padding, slices, joins, pools, means, softmax) on our own; constant-only operators
// (dequantised weights) are computed once at creation. 32-bit float graphs only.
//
// Failures are answers, never exceptions: `create` answers null (with a console line) for a missing,
// unreadable, malformed or unsupported model, and for one whose tensors would need more working memory than a
// model may have (256 MiB, checked before any of it is taken); the other steps answer false or nullopt. One
// interpreter is used by one thread at a time; separate interpreters may run on separate threads at once.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace platform {

class Interpreter {
public:
    struct Tensor {
        QList<int> shape;
        QByteArray data; // 32-bit floats, native byte order
    };

    // Parses the model; null (with a console line) when the file is missing or not a usable model.
    static std::unique_ptr<Interpreter> create(const QString& modelPath);
    ~Interpreter();

    Interpreter(const Interpreter&) = delete;
    Interpreter& operator=(const Interpreter&) = delete;

    // Threads one invocation may use (default 1); only before allocateTensors.
    void setNumThreads(int threads);
    // Prepares the network for running; false when the backend refuses it.
    bool allocateTensors();
    // Copies exactly the input tensor's byte count; false for another size, an index that is not an input or
    // unallocated tensors.
    bool copyToInputTensor(const QByteArray& bytes, int index = 0);
    // Runs the network on the last copied input; false when it did not run.
    bool invoke();
    // The output of the last successful invocation; nullopt before one or for an index that is not an output.
    std::optional<Tensor> outputTensor(int index = 0) const;
    int outputCount() const;

    // The declared shapes (known right after create, so a caller can check them before allocating); empty for
    // an index that is not an input or output.
    QList<int> inputShape(int index = 0) const;
    QList<int> outputShape(int index) const;
    int inputCount() const;

private:
    struct Impl;
    explicit Interpreter(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

} // namespace platform
