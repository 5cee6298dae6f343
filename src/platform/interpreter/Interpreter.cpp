/*
 * Loads a TensorFlow Lite model file and runs it on 32-bit floats, with XNNPACK operators for most
 * layers and own kernels for the rest. create parses the file; build converts constants, folds
 * operators whose inputs are all constants and turns every other operator into a Step after
 * checking its shapes; plan gives each run-time tensor a shared buffer and refuses models over the
 * memory budget. allocateTensors creates the buffers and binds the XNNPACK operators to them;
 * copyToInputTensor and invoke work only after it, outputTensor only after a successful invoke.
 * Every failed check during creation throws a Refusal that create turns into a null result.
 */
#include "platform/interpreter/Interpreter.h"

#include "platform/interpreter/Kernels.h"
#include "platform/interpreter/TfLiteFile.h"

#include <QFile>
#include <QFileInfo>
#include <QtDebug>

#include <pthreadpool.h>
#include <xnnpack.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

using tflite::Activation;
using tflite::Op;
using tflite::TensorType;
using Shape = kernels::Shape;

namespace {

// Model files larger than this are refused before they are read; the bundled models are a few megabytes.
constexpr qint64 kMaxModelBytes = 256ll * 1024 * 1024;
// What a model may ask for beyond its file: the run-time buffers (after sharing) and the constants computed
// at creation. A few bytes of shapes can otherwise ask for gigabytes; the bundled models need tens of
// megabytes.
constexpr size_t kMaxWorkingBytes = 256ull * 1024 * 1024;

// XNNPACK is initialised at most once per process; a failure is remembered, so every later create
// fails without trying again.
bool xnnpackReady() {
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = xnn_initialize(nullptr) == xnn_status_success; });
    return ready;
}

// A model that cannot be run: the reason, for the console line.
struct Refusal {
    // Thrown by refuse and caught only in create, so any check from build through plan can stop
    // creation at any depth.
    std::string reason;
};

struct Range {
    // The defaults are unbounded, meaning no clamp; a fused activation narrows them.
    float low = -std::numeric_limits<float>::infinity();
    float high = std::numeric_limits<float>::infinity();
};

std::optional<Range> rangeOf(Activation a) {
    // Any activation value not listed gives nullopt, which every caller turns into a refusal.
    switch (a) {
    case Activation::none:
        return Range{};
    case Activation::relu:
        return Range{0.0f, std::numeric_limits<float>::infinity()};
    case Activation::reluN1To1:
        return Range{-1.0f, 1.0f};
    case Activation::relu6:
        return Range{0.0f, 6.0f};
    }
    return std::nullopt;
}

std::string shapeText(const Shape& s) {
    // Example: {1, 224, 224, 3} gives "[1, 224, 224, 3]"; an empty shape gives "[]".
    std::string text = "[";
    for (size_t i = 0; i < s.size(); ++i) {
        text += (i ? ", " : "") + std::to_string(s[i]);
    }
    return text + "]";
}

// The output size and the padding before it of one spatial dimension, as TensorFlow computes them.
struct Window {
    int out = 0;
    int padBefore = 0;
    int padAfter = 0;
};
// Example, SAME: in 7, filter 3, stride 2, dilation 1 gives effective 3, out (7 + 1) / 2 = 4,
// total 3·2 + 3 − 7 = 2, split 1 before and 1 after. VALID: out (7 − 3) / 2 + 1 = 3 with no
// padding, and 0 when the input is smaller than the dilated filter (dilation 2 makes a 3-tap
// filter span 5).
Window window(int in, int filter, int stride, int dilation, tflite::Padding padding) {
    Window w;
    const int effective = (filter - 1) * dilation + 1;
    if (padding == tflite::Padding::same) {
        w.out = (in + stride - 1) / stride;
        const int total = std::max(0, (w.out - 1) * stride + effective - in);
        w.padBefore = total / 2;
        w.padAfter = total - w.padBefore;
    } else {
        w.out = in >= effective ? (in - effective) / stride + 1 : 0;
    }
    return w;
}

} // namespace

// Holds everything from create to destruction; Interpreter only forwards to it through d.
struct Interpreter::Impl {
    tflite::Model model;
    int threads = 1;
    // Created in allocate only when threads > 1; left null otherwise, which pthreadpool and
    // XNNPACK run on the calling thread.
    pthreadpool_t pool = nullptr;

    // Float contents of constants (converted or folded at creation) and the run-time buffer of every other
    // float tensor (set by allocateTensors).
    std::vector<std::vector<float>> constants;
    // One pointer per tensor index into an arena; tensors sharing an arena get the same pointer,
    // and constants and unplanned tensors keep null.
    std::vector<float*> buffers;
    // Owns the memory buffers point into; XNNPACK operators keep those pointers after setup, so
    // arenas stay unresized once allocate has run.
    std::vector<std::vector<float>> arenas;

    struct Step {
        // Index into model.operators, used by plan to find the step's tensors and in messages.
        int op = -1;
        // Owned here and deleted in ~Impl; stays null for steps that have run.
        xnn_operator_t xnn = nullptr;
        // Binds the buffers once they exist (XNNPACK keeps the pointers).
        std::function<bool(Impl&, xnn_operator_t)> setup;
        // An own kernel; empty for an XNNPACK operator.
        std::function<void(Impl&)> run;
    };
    // One per operator that was not folded, in model order, which is also the run order.
    std::vector<Step> steps;
    // Which shared buffer each run-time tensor gets and how large each buffer is, planned at creation so that
    // a model asking for too much memory is refused before any of it is taken.
    std::vector<int> arenaOf;
    // Sizes are in floats, not bytes; arenaOf holds −1 for tensors with no buffer (constants,
    // unused tensors).
    std::vector<size_t> arenaSize;
    // Bytes of the constants fold computed, counted against the same budget as the arenas.
    size_t foldedBytes = 0;
    // Set only after every step's setup succeeded; every call that touches buffers checks it.
    bool allocated = false;
    // True only between a fully successful invoke and the start of the next one.
    bool hasOutput = false;

    ~Impl() {
        for (Step& s : steps) {
            if (s.xnn) {
                xnn_delete_operator(s.xnn);
            }
        }
        if (pool) {
            pthreadpool_destroy(pool);
        }
    }

    const tflite::Tensor& tensor(int t) const { return model.tensors[static_cast<size_t>(t)]; }
    const Shape& shape(int t) const { return tensor(t).shape; }
    // A tensor counts as constant when it has float contents, converted from the file or computed
    // by fold; a negative index (an absent optional input) and an integer constant do not count.
    bool isConstant(int t) const { return t >= 0 && !constants[static_cast<size_t>(t)].empty(); }
    const float* constData(int t) const { return constants[static_cast<size_t>(t)].data(); }
    float* data(int t) {
        // Constants are checked first, so a folded tensor, a graph output included, is read
        // through the same call as a run-time one.
        return isConstant(t) ? constants[static_cast<size_t>(t)].data() : buffers[static_cast<size_t>(t)];
    }

    std::vector<int> ints(int t) const {
        const tflite::Tensor& x = tensor(t);
        // Reads the raw bytes as int32 values, four bytes each, and ignores leftover bytes: 8
        // bytes give 2 values.
        std::vector<int> out(x.data.size() / 4);
        std::memcpy(out.data(), x.data.data(), out.size() * 4);
        return out;
    }

    struct Build;
    void build();
    void buildStep(int index);
    void fold(int index);
    void plan();
    bool allocate();
};

namespace {

[[noreturn]] void refuse(const std::string& reason) {
    // [[noreturn]] lets the checks call it without a following return.
    throw Refusal{reason};
}

} // namespace

// Converts the constants to floats and turns every operator into a step, checking every shape on the way:
// the buffers later hold exactly the declared shapes, and each step writes exactly its declared output.
void Interpreter::Impl::build() {
    constants.assign(model.tensors.size(), {});
    for (size_t t = 0; t < model.tensors.size(); ++t) {
        const tflite::Tensor& x = model.tensors[t];
        // Only float32 constants are converted here; integer constants (sizes, axes, paddings) are
        // read raw through ints, and quantised ones wait for a DEQUANTIZE in fold.
        if (x.constant && x.type == TensorType::float32) {
            constants[t].resize(x.data.size() / 4);
            std::memcpy(constants[t].data(), x.data.data(), x.data.size());
        }
    }
    for (int t : model.inputs) {
        if (tensor(t).type != TensorType::float32 || tensor(t).constant) {
            refuse("only 32-bit float inputs are supported");
        }
    }
    for (int t : model.outputs) {
        if (tensor(t).type != TensorType::float32) {
            refuse("only 32-bit float outputs are supported");
        }
    }
    // Operators are walked in file order, which is also the run order, so every input must be a
    // graph input, a constant or the output of an earlier operator.
    std::vector<bool> produced(model.tensors.size(), false);
    for (int t : model.inputs) {
        produced[static_cast<size_t>(t)] = true;
    }
    for (size_t i = 0; i < model.operators.size(); ++i) {
        const tflite::Operator& op = model.operators[i];
        for (int t : op.inputs) {
            // A negative index is an absent optional input.
            if (t >= 0 && !produced[static_cast<size_t>(t)] && !tensor(t).constant) {
                refuse("operator " + std::to_string(i) + " reads a tensor that nothing computed before it");
            }
        }
        for (int t : op.outputs) {
            // Each tensor is written once, so a buffer never has two writers and no operator
            // overwrites a constant or an input.
            if (produced[static_cast<size_t>(t)] || tensor(t).constant) {
                refuse("operator " + std::to_string(i) + " writes a tensor that already has a value");
            }
            produced[static_cast<size_t>(t)] = true;
        }
        bool allConstant = true;
        for (int t : op.inputs) {
            // Folded outputs count through isConstant, file constants of any type through the
            // constant flag, so a chain such as int8 weights → DEQUANTIZE → ADD with a float bias
            // folds completely.
            allConstant = allConstant && (t < 0 || isConstant(t) || tensor(t).constant);
        }
        // An operator without inputs is not folded; it goes to buildStep.
        if (allConstant && !op.inputs.empty()) {
            fold(static_cast<int>(i));
        } else {
            buildStep(static_cast<int>(i));
        }
    }
    for (int t : model.outputs) {
        // Catches an output that is neither a graph input nor written by any operator.
        if (!produced[static_cast<size_t>(t)]) {
            refuse("an output is never computed");
        }
    }
    // Runs after all steps exist, since buffer lifetimes depend on which operators became steps.
    plan();
}

// An operator whose inputs are all constants (dequantised weights, weights with an offset added) is run
// once here; its output becomes a constant.
void Interpreter::Impl::fold(int index) {
    const tflite::Operator& op = model.operators[static_cast<size_t>(index)];
    if (op.outputs.size() != 1) {
        refuse("constant operator " + std::to_string(index) + " has several outputs");
    }
    const int out = op.outputs[0];
    if (tensor(out).type != TensorType::float32) {
        refuse("constant operator " + std::to_string(index) + " does not compute floats");
    }
    std::vector<float>& result = constants[static_cast<size_t>(out)];
    const size_t n = kernels::count(shape(out));
    // Counted before the result is resized, so a huge declared shape is refused before any memory
    // is taken for it.
    foldedBytes += n * sizeof(float);
    if (foldedBytes > kMaxWorkingBytes) {
        refuse("its constants need more than " + std::to_string(kMaxWorkingBytes >> 20) + " MiB");
    }
    switch (static_cast<Op>(op.code)) {
    case Op::dequantize: {
        const tflite::Tensor& in = tensor(op.inputs.at(0));
        if (kernels::count(in.shape) != n) {
            refuse("DEQUANTIZE changes the element count");
        }
        result.resize(n);
        if (in.type == TensorType::uint8 || in.type == TensorType::int8) {
            if (!in.scale) {
                refuse("DEQUANTIZE of a tensor without a scale");
            }
            for (size_t i = 0; i < n; ++i) {
                // uint8 is read as 0…255, int8 by reading the byte as signed. Example: scale 0.5,
                // zero point 128 and uint8 130 give 1.0.
                const int q = in.type == TensorType::uint8 ? in.data[i] : static_cast<int8_t>(in.data[i]);
                result[i] = *in.scale * static_cast<float>(q - in.zeroPoint);
            }
        } else if (in.type == TensorType::float16) {
            for (size_t i = 0; i < n; ++i) {
                uint16_t h;
                std::memcpy(&h, in.data.data() + 2 * i, 2);
                // The sign is moved to bit 31, but only whether it is set is used below.
                const uint32_t sign = (h & 0x8000u) << 16;
                const int exponent = (h >> 10) & 0x1f;
                const uint32_t mantissa = h & 0x3ffu;
                float v;
                if (exponent == 0) {
                    // Exponent 0: zero or a subnormal, the mantissa times 2^−24.
                    v = std::ldexp(static_cast<float>(mantissa), -24);
                } else if (exponent == 31) {
                    v = mantissa ? std::numeric_limits<float>::quiet_NaN()
                                 : std::numeric_limits<float>::infinity();
                } else {
                    // The implicit leading bit 0x400 is added and 2^(exponent − 25) removes the
                    // bias of 15 and the 10 mantissa bits. Example: exponent 15, mantissa 0 gives
                    // 1024 × 2^−10 = 1.0.
                    v = std::ldexp(static_cast<float>(mantissa | 0x400u), exponent - 25);
                }
                result[i] = sign ? -v : v;
            }
        } else {
            refuse("DEQUANTIZE of an unsupported type");
        }
        return;
    }
    case Op::add:
    case Op::mul:
    case Op::sub: {
        const int a = op.inputs.at(0), b = op.inputs.at(1);
        // Both sides must have float contents; an integer constant has none here.
        if (!isConstant(a) || !isConstant(b)) {
            refuse("constant arithmetic on non-float tensors");
        }
        const Shape s = kernels::broadcastShape(shape(a), shape(b));
        if (s != shape(out)) {
            refuse("constant arithmetic of shapes " + shapeText(shape(a)) + " and " + shapeText(shape(b)));
        }
        const auto range = rangeOf(op.options.activation);
        if (!range) {
            refuse("unsupported fused activation");
        }
        result.resize(n);
        const Op code = static_cast<Op>(op.code);
        const auto apply = [code](float x, float y) {
            return code == Op::add ? x + y : code == Op::mul ? x * y : x - y;
        };
        const float* x = constData(a);
        const float* y = constData(b);
        // A scalar or same-shaped b takes the direct loop; any other pair, a scalar a with a
        // larger b included, goes through kernels::broadcast.
        if (kernels::count(shape(b)) == 1 || shape(a) == shape(b)) {
            // Weights with one offset or scale (or one per weight): the common case, without index
            // arithmetic.
            const bool scalar = kernels::count(shape(b)) == 1;
            for (size_t i = 0; i < n; ++i) {
                result[i] = apply(x[i], y[scalar ? 0 : i]);
            }
        } else {
            kernels::broadcast(x, shape(a), y, shape(b), s, apply, result.data());
        }
        // The fused activation's clamp; with none the range is unbounded.
        kernels::clamp(result.data(), n, range->low, range->high);
        return;
    }
    default:
        // Any other all-constant operator stops creation here, since it cannot become a step
        // either.
        refuse(std::string("constant ") + tflite::opName(op.code) + " is not folded");
    }
}

// One operator being turned into a step: its checks and the step it ends with. Each operator has one builder
// (a member function below) in the table `builders`; the helpers refuse the model with the operator named.
struct Interpreter::Impl::Build {
    Impl& impl;
    int index;
    // Refers into model.operators, which is not changed while steps are built.
    const tflite::Operator& op;
    std::string where;
    int out;
    // Refers to the output tensor's shape in the model, or to kNoShape when there is no output.
    const Shape& outShape;
    // Filled by the builder and moved into steps by buildStep only when the builder returns.
    Step step;

    // Fields are initialised in declaration order and each initialiser reads earlier ones (op from
    // the index, where from op, outShape from out), so the field order above must stay. The
    // output-count check refuses before tensor(out) could be reached with out = −1.
    Build(Impl& owner, int operatorIndex)
        : impl(owner)
        , index(operatorIndex)
        , op(owner.model.operators[static_cast<size_t>(operatorIndex)])
        , where(std::string(tflite::opName(op.code)) + " (operator " + std::to_string(operatorIndex) + ")")
        , out(op.outputs.empty() ? -1 : op.outputs[0])
        , outShape(out >= 0 ? owner.shape(out) : kNoShape) {
        step.op = operatorIndex;
        if (op.outputs.size() != 1) {
            fail("one output expected");
        }
        if (tensor(out).type != TensorType::float32) {
            fail("the output is not 32-bit float");
        }
    }

    // Gives outShape something to refer to when an operator has no output; the constructor refuses
    // such operators right after.
    static inline const Shape kNoShape{};

    [[noreturn]] void fail(const std::string& why) const { refuse(where + ": " + why); }
    const tflite::Tensor& tensor(int t) const { return impl.tensor(t); }
    const Shape& shape(int t) const { return impl.shape(t); }
    std::vector<int> ints(int t) const { return impl.ints(t); }
    int input(size_t i) const {
        // Refuses an index past the list and an optional input marked −1.
        if (i >= op.inputs.size() || op.inputs[i] < 0) {
            fail("missing input " + std::to_string(i));
        }
        return op.inputs[i];
    }
    void expectOutput(const Shape& computed) const {
        // The declared shape is what plan sizes the buffer by, so each step must compute exactly
        // it.
        if (computed != outShape) {
            fail("computes " + shapeText(computed) + " but declares " + shapeText(outShape));
        }
    }
    int floatInput(int t) const {
        if (tensor(t).type != TensorType::float32) {
            fail("a tensor is not 32-bit float");
        }
        return t;
    }
    Range activation() const {
        const auto r = rangeOf(op.options.activation);
        if (!r) {
            fail("unsupported fused activation");
        }
        return *r;
    }
    const float* constFloats(int t, size_t expected) const {
        // The count must match exactly, so the kernels read no more than the constant holds.
        if (!impl.isConstant(t) || impl.constants[static_cast<size_t>(t)].size() != expected) {
            fail("weights must be float constants of " + std::to_string(expected) + " values");
        }
        return impl.constData(t);
    }
    void xnnCheck(xnn_status status) const {
        if (status != xnn_status_success) {
            // The library's status number is put in the message.
            fail("the kernel library refuses it (status " + std::to_string(static_cast<int>(status)) + ")");
        }
    }

    void convolution();
    void fullyConnected();
    void arithmetic();
    void activationFunction();
    void resizeBilinear();
    void reshape();
    void softmax();
    void pad();
    void mean();
    void stridedSlice();
    void concatenation();
    void pool();
    void prelu();
    void transposeConvolution();

    using Builder = void (Build::*)();
    static const std::map<Op, Builder>& builders();
};

void Interpreter::Impl::Build::convolution() {
    // Regular filters are [outC, kh, kw, inC], depthwise ones [1, kh, kw, C × multiplier].
    // Example: C = 32 and f[3] = 64 give 32 groups, each mapping 1 input channel to 2 outputs.
    const bool depthwise = static_cast<Op>(op.code) == Op::depthwiseConv2d;
    const int in = floatInput(input(0));
    const int filter = input(1);
    const int bias = op.inputs.size() > 2 ? op.inputs[2] : -1;
    const Shape& s = shape(in);
    const Shape& f = shape(filter);
    const auto& o = op.options;
    if (s.size() != 4 || f.size() != 4 || o.strideH < 1 || o.strideW < 1 || o.dilationH < 1 ||
        o.dilationW < 1) {
        fail("unusable shapes, strides or dilations");
    }
    const int channels = s[3];
    const int outChannels = depthwise ? f[3] : f[0];
    if (depthwise ? (f[0] != 1 || channels == 0 || outChannels % channels != 0) : f[3] != channels) {
        fail("filter " + shapeText(f) + " does not fit input " + shapeText(s));
    }
    const Window wy = window(s[1], f[1], o.strideH, o.dilationH, o.padding);
    const Window wx = window(s[2], f[2], o.strideW, o.dilationW, o.padding);
    expectOutput({s[0], wy.out, wx.out, outChannels});
    const float* weights = constFloats(filter, kernels::count(f));
    const float* biasData = bias >= 0 ? constFloats(bias, static_cast<size_t>(outChannels)) : nullptr;
    const Range r = activation();
    const uint32_t groups = depthwise ? static_cast<uint32_t>(channels) : 1;
    const size_t groupIn = depthwise ? 1 : static_cast<size_t>(channels);
    const size_t groupOut =
        depthwise ? static_cast<size_t>(outChannels / channels) : static_cast<size_t>(outChannels);
    // XNNPACK takes padding as top, right, bottom, left, hence the mixed order of wy and wx.
    xnnCheck(xnn_create_convolution2d_nhwc_f32(
        wy.padBefore, wx.padAfter, wy.padAfter, wx.padBefore, f[1], f[2], o.strideH, o.strideW, o.dilationH,
        o.dilationW, groups, groupIn, groupOut, channels, outChannels, weights, biasData, r.low, r.high,
        depthwise ? XNN_FLAG_DEPTHWISE_CONVOLUTION : 0, &step.xnn));
    // Captures tensor indices and copies of shapes, never the Build, which is gone after
    // buildStep; pointers and pool are looked up when allocate calls setup.
    step.setup = [in, out = out, s](Impl& d, xnn_operator_t x) {
        return xnn_setup_convolution2d_nhwc_f32(x, s[0], s[1], s[2], d.data(in), d.data(out), d.pool) ==
               xnn_status_success;
    };
}

void Interpreter::Impl::Build::fullyConnected() {
    // The input is flattened into rows of w[1] values. Example: [1, 1, 1, 1280] with weights
    // [1000, 1280] gives batch 1, and the output must hold 1000 values ending in 1000, e.g. [1,
    // 1000].
    const int in = floatInput(input(0));
    const int weightsTensor = input(1);
    const int bias = op.inputs.size() > 2 ? op.inputs[2] : -1;
    const Shape& w = shape(weightsTensor);
    if (w.size() != 2 || w[1] == 0) {
        fail("weights must be [outputs, inputs]");
    }
    const size_t n = kernels::count(shape(in));
    if (n % static_cast<size_t>(w[1]) != 0) {
        fail("input " + shapeText(shape(in)) + " is not a whole number of rows of " + std::to_string(w[1]));
    }
    const size_t batch = n / static_cast<size_t>(w[1]);
    if (kernels::count(outShape) != batch * static_cast<size_t>(w[0]) || outShape.empty() ||
        outShape.back() != w[0]) {
        fail("declares " + shapeText(outShape) + " for " + std::to_string(batch) + " rows of " +
             std::to_string(w[0]));
    }
    const Range r = activation();
    xnnCheck(xnn_create_fully_connected_nc_f32(
        w[1], w[0], w[1], w[0], constFloats(weightsTensor, kernels::count(w)),
        bias >= 0 ? constFloats(bias, static_cast<size_t>(w[0])) : nullptr, r.low, r.high, 0, &step.xnn));
    step.setup = [in, out = out, batch](Impl& d, xnn_operator_t x) {
        return xnn_setup_fully_connected_nc_f32(x, batch, d.data(in), d.data(out), d.pool) ==
               xnn_status_success;
    };
}

void Interpreter::Impl::Build::arithmetic() {
    const int a = floatInput(input(0));
    const int b = floatInput(input(1));
    const Shape sa = shape(a), sb = shape(b);
    if (sa.size() > XNN_MAX_TENSOR_DIMS || sb.size() > XNN_MAX_TENSOR_DIMS) {
        fail("too many dimensions");
    }
    const Shape s = kernels::broadcastShape(sa, sb);
    // An empty result means the shapes do not broadcast, except when both inputs are scalars.
    if (s.empty() && !(sa.empty() && sb.empty())) {
        fail("shapes " + shapeText(sa) + " and " + shapeText(sb) + " do not broadcast");
    }
    expectOutput(s);
    const Op code = static_cast<Op>(op.code);
    // MAXIMUM has no fused activation, so its range stays unbounded.
    const Range r = code == Op::maximum ? Range{} : activation();
    if (code == Op::add) {
        xnnCheck(xnn_create_add_nd_f32(r.low, r.high, 0, &step.xnn));
    } else if (code == Op::mul) {
        xnnCheck(xnn_create_multiply_nd_f32(r.low, r.high, 0, &step.xnn));
    } else if (code == Op::sub) {
        xnnCheck(xnn_create_subtract_nd_f32(r.low, r.high, 0, &step.xnn));
    } else {
        xnnCheck(xnn_create_maximum_nd_f32(0, &step.xnn));
    }
    // Both original shapes go to the library, which broadcasts itself; the capture copies them as
    // size_t vectors for it.
    step.setup = [a, b, out = out, sa, sb, code](Impl& d, xnn_operator_t x) {
        std::vector<size_t> da(sa.begin(), sa.end()), db(sb.begin(), sb.end());
        const auto setup = code == Op::add   ? xnn_setup_add_nd_f32
                           : code == Op::mul ? xnn_setup_multiply_nd_f32
                           : code == Op::sub ? xnn_setup_subtract_nd_f32
                                             : xnn_setup_maximum_nd_f32;
        return setup(x, da.size(), da.data(), db.size(), db.data(), d.data(a), d.data(b), d.data(out),
                     d.pool) == xnn_status_success;
    };
}

void Interpreter::Impl::Build::activationFunction() {
    const int in = floatInput(input(0));
    expectOutput(shape(in));
    // The tensor is handed over as n rows of one channel; RELU is a clamp to 0…infinity, RELU6 to
    // 0…6.
    const size_t n = kernels::count(outShape);
    if (static_cast<Op>(op.code) == Op::logistic) {
        xnnCheck(xnn_create_sigmoid_nc_f32(1, 1, 1, 0, &step.xnn));
        step.setup = [in, out = out, n](Impl& d, xnn_operator_t x) {
            return xnn_setup_sigmoid_nc_f32(x, n, d.data(in), d.data(out), d.pool) == xnn_status_success;
        };
    } else {
        const float high =
            static_cast<Op>(op.code) == Op::relu6 ? 6.0f : std::numeric_limits<float>::infinity();
        xnnCheck(xnn_create_clamp_nc_f32(1, 1, 1, 0.0f, high, 0, &step.xnn));
        step.setup = [in, out = out, n](Impl& d, xnn_operator_t x) {
            return xnn_setup_clamp_nc_f32(x, n, d.data(in), d.data(out), d.pool) == xnn_status_success;
        };
    }
}

void Interpreter::Impl::Build::resizeBilinear() {
    const int in = floatInput(input(0));
    const Shape s = shape(in);
    if (s.size() != 4 || outShape.size() != 4 || s[1] == 0 || s[2] == 0) {
        fail("images must be [batch, height, width, channels]");
    }
    // With a size tensor (two int32 values, height and width) the output is checked against it;
    // without one the declared height and width are taken, so only batch and channels are checked.
    if (op.inputs.size() > 1 && op.inputs[1] >= 0) {
        const int sizeTensor = op.inputs[1];
        if (!tensor(sizeTensor).constant || tensor(sizeTensor).type != TensorType::int32 ||
            kernels::count(shape(sizeTensor)) != 2) {
            fail("the size must be two constant integers");
        }
        const std::vector<int> size = ints(sizeTensor);
        expectOutput({s[0], size[0], size[1], s[3]});
    } else {
        expectOutput({s[0], outShape[1], outShape[2], s[3]});
    }
    if (op.options.alignCorners && op.options.halfPixelCenters) {
        fail("corners aligned and half-pixel centres together");
    }
    // Aligned corners and half-pixel centres map to their own settings; neither set means
    // TensorFlow's legacy sampling.
    const uint32_t flags = op.options.alignCorners       ? XNN_FLAG_ALIGN_CORNERS
                           : op.options.halfPixelCenters ? 0
                                                         : XNN_FLAG_TENSORFLOW_LEGACY_MODE;
    xnnCheck(xnn_create_resize_bilinear2d_nhwc_f32(s[3], s[3], s[3], flags, &step.xnn));
    step.setup = [in, out = out, s, outShape = outShape](Impl& d, xnn_operator_t x) {
        return xnn_setup_resize_bilinear2d_nhwc_f32(x, s[0], s[1], s[2], outShape[1], outShape[2], d.data(in),
                                                    d.data(out), d.pool) == xnn_status_success;
    };
}

void Interpreter::Impl::Build::reshape() {
    const int in = floatInput(input(0));
    // Only the element count is checked; the row-major bytes are the same in any shape, so the
    // step just copies them.
    if (kernels::count(shape(in)) != kernels::count(outShape)) {
        fail("changes the element count");
    }
    const size_t bytes = kernels::count(outShape) * sizeof(float);
    step.run = [in, out = out, bytes](Impl& d) { std::memmove(d.data(out), d.data(in), bytes); };
}

void Interpreter::Impl::Build::softmax() {
    const int in = floatInput(input(0));
    expectOutput(shape(in));
    const float beta = op.options.beta;
    // Own kernel; beta from the operator options.
    step.run = [in, out = out, beta](Impl& d) {
        kernels::softmax(d.data(in), d.shape(in), beta, d.data(out));
    };
}

void Interpreter::Impl::Build::pad() {
    const int in = floatInput(input(0));
    const int paddings = input(1);
    const Shape s = shape(in);
    if (!tensor(paddings).constant || tensor(paddings).type != TensorType::int32 ||
        kernels::count(shape(paddings)) != 2 * s.size()) {
        fail("paddings must be constant integers, two per dimension");
    }
    // p[2i] is the padding before dimension i and p[2i + 1] after it, each 0…65536. Example: [1,
    // 4, 4, 3] padded by 1 on both sides of dimensions 1 and 2 gives [1, 6, 6, 3].
    const std::vector<int> p = ints(paddings);
    Shape computed(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (p[2 * i] < 0 || p[2 * i + 1] < 0 || p[2 * i] > (1 << 16) || p[2 * i + 1] > (1 << 16)) {
            fail("unusable paddings");
        }
        computed[i] = s[i] + p[2 * i] + p[2 * i + 1];
    }
    expectOutput(computed);
    step.run = [in, out = out, s, p](Impl& d) { kernels::pad(d.data(in), s, p, d.data(out)); };
}

void Interpreter::Impl::Build::mean() {
    const int in = floatInput(input(0));
    const int axesTensor = input(1);
    const Shape s = shape(in);
    if (!tensor(axesTensor).constant || tensor(axesTensor).type != TensorType::int32) {
        fail("the axes must be constant integers");
    }
    std::vector<bool> reduce(s.size(), false);
    for (int axis : ints(axesTensor)) {
        // Negative axes count from the end (−1 on rank 4 is 3); a repeated axis just sets the same
        // flag. Example: [1, 7, 7, 64] over axes 1 and 2 gives [1, 1, 1, 64] with keepDims, [1,
        // 64] without.
        const int a = axis < 0 ? axis + static_cast<int>(s.size()) : axis;
        if (a < 0 || a >= static_cast<int>(s.size())) {
            fail("axis out of range");
        }
        reduce[static_cast<size_t>(a)] = true;
    }
    Shape computed;
    for (size_t i = 0; i < s.size(); ++i) {
        if (!reduce[i]) {
            computed.push_back(s[i]);
        } else if (op.options.keepDims) {
            computed.push_back(1);
        }
    }
    expectOutput(computed);
    step.run = [in, out = out, s, reduce](Impl& d) { kernels::mean(d.data(in), s, reduce, d.data(out)); };
}

void Interpreter::Impl::Build::stridedSlice() {
    const int in = floatInput(input(0));
    const Shape s = shape(in);
    const auto& o = op.options;
    if (o.ellipsisMask || o.newAxisMask || o.shrinkAxisMask) {
        fail("ellipsis, new-axis and shrink masks are not supported");
    }
    // Inputs 1, 2 and 3 are begin, end and strides, one value per input dimension.
    for (size_t i = 1; i < 4; ++i) {
        const int t = input(i);
        if (!tensor(t).constant || tensor(t).type != TensorType::int32 ||
            kernels::count(shape(t)) != s.size()) {
            fail("begin, end and strides must be constant integers, one per dimension");
        }
    }
    std::vector<int> begin = ints(op.inputs[1]), end = ints(op.inputs[2]);
    const std::vector<int> strides = ints(op.inputs[3]);
    Shape computed(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (strides[i] < 1) {
            fail("only positive strides are supported");
        }
        const auto resolve = [&](int v, bool masked, int fallback) {
            if (masked) {
                return fallback;
            }
            // Negative values count from the end and are clamped to 0…dim; a masked bound (bit i
            // of the mask) uses 0 or the full dimension.
            v = v < 0 ? v + s[i] : v;
            return std::clamp(v, 0, s[i]);
        };
        begin[i] = resolve(begin[i], o.beginMask & (1 << i), 0);
        end[i] = resolve(end[i], o.endMask & (1 << i), s[i]);
        // The count rounds up. Example: dim 10, begin −3 (→ 7), end 10, stride 2 gives (3 + 1) / 2
        // = 2 elements, at 7 and 9.
        computed[i] = end[i] > begin[i] ? (end[i] - begin[i] + strides[i] - 1) / strides[i] : 0;
    }
    expectOutput(computed);
    step.run = [in, out = out, s, begin, strides, computed](Impl& d) {
        kernels::stridedSlice(d.data(in), s, begin, strides, computed, d.data(out));
    };
}

void Interpreter::Impl::Build::concatenation() {
    std::vector<int> ins;
    for (size_t i = 0; i < op.inputs.size(); ++i) {
        ins.push_back(floatInput(input(i)));
    }
    if (ins.empty()) {
        fail("nothing to join");
    }
    const Shape first = shape(ins.front());
    const int rank = static_cast<int>(first.size());
    // Negative axes count from the end; a rank-0 input is always refused here. Example: [1, 8, 8,
    // 16] and [1, 8, 8, 32] on axis −1 (3) give [1, 8, 8, 48].
    const int axis = op.options.axis < 0 ? op.options.axis + rank : op.options.axis;
    if (axis < 0 || axis >= rank) {
        fail("axis out of range");
    }
    Shape computed = first;
    computed[static_cast<size_t>(axis)] = 0;
    std::vector<Shape> shapes;
    for (int t : ins) {
        const Shape& s = shape(t);
        for (int dim = 0; dim < rank; ++dim) {
            if (static_cast<int>(s.size()) != rank ||
                (dim != axis && s[static_cast<size_t>(dim)] != first[static_cast<size_t>(dim)])) {
                fail("inputs differ outside the axis");
            }
        }
        computed[static_cast<size_t>(axis)] += s[static_cast<size_t>(axis)];
        shapes.push_back(s);
    }
    expectOutput(computed);
    const Range r = activation();
    const size_t n = kernels::count(computed);
    step.run = [ins, shapes, axis, out = out, r, n](Impl& d) {
        std::vector<const float*> pointers;
        for (int t : ins) {
            pointers.push_back(d.data(t));
        }
        kernels::concatenate(pointers, shapes, axis, d.data(out));
        // Clamps only when the activation bounds something.
        if (r.low > -std::numeric_limits<float>::infinity() ||
            r.high < std::numeric_limits<float>::infinity()) {
            kernels::clamp(d.data(out), n, r.low, r.high);
        }
    };
}

void Interpreter::Impl::Build::pool() {
    const int in = floatInput(input(0));
    const Shape s = shape(in);
    const auto& o = op.options;
    if (s.size() != 4 || o.filterH < 1 || o.filterW < 1 || o.strideH < 1 || o.strideW < 1) {
        fail("unusable shapes, filter or strides");
    }
    const Window wy = window(s[1], o.filterH, o.strideH, 1, o.padding);
    const Window wx = window(s[2], o.filterW, o.strideW, 1, o.padding);
    expectOutput({s[0], wy.out, wx.out, s[3]});
    const Range r = activation();
    // Only the padding before is passed; the output shape fixes the rest.
    const kernels::Pool p{o.filterH,
                          o.filterW,
                          o.strideH,
                          o.strideW,
                          wy.padBefore,
                          wx.padBefore,
                          static_cast<Op>(op.code) == Op::averagePool2d};
    const Shape computed = outShape;
    step.run = [in, out = out, s, p, computed, r](Impl& d) {
        kernels::pool2d(d.data(in), s, p, computed, d.data(out));
        // Clamps on every run, with infinite bounds when there is no activation.
        kernels::clamp(d.data(out), kernels::count(computed), r.low, r.high);
    };
}

// x for x ≥ 0, alpha · x below, with one alpha per channel (the last dimension); alphas written with leading
// ones ([1, 1, C]) are the same per-channel slopes.
void Interpreter::Impl::Build::prelu() {
    const int in = floatInput(input(0));
    const int alpha = input(1);
    const Shape s = shape(in);
    expectOutput(s);
    if (s.empty() || s.back() < 1) {
        fail("the input has no channels");
    }
    const Shape& a = shape(alpha);
    const size_t channels = static_cast<size_t>(s.back());
    if (kernels::count(a) != channels || a.empty() || a.back() != s.back()) {
        fail("alpha " + shapeText(a) + " is not one slope per channel of " + shapeText(s));
    }
    xnnCheck(
        xnn_create_prelu_nc_f32(channels, channels, channels, constFloats(alpha, channels), 0, &step.xnn));
    // The data is seen as rows of one value per channel. Example: [1, 8, 8, 16] gives 64 rows of
    // 16.
    const size_t rows = kernels::count(s) / channels;
    step.setup = [in, out = out, rows](Impl& d, xnn_operator_t x) {
        return xnn_setup_prelu_nc_f32(x, rows, d.data(in), d.data(out), d.pool) == xnn_status_success;
    };
}

// The transposed convolution (inputs: the output shape, weights [out, kh, kw, in], the input, an optional
// bias). Its output is (in − 1) · stride + kernel less the padding TensorFlow puts before and after it.
void Interpreter::Impl::Build::transposeConvolution() {
    // Input order: output shape, weights [out, kh, kw, in], data, optional bias.
    const int shapeTensor = input(0);
    const int filter = input(1);
    const int in = floatInput(input(2));
    const int bias = op.inputs.size() > 3 ? op.inputs[3] : -1;
    const Shape& s = shape(in);
    const Shape& f = shape(filter);
    const auto& o = op.options;
    // Bounded so that the sizes below stay far inside an int.
    constexpr int kLargest = 1 << 12;
    if (s.size() != 4 || f.size() != 4 || o.strideH < 1 || o.strideW < 1 || o.strideH > kLargest ||
        o.strideW > kLargest || f[1] < 1 || f[2] < 1 || f[1] > kLargest || f[2] > kLargest || s[1] < 1 ||
        s[2] < 1) {
        fail("unusable shapes or strides");
    }
    if (f[3] != s[3]) {
        fail("filter " + shapeText(f) + " does not fit input " + shapeText(s));
    }
    if (!tensor(shapeTensor).constant || tensor(shapeTensor).type != TensorType::int32 ||
        kernels::count(shape(shapeTensor)) != 4) {
        fail("the output shape must be four constant integers");
    }
    const std::vector<int> declared = ints(shapeTensor);
    expectOutput({declared[0], declared[1], declared[2], declared[3]});
    if (outShape[0] != s[0] || outShape[3] != f[0] || outShape[1] < 1 || outShape[2] < 1) {
        fail("declares " + shapeText(outShape) + " for filter " + shapeText(f));
    }
    // TensorFlow's padding of a transposed convolution: what the full output exceeds the declared one by,
    // split with the smaller half before (SAME); none for VALID, whose output must then be the full one.
    const auto padding = [&](int inSize, int kernel, int stride, int outSize, int& before, int& after) {
        const int64_t full = static_cast<int64_t>(inSize - 1) * stride + kernel;
        const int64_t total = o.padding == tflite::Padding::same ? std::max<int64_t>(0, full - outSize) : 0;
        if (full - total != outSize) {
            fail("computes " + std::to_string(full - total) + " but declares " + std::to_string(outSize));
        }
        before = static_cast<int>(total / 2);
        after = static_cast<int>(total) - before;
    };
    int top = 0, bottom = 0, left = 0, right = 0;
    padding(s[1], f[1], o.strideH, outShape[1], top, bottom);
    padding(s[2], f[2], o.strideW, outShape[2], left, right);
    const int outChannels = f[0];
    const float* weights = constFloats(filter, kernels::count(f));
    const float* biasData = bias >= 0 ? constFloats(bias, static_cast<size_t>(outChannels)) : nullptr;
    const Range r = activation();
    // One group and dilation 1; input channels s[3], output channels f[0].
    xnnCheck(xnn_create_deconvolution2d_nhwc_f32(top, right, bottom, left, f[1], f[2], o.strideH, o.strideW,
                                                 1, 1, 1, s[3], outChannels, s[3], outChannels, weights,
                                                 biasData, r.low, r.high, 0, &step.xnn));
    step.setup = [in, out = out, s](Impl& d, xnn_operator_t x) {
        // The two zeros are the height and width adjustments, so the output is exactly the size
        // the padding above gave.
        return xnn_setup_deconvolution2d_nhwc_f32(x, s[0], s[1], s[2], 0, 0, d.data(in), d.data(out),
                                                  d.pool) == xnn_status_success;
    };
}

const std::map<Op, Interpreter::Impl::Build::Builder>& Interpreter::Impl::Build::builders() {
    // Built on the first call; initialisation of a static local is thread-safe. An Op missing here
    // is refused by buildStep.
    static const std::map<Op, Builder> table = {
        {Op::conv2d, &Build::convolution},
        {Op::depthwiseConv2d, &Build::convolution},
        {Op::fullyConnected, &Build::fullyConnected},
        {Op::add, &Build::arithmetic},
        {Op::mul, &Build::arithmetic},
        {Op::sub, &Build::arithmetic},
        {Op::maximum, &Build::arithmetic},
        {Op::relu, &Build::activationFunction},
        {Op::relu6, &Build::activationFunction},
        {Op::logistic, &Build::activationFunction},
        {Op::resizeBilinear, &Build::resizeBilinear},
        {Op::reshape, &Build::reshape},
        {Op::softmax, &Build::softmax},
        {Op::pad, &Build::pad},
        {Op::mean, &Build::mean},
        {Op::stridedSlice, &Build::stridedSlice},
        {Op::concatenation, &Build::concatenation},
        {Op::maxPool2d, &Build::pool},
        {Op::averagePool2d, &Build::pool},
        {Op::prelu, &Build::prelu},
        {Op::transposeConv, &Build::transposeConvolution},
    };
    return table;
}

void Interpreter::Impl::buildStep(int index) {
    Build build(*this, index);
    const auto& table = Build::builders();
    const auto builder = table.find(static_cast<Op>(build.op.code));
    if (builder == table.end()) {
        build.fail("not supported");
    }
    (build.*(builder->second))();
    steps.push_back(std::move(build.step));
}

// Plans a buffer for every run-time tensor. Tensors whose lives do not overlap share one, so a deep network
// needs a few activations' worth of memory rather than all of them; inputs and outputs keep their own.
// Refuses the model when the buffers together exceed the working-memory budget.
void Interpreter::Impl::plan() {
    const size_t tensorCount = model.tensors.size();
    // The last step index reading each tensor; −1 for a tensor no step reads.
    std::vector<int> lastUse(tensorCount, -1);
    // Graph inputs and outputs keep their buffers for the whole run, so callers can write and read
    // them.
    std::vector<bool> pinned(tensorCount, false);
    for (int t : model.inputs) {
        pinned[static_cast<size_t>(t)] = true;
    }
    for (int t : model.outputs) {
        pinned[static_cast<size_t>(t)] = true;
    }
    for (size_t s = 0; s < steps.size(); ++s) {
        for (int t : model.operators[static_cast<size_t>(steps[s].op)].inputs) {
            if (t >= 0) {
                lastUse[static_cast<size_t>(t)] = static_cast<int>(s);
            }
        }
    }
    arenaOf.assign(tensorCount, -1);
    arenaSize.clear();
    std::vector<bool> arenaFree;
    const auto take = [&](int t) {
        // At least one float, so a tensor with no elements still gets a buffer and a non-null
        // pointer.
        const size_t n = std::max<size_t>(1, kernels::count(shape(t)));
        int best = -1;
        // Best fit: the smallest free arena that already holds n floats.
        for (size_t a = 0; a < arenaSize.size(); ++a) {
            if (arenaFree[a] && arenaSize[a] >= n &&
                (best < 0 || arenaSize[a] < arenaSize[static_cast<size_t>(best)])) {
                best = static_cast<int>(a);
            }
        }
        if (best < 0) {
            // Grow the largest free arena instead of adding one, when there is one.
            for (size_t a = 0; a < arenaSize.size(); ++a) {
                if (arenaFree[a] && (best < 0 || arenaSize[a] > arenaSize[static_cast<size_t>(best)])) {
                    best = static_cast<int>(a);
                }
            }
            if (best < 0) {
                arenaSize.push_back(0);
                arenaFree.push_back(true);
                best = static_cast<int>(arenaSize.size() - 1);
            }
            arenaSize[static_cast<size_t>(best)] = n;
        }
        arenaFree[static_cast<size_t>(best)] = false;
        arenaOf[static_cast<size_t>(t)] = best;
    };
    for (int t : model.inputs) {
        take(t);
    }
    for (size_t s = 0; s < steps.size(); ++s) {
        const tflite::Operator& op = model.operators[static_cast<size_t>(steps[s].op)];
        for (int t : op.outputs) {
            // Outputs take buffers before this step's inputs are released, so a step never writes
            // into a buffer it reads.
            if (arenaOf[static_cast<size_t>(t)] < 0) {
                take(t);
            }
        }
        const auto release = [&](int t) {
            if (t >= 0 && !pinned[static_cast<size_t>(t)] && arenaOf[static_cast<size_t>(t)] >= 0 &&
                lastUse[static_cast<size_t>(t)] <= static_cast<int>(s)) {
                arenaFree[static_cast<size_t>(arenaOf[static_cast<size_t>(t)])] = true;
            }
        };
        for (int t : op.inputs) {
            release(t);
        }
        for (int t : op.outputs) {
            release(t); // computed but never read
        }
    }
    // Folded constants plus every arena at four bytes per float.
    size_t total = foldedBytes;
    for (size_t size : arenaSize) {
        total += size * sizeof(float);
    }
    if (total > kMaxWorkingBytes) {
        refuse("its tensors need " + std::to_string(total >> 20) + " MiB, more than the " +
               std::to_string(kMaxWorkingBytes >> 20) + " MiB a model may use");
    }
}

// Gives every run-time tensor its planned buffer and binds the kernels to them.
bool Interpreter::Impl::allocate() {
    const size_t tensorCount = model.tensors.size();
    // Arenas are zero-filled before use.
    arenas.assign(arenaSize.size(), {});
    for (size_t a = 0; a < arenaSize.size(); ++a) {
        arenas[a].assign(arenaSize[a], 0.0f);
    }
    buffers.assign(tensorCount, nullptr);
    for (size_t t = 0; t < tensorCount; ++t) {
        if (arenaOf[t] >= 0) {
            buffers[t] = arenas[static_cast<size_t>(arenaOf[t])].data();
        }
    }
    // The pool is made once; a later call after a failed setup reuses it.
    if (threads > 1 && !pool) {
        pool = pthreadpool_create(static_cast<size_t>(threads));
    }
    for (const Step& step : steps) {
        // Binds each XNNPACK operator to its buffers and the pool; a failure returns false and
        // leaves allocated unset.
        if (step.setup && !step.setup(*this, step.xnn)) {
            qWarning("interpreter: %s (operator %d) cannot be prepared",
                     tflite::opName(model.operators[static_cast<size_t>(step.op)].code), step.op);
            return false;
        }
    }
    return true;
}

Interpreter::Interpreter(std::unique_ptr<Impl> impl)
    : d(std::move(impl)) {}

Interpreter::~Interpreter() = default;

std::unique_ptr<Interpreter> Interpreter::create(const QString& modelPath) {
    // A folder or a missing file should fail here, plainly.
    const QFileInfo info(modelPath);
    // Refuses a folder, a missing or an unreadable path before anything is opened.
    if (!info.isFile() || !info.isReadable()) {
        qWarning("interpreter: no model file at %s", qPrintable(modelPath));
        return nullptr;
    }
    if (info.size() > kMaxModelBytes) {
        qWarning("interpreter: %s is too large to be a model", qPrintable(modelPath));
        return nullptr;
    }
    QFile file(modelPath);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("interpreter: cannot read %s", qPrintable(modelPath));
        return nullptr;
    }
    const QByteArray bytes = file.readAll();
    std::string error;
    std::optional<tflite::Model> model;
    // Parsing may run out of memory for tensor data; that is reported like any parse error.
    try {
        model = tflite::parse(reinterpret_cast<const uint8_t*>(bytes.constData()),
                              static_cast<size_t>(bytes.size()), error);
    } catch (const std::bad_alloc&) {
        error = "not enough memory for its tensors";
    }
    if (!model) {
        qWarning("interpreter: cannot read the model %s: %s", qPrintable(modelPath), error.c_str());
        return nullptr;
    }
    // XNNPACK is initialised only once a model has been parsed.
    if (!xnnpackReady()) {
        qWarning("interpreter: the kernel library does not run on this processor");
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->model = std::move(*model);
    // build throws a Refusal for a rejected model, and other exceptions (an out-of-range at, out
    // of memory) come through the second handler.
    try {
        impl->build();
    } catch (const Refusal& refusal) {
        qWarning("interpreter: cannot run the model %s: %s", qPrintable(modelPath), refusal.reason.c_str());
        return nullptr;
    } catch (const std::exception& e) {
        qWarning("interpreter: cannot run the model %s: %s", qPrintable(modelPath), e.what());
        return nullptr;
    }
    return std::unique_ptr<Interpreter>(new Interpreter(std::move(impl)));
}

void Interpreter::setNumThreads(int threads) {
    // Ignored once tensors are allocated, because the pool and the bound operators already exist;
    // values below 1 become 1.
    if (!d->allocated) {
        d->threads = std::max(1, threads);
    }
}

bool Interpreter::allocateTensors() {
    // A second call after success does nothing; after a failure it rebuilds the arenas and sets
    // everything up again.
    if (d->allocated) {
        return true;
    }
    try {
        if (!d->allocate()) {
            return false;
        }
    } catch (const std::bad_alloc&) {
        qWarning("interpreter: not enough memory for the network's tensors");
        return false;
    }
    d->allocated = true;
    return true;
}

bool Interpreter::copyToInputTensor(const QByteArray& bytes, int index) {
    if (!d->allocated || index < 0 || index >= static_cast<int>(d->model.inputs.size())) {
        return false;
    }
    const int t = d->model.inputs[static_cast<size_t>(index)];
    // The byte count must match exactly. Example: [1, 224, 224, 3] takes 150528 floats, 602112
    // bytes.
    const size_t expected = kernels::count(d->shape(t)) * sizeof(float);
    if (static_cast<size_t>(bytes.size()) != expected) {
        qWarning("interpreter: input of %lld bytes, the model takes %zu",
                 static_cast<long long>(bytes.size()), expected);
        return false;
    }
    std::memcpy(d->data(t), bytes.constData(), expected);
    return true;
}

bool Interpreter::invoke() {
    if (!d->allocated) {
        return false;
    }
    // Cleared first, so a run failing halfway leaves no readable output.
    d->hasOutput = false;
    for (Impl::Step& step : d->steps) {
        // Own kernels cannot fail; only XNNPACK operators report a status.
        if (step.run) {
            step.run(*d);
        } else if (xnn_run_operator(step.xnn, d->pool) != xnn_status_success) {
            qWarning("interpreter: %s (operator %d) did not run",
                     tflite::opName(d->model.operators[static_cast<size_t>(step.op)].code), step.op);
            return false;
        }
    }
    d->hasOutput = true;
    return true;
}

std::optional<Interpreter::Tensor> Interpreter::outputTensor(int index) const {
    if (!d->hasOutput || index < 0 || index >= static_cast<int>(d->model.outputs.size())) {
        return std::nullopt;
    }
    const int t = d->model.outputs[static_cast<size_t>(index)];
    Tensor tensor;
    for (int dim : d->shape(t)) {
        tensor.shape.append(dim);
    }
    const size_t n = kernels::count(d->shape(t));
    // Copies the floats into a new byte array, so the result stays valid after the next invoke;
    // data() also serves an output that was folded to a constant.
    tensor.data =
        QByteArray(reinterpret_cast<const char*>(d->data(t)), static_cast<qsizetype>(n * sizeof(float)));
    return tensor;
}

int Interpreter::outputCount() const {
    return static_cast<int>(d->model.outputs.size());
}

namespace {

QList<int> shapeList(const Shape& shape) {
    QList<int> list;
    for (int dim : shape) {
        list.append(dim);
    }
    return list;
}

} // namespace

QList<int> Interpreter::inputShape(int index) const {
    // Works before allocation; an index out of range gives an empty list, like a scalar's shape.
    if (index < 0 || index >= inputCount()) {
        return {};
    }
    return shapeList(d->shape(d->model.inputs[static_cast<size_t>(index)]));
}

QList<int> Interpreter::outputShape(int index) const {
    if (index < 0 || index >= outputCount()) {
        return {};
    }
    return shapeList(d->shape(d->model.outputs[static_cast<size_t>(index)]));
}

int Interpreter::inputCount() const {
    return static_cast<int>(d->model.inputs.size());
}

} // namespace platform
