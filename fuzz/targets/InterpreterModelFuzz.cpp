// A model file as the gender detection hands it to the interpreter: platform::Interpreter's create,
// allocateTensors, copyToInputTensor, invoke and outputTensor, in the order the app calls them, on whatever
// bytes the file holds.
//
// What must hold: a damaged model is a failure answer at some step, never a crash; an output, when there is
// one, holds exactly the values its shape says.
#include "FuzzSupport.h"

#include "platform/interpreter/Interpreter.h"

#include <QDir>

namespace {

// Above this many input values the copy is not tried: the interpreter must refuse such a model by itself,
// and the harness should not be the one to run out of memory.
constexpr qint64 kLargestInput = 1 << 22;

// The values a tensor of this shape holds (a shape without dimensions is one value); -1 when a dimension is
// negative or the count passes kLargestInput.
qint64 count(const QList<int>& shape) {
    qint64 n = 1;
    for (const int d : shape) {
        if (d < 0 || (d > 0 && n > kLargestInput / d)) {
            return -1;
        }
        n *= d;
    }
    return n;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString path =
        QDir(fuzz::freshFolder(QStringLiteral("model"))).filePath(QStringLiteral("m.tflite"));
    FUZZ_CHECK(
        fuzz::writeFile(path, QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size))));
    const std::unique_ptr<platform::Interpreter> interpreter = platform::Interpreter::create(path);
    if (!interpreter) {
        return 0;
    }
    FUZZ_CHECK(!interpreter->outputTensor(0));
    const qint64 inputs = count(interpreter->inputShape());
    if (!interpreter->allocateTensors()) {
        FUZZ_CHECK(!interpreter->invoke());
        return 0;
    }
    if (inputs >= 0) {
        FUZZ_CHECK(!interpreter->copyToInputTensor(QByteArray(4 * inputs + 4, '\0')));
        if (interpreter->copyToInputTensor(QByteArray(4 * inputs, '\0')) && interpreter->invoke()) {
            const std::optional<platform::Interpreter::Tensor> out = interpreter->outputTensor(0);
            FUZZ_CHECK(out);
            const qint64 values = count(out->shape);
            FUZZ_CHECK(values >= 0 && out->data.size() == values * 4,
                       QStringLiteral("%1 bytes for %2 values").arg(out->data.size()).arg(values));
        }
    }
    FUZZ_CHECK(!interpreter->outputTensor(1));
    return 0;
}
