/*
 * Exercises platform::Interpreter from the outside: unusable files and inconsistent or oversized
 * graphs must yield no interpreter, and the calls must come in the order create, allocateTensors,
 * copyToInputTensor, invoke, outputTensor. Most cases build a small graph with tflitetest::Graph,
 * serialize it to a temporary file and pass it through run(), which drives that whole sequence and
 * turns any refusal into nullopt. Operator results are compared with hand-worked values, and the
 * bundled face model is checked against stored reference outputs in both of its written forms.
 */
#include "platform/interpreter/Interpreter.h"
#include "TfLiteWriter.h"
#include "support/ConsoleCapture.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

using testsupport::consoleDuring;

namespace {

QString modelPath() {
    return testsupport::sourcePath(QStringLiteral("resources/models/face_model_v5.tflite"));
}

// Gives an empty array when the file cannot be opened, so the size check in the first test fails
// instead of running its cases on nothing.
QByteArray modelBytes() {
    QFile file(modelPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Uses EXPECT rather than ASSERT because gtest's fatal assertions can only return from void
// functions. The path is returned even when the write failed, and the file lasts only as long as
// `dir`.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

} // namespace

TEST(Interpreter, UnusableModelFilesGiveNoInterpreter) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray model = modelBytes();
    // The model must be big enough that a third of it is still a non-trivial prefix that then
    // breaks off.
    ASSERT_GT(model.size(), 1000);
    // Only the first four bytes change, so the rest of the model stays intact and the root offset
    // is the single fault.
    QByteArray badRoot = model;
    badRoot.replace(0, 4, QByteArray("\xff\xff\xff\x7f", 4)); // root table offset far past the end

    const struct {
        const char* name;
        QString path;
    } cases[] = {
        {"missing file", dir.filePath(QStringLiteral("absent.tflite"))},
        {"a folder", dir.path()},
        {"empty file", writeFile(dir, QStringLiteral("empty.tflite"), QByteArray())},
        {"text", writeFile(dir, QStringLiteral("text.tflite"), QByteArray("not a model at all\n"))},
        {"truncated model", writeFile(dir, QStringLiteral("truncated.tflite"), model.left(model.size() / 3))},
        {"root offset out of range", writeFile(dir, QStringLiteral("root.tflite"), badRoot)},
    };
    // Every case must come back as nullptr, neither a crash nor a half-built interpreter. The
    // trace names the case that fails.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::Interpreter::create(c.path), nullptr);
    }
}

TEST(Interpreter, StepsOutOfOrderOrOfTheWrongSizeAreRefused) {
    auto interpreter = platform::Interpreter::create(modelPath());
    ASSERT_NE(interpreter, nullptr);
    EXPECT_EQ(interpreter->inputShape(), QList<int>({1, 80, 80, 3}));
    // 80 × 80 × 3 floats of four bytes is 76,800 bytes, exactly the size of the declared input.
    // All zeros are enough here.
    const QByteArray input(80 * 80 * 3 * 4, '\0');

    // Before allocateTensors there are no buffers, so copying, invoking and reading an output must
    // all fail.
    EXPECT_FALSE(interpreter->copyToInputTensor(input)) << "before allocateTensors";
    EXPECT_FALSE(interpreter->invoke()) << "before allocateTensors";
    EXPECT_FALSE(interpreter->outputTensor(0).has_value());

    ASSERT_TRUE(interpreter->allocateTensors());
    // One float short (76,796 bytes) and one float long (76,804) are refused. Index 1 is refused
    // because the model has a single input.
    EXPECT_FALSE(interpreter->copyToInputTensor(input.left(input.size() - 4)));
    EXPECT_FALSE(interpreter->copyToInputTensor(input + QByteArray(4, '\0')));
    EXPECT_FALSE(interpreter->copyToInputTensor(input, 1));
    EXPECT_FALSE(interpreter->outputTensor(0).has_value()) << "before invoke";

    ASSERT_TRUE(interpreter->copyToInputTensor(input));
    ASSERT_TRUE(interpreter->invoke());
    // The model has one output, so index 1 is out of range even after a successful invoke.
    EXPECT_FALSE(interpreter->outputTensor(1).has_value());
    const auto output = interpreter->outputTensor(0);
    ASSERT_TRUE(output.has_value());
    EXPECT_EQ(output->shape, QList<int>({1, 2}));
    ASSERT_EQ(output->data.size(), 2 * 4);
    // The two floats are read straight from the output bytes. They must sum to 1, as a softmax's
    // outputs do.
    const auto* values = reinterpret_cast<const float*>(output->data.constData());
    EXPECT_NEAR(values[0] + values[1], 1.0f, 1e-5f) << "a softmax";
}

namespace {

using tflitetest::Buffer;
using tflitetest::Graph;

// TFLite builtin codes and options types used by the graphs below.
enum Code {
    ADD = 0,
    AVERAGE_POOL_2D = 1,
    CONCATENATION = 2,
    CONV_2D = 3,
    DEPTHWISE_CONV_2D = 4,
    DEQUANTIZE = 6,
    FULLY_CONNECTED = 9,
    LOGISTIC = 14,
    MAX_POOL_2D = 17,
    MUL = 18,
    RELU6 = 21,
    RESHAPE = 22,
    RESIZE_BILINEAR = 23,
    SOFTMAX = 25,
    TANH = 28,
    PAD = 34,
    MEAN = 40,
    SUB = 41,
    STRIDED_SLICE = 45,
    PRELU = 54,
    MAXIMUM = 55,
    TRANSPOSE_CONV = 67,
};
enum OptionsType : int8_t {
    Conv2D = 1,
    DepthwiseConv2D = 2,
    Pool2D = 5,
    Softmax = 9,
    Concatenation = 10,
    Add = 11,
    ResizeBilinear = 15,
    Reducer = 27,
    StridedSlice = 32,
    TransposeConv = 49,
};
// kSame is written as the padding field of convolution and pool options. kRelu is written as the
// fused-activation field of Add options.
constexpr int8_t kSame = 0;
constexpr int8_t kRelu = 1;

// Field 0 holds the padding and fields 1 and 2 the strides for the two directions. Both get the
// same value, so their order does not matter to these tests.
std::vector<Buffer::Field> strides(int8_t padding, int stride) {
    return {Buffer::scalar<int8_t>(0, padding), Buffer::scalar<int32_t>(1, stride),
            Buffer::scalar<int32_t>(2, stride)};
}
// Fields 3 and 4 get the window size, so windows are always square. For example, pool(3, 2) is a 3
// × 3 window at stride 2 with SAME padding.
std::vector<Buffer::Field> pool(int size, int stride) {
    auto fields = strides(kSame, stride);
    fields.push_back(Buffer::scalar<int32_t>(3, size));
    fields.push_back(Buffer::scalar<int32_t>(4, size));
    return fields;
}
// Counts up by one from `from`: iota(4) is 1, 2, 3, 4 and iota(5, 0) is 0 through 4.
std::vector<float> iota(int n, float from = 1.0f) {
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        v[static_cast<size_t>(i)] = from + static_cast<float>(i);
    }
    return v;
}

// Writes the graph to a file and runs it; nullopt when the interpreter refuses it at any step.
std::optional<std::vector<std::vector<float>>> run(const Graph& graph,
                                                   const std::vector<std::vector<float>>& inputs) {
    // The directory outlives the interpreter because it is declared first, so the file exists for
    // as long as the interpreter might read it.
    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("graph.tflite"), graph.serialize());
    auto interpreter = platform::Interpreter::create(path);
    if (!interpreter || !interpreter->allocateTensors()) {
        return std::nullopt;
    }
    // Input i gets the raw bytes of inputs[i]; 16 floats, for example, become 64 bytes. With no
    // inputs given the loop is skipped and invoke runs on whatever allocateTensors left.
    for (size_t i = 0; i < inputs.size(); ++i) {
        const QByteArray bytes(reinterpret_cast<const char*>(inputs[i].data()),
                               static_cast<qsizetype>(inputs[i].size() * sizeof(float)));
        if (!interpreter->copyToInputTensor(bytes, static_cast<int>(i))) {
            return std::nullopt;
        }
    }
    if (!interpreter->invoke()) {
        return std::nullopt;
    }
    std::vector<std::vector<float>> outputs;
    // Outputs are collected in the graph's output order, each as its byte count divided by four
    // floats.
    for (int i = 0; i < interpreter->outputCount(); ++i) {
        const auto tensor = interpreter->outputTensor(i);
        if (!tensor) {
            return std::nullopt;
        }
        std::vector<float> values(static_cast<size_t>(tensor->data.size()) / sizeof(float));
        std::memcpy(values.data(), tensor->data.constData(), static_cast<size_t>(tensor->data.size()));
        outputs.push_back(values);
    }
    return outputs;
}

// One operator from input tensor 0 (plus constants) to one output of `outShape`.
Graph single(int code, std::vector<int> inShape, std::vector<int> outShape,
             const std::function<std::vector<int>(Graph&)>& extraInputs = {}, int8_t optionsType = 0,
             std::vector<Buffer::Field> options = {}) {
    // Tensors are numbered in creation order: the input is 0, any constants from extraInputs
    // follow from 1, and the output comes last. InconsistentGraphs relies on tensors[1] being the
    // first constant.
    Graph g;
    const int in = g.tensor(std::move(inShape));
    std::vector<int> ins{in};
    if (extraInputs) {
        for (int t : extraInputs(g)) {
            ins.push_back(t);
        }
    }
    const int out = g.tensor(std::move(outShape));
    // An options type of 0 with no fields writes the operator without options.
    g.op(code, ins, {out}, optionsType, std::move(options));
    g.inputs = {in};
    g.outputs = {out};
    return g;
}

} // namespace

TEST(Interpreter, OperatorsComputeWhatTensorFlowDefines) {
    // ln 2 feeds the softmax case. With beta 2 the inputs 0 and ln2/2 become 0 and ln 2, whose
    // exponentials 1 and 2 normalise to 1/3 and 2/3.
    const float ln2 = std::log(2.0f);
    const struct {
        const char* name;
        Graph graph;
        std::vector<std::vector<float>> inputs;
        std::vector<float> expected;
    } cases[] = {
        {"3 × 3 convolution, stride 2, SAME pads only after (bottom, right)",
         single(
             CONV_2D, {1, 4, 4, 1}, {1, 2, 2, 1},
             [](Graph& g) {
                 // SAME padding at stride 2 needs one extra row and column, all placed after. The
                 // first output sums 1,2,3,5,6,7,9,10,11 = 54, plus the 0.5 bias gives 54.5. The
                 // second sums the six real cells 3,4,7,8,11,12 = 45, giving 45.5. The pool cases
                 // use the same windows: averages of 54/9 = 6 and 45/6 = 7.5 show that padded
                 // cells are not counted, and the maxima are 11, 12, 15, 16.
                 return std::vector<int>{g.floats({1, 3, 3, 1}, std::vector<float>(9, 1.0f)),
                                         g.floats({1}, {0.5f})};
             },
             Conv2D, strides(kSame, 2)),
         {iota(16)},
         {54.5f, 45.5f, 72.5f, 54.5f}},
        {"depthwise convolution with two outputs per channel",
         single(
             DEPTHWISE_CONV_2D, {1, 1, 1, 2}, {1, 1, 1, 4},
             [](Graph& g) {
                 // Each input channel c feeds outputs 2c and 2c+1: 1×1, 1×10, 2×100 and 2×1000.
                 return std::vector<int>{g.floats({1, 1, 1, 4}, {1, 10, 100, 1000})};
             },
             DepthwiseConv2D, strides(kSame, 1)),
         {{1, 2}},
         {1, 10, 200, 2000}},
        {"fully connected rows",
         single(FULLY_CONNECTED, {2, 3}, {2, 2},
                [](Graph& g) {
                    // Each output row is the input row times each weight row, plus a bias. [1,2,3]
                    // gives 1+10 = 11 and 2+3+20 = 25; [4,5,6] gives 14 and 31.
                    return std::vector<int>{g.floats({2, 3}, {1, 0, 0, 0, 1, 1}), g.floats({2}, {10, 20})};
                }),
         {iota(6)},
         {11, 25, 14, 31}},
        {"add with broadcasting and a fused ReLU",
         single(ADD, {1, 2, 2}, {1, 2, 2},
                [](Graph& g) {
                    // The constant is broadcast along the last axis: -1+0.5, 2+1, -3+0.5, 4+1, and
                    // ReLU then zeroes the two negatives.
                    return std::vector<int>{g.floats({2}, {0.5f, 1.0f})};
                },
                Add, {Buffer::scalar<int8_t>(0, kRelu)}),
         {{-1, 2, -3, 4}},
         {0, 3, 0, 5}},
        {"subtract",
         single(SUB, {3}, {3},
                [](Graph& g) {
                    return std::vector<int>{g.floats({3}, {1, 1, 1})};
                }),
         {{5, 0, -2}},
         {4, -1, -3}},
        {"maximum",
         single(MAXIMUM, {3}, {3}, [](Graph& g) { return std::vector<int>{g.floats({1}, {0.5f})}; }),
         {{0, 1, -2}},
         {0.5f, 1, 0.5f}},
        {"average pool, SAME: padding does not count",
         single(AVERAGE_POOL_2D, {1, 4, 4, 1}, {1, 2, 2, 1}, {}, Pool2D, pool(3, 2)),
         {iota(16)},
         {6, 7.5f, 12, 13.5f}},
        {"max pool, SAME",
         single(MAX_POOL_2D, {1, 4, 4, 1}, {1, 2, 2, 1}, {}, Pool2D, pool(3, 2)),
         {iota(16)},
         {11, 12, 15, 16}},
        {"pad with zeros",
         single(PAD, {1, 2}, {1, 5},
                [](Graph& g) {
                    // Paddings are (before, after) per dimension: none on the first, one before
                    // and two after on the second.
                    return std::vector<int>{g.ints({2, 2}, {0, 0, 1, 2})};
                }),
         {{3, 4}},
         {0, 3, 4, 0, 0}},
        {"strided slice, negative end",
         single(STRIDED_SLICE, {1, 5}, {1, 2},
                [](Graph& g) {
                    // On the second dimension the slice runs from 1 to -1, which counts from the
                    // end (index 4, exclusive), at stride 2. That takes indices 1 and 3, with
                    // values 1 and 3.
                    return std::vector<int>{g.ints({2}, {0, 1}), g.ints({2}, {1, -1}), g.ints({2}, {1, 2})};
                },
                StridedSlice, {}),
         {iota(5, 0)},
         {1, 3}},
        {"mean over height and width",
         single(MEAN, {1, 2, 2, 2}, {1, 2},
                [](Graph& g) {
                    // Averaging over axes 1 and 2 leaves one value per channel: (1+3+5+7)/4 = 4
                    // and (2+4+6+8)/4 = 5. Option field 0 set to 0 drops the reduced axes, giving
                    // shape [1, 2].
                    return std::vector<int>{g.ints({2}, {1, 2})};
                },
                Reducer, {Buffer::scalar<int8_t>(0, 0)}),
         {iota(8)},
         {4, 5}},
        {"softmax with beta 2",
         single(SOFTMAX, {1, 2}, {1, 2}, {}, Softmax, {Buffer::scalar<float>(0, 2.0f)}),
         {{0, ln2 / 2}},
         {1.0f / 3, 2.0f / 3}},
        {"PReLU: one slope per channel, alphas written [1, 1, C]",
         single(PRELU, {1, 2, 2}, {1, 2, 2},
                [](Graph& g) {
                    // Slopes follow the last axis: -4 × 0.5 = -2 and -4 × -2 = 8, while positive
                    // values pass through unchanged.
                    return std::vector<int>{g.floats({1, 1, 2}, {0.5f, -2.0f})};
                }),
         {{-4, -4, 3, 3}},
         {-2, 8, 3, 3}},
        {"transposed convolution, 3 × 3, stride 2, SAME: the full 5 × 5 cut after (bottom, right)",
         [] {
             // Each input pixel (i, j) adds its value to rows 2i..2i+2 and columns 2j..2j+2 of a 5
             // × 5 result, which is cut to 4 × 4 by dropping the last row and column. Cell (2, 2)
             // gets all four inputs, 1+2+3+4 = 10, and cell (0, 2) gets 1+2 = 3.
             Graph g;
             // The requested output shape is a constant passed as the first input, ahead of the
             // filter and the data.
             const int outShape = g.ints({4}, {1, 4, 4, 1});
             const int filter = g.floats({1, 3, 3, 1}, std::vector<float>(9, 1.0f));
             const int in = g.tensor({1, 2, 2, 1}), out = g.tensor({1, 4, 4, 1});
             g.op(TRANSPOSE_CONV, {outShape, filter, in}, {out}, TransposeConv, strides(kSame, 2));
             g.inputs = {in};
             g.outputs = {out};
             return g;
         }(),
         {iota(4)},
         {1, 1, 3, 2, 1, 1, 3, 2, 4, 4, 10, 6, 3, 3, 7, 4}},
        {"logistic", single(LOGISTIC, {2}, {2}), {{0, std::log(3.0f)}}, {0.5f, 0.75f}},
        {"ReLU6", single(RELU6, {3}, {3}), {{-1, 3, 9}}, {0, 3, 6}},
        {"bilinear resize, legacy sampling",
         single(RESIZE_BILINEAR, {1, 1, 2, 1}, {1, 1, 4, 1},
                [](Graph& g) {
                    // Legacy sampling reads source position x × 2/4, that is 0, 0.5, 1, 1.5.
                    // Positions past the last pixel clamp to it, giving 0, 5, 10, 10.
                    return std::vector<int>{g.ints({2}, {1, 4})};
                },
                ResizeBilinear, {}),
         {{0, 10}},
         {0, 5, 10, 10}},
        {"bilinear resize, half-pixel centres",
         single(RESIZE_BILINEAR, {1, 1, 2, 1}, {1, 1, 4, 1},
                [](Graph& g) {
                    // With field 3 set, positions are (x + 0.5) × 0.5 − 0.5, that is -0.25, 0.25,
                    // 0.75, 1.25. These clamp and interpolate to 0, 2.5, 7.5, 10.
                    return std::vector<int>{g.ints({2}, {1, 4})};
                },
                ResizeBilinear, {Buffer::scalar<int8_t>(3, 1)}),
         {{0, 10}},
         {0, 2.5f, 7.5f, 10}},
        {"bilinear resize, corners aligned",
         single(RESIZE_BILINEAR, {1, 1, 2, 1}, {1, 1, 4, 1},
                [](Graph& g) {
                    // With field 2 set, the scale is (2−1)/(4−1), so positions are 0, 1/3, 2/3, 1
                    // and the values 0, 10/3, 20/3, 10.
                    return std::vector<int>{g.ints({2}, {1, 4})};
                },
                ResizeBilinear, {Buffer::scalar<int8_t>(2, 1)}),
         {{0, 10}},
         {0, 10.0f / 3, 20.0f / 3, 10}},
        {"concatenation on the last axis",
         [] {
             Graph g;
             const int a = g.tensor({1, 2}), b = g.tensor({1, 1}), out = g.tensor({1, 3});
             // Axis -1 counts from the end and means the last axis.
             g.op(CONCATENATION, {a, b}, {out}, Concatenation, {Buffer::scalar<int32_t>(0, -1)});
             g.inputs = {a, b};
             g.outputs = {out};
             return g;
         }(),
         {{1, 2}, {3}},
         {1, 2, 3}},
        {"dequantised constant weights",
         [] {
             Graph g;
             const int in = g.tensor({2});
             // The quantised constant is appended by hand so it can carry a scale of 0.5 and a
             // zero point of 128. (0 − 128) × 0.5 = −64 and (255 − 128) × 0.5 = 63.5; adding the
             // input 1 gives −63 and 64.5.
             g.tensors.push_back({{2}, tflitetest::u8, {0, 255}, 0.5f, 128});
             const int quantised = static_cast<int>(g.tensors.size() - 1);
             const int weights = g.tensor({2}), out = g.tensor({2});
             // The dequantize op comes first, so its output already holds floats when the add
             // reads it.
             g.op(DEQUANTIZE, {quantised}, {weights});
             g.op(ADD, {in, weights}, {out}, Add, {});
             g.inputs = {in};
             g.outputs = {out};
             return g;
         }(),
         {{1, 1}},
         {-63, 64.5f}},
    };
    // Each case must produce exactly one output of the expected length, matched value by value
    // within 1e-5.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto outputs = run(c.graph, c.inputs);
        ASSERT_TRUE(outputs.has_value());
        ASSERT_EQ(outputs->size(), 1u);
        ASSERT_EQ(outputs->front().size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_NEAR(outputs->front()[i], c.expected[i], 1e-5f) << "value " << i;
        }
    }
}

TEST(Interpreter, SeveralOutputsComeBackInTheirOrder) {
    Graph g;
    const int in = g.tensor({2, 2});
    const int two = g.floats({1}, {2.0f});
    const int doubled = g.tensor({2, 2}), flat = g.tensor({4});
    // An options type of 0 writes MUL without options.
    g.op(MUL, {in, two}, {doubled}, 0, {});
    g.op(RESHAPE, {in}, {flat});
    g.inputs = {in};
    // The outputs are listed in the opposite order to the operators that compute them, so results
    // must follow g.outputs and not execution order.
    g.outputs = {flat, doubled};
    const auto outputs = run(g, {{1, 2, 3, 4}});
    ASSERT_TRUE(outputs.has_value());
    ASSERT_EQ(outputs->size(), 2u);
    EXPECT_EQ((*outputs)[0], std::vector<float>({1, 2, 3, 4}));
    EXPECT_EQ((*outputs)[1], std::vector<float>({2, 4, 6, 8}));
}

// A model whose declared shapes, data or wiring do not add up is refused at creation, so no step can write
// outside the buffers made for the declared shapes.
TEST(Interpreter, InconsistentGraphsAreRefused) {
    // Tensors are x = 0, y = 1 and o = 2, and both operands are graph inputs. The cases below
    // change one part of this valid graph.
    const auto add = [](std::vector<int> a, std::vector<int> b, std::vector<int> out) {
        Graph g;
        const int x = g.tensor(std::move(a)), y = g.tensor(std::move(b)), o = g.tensor(std::move(out));
        g.op(ADD, {x, y}, {o}, Add, {});
        g.inputs = {x, y};
        g.outputs = {o};
        return g;
    };
    const struct {
        const char* name;
        Graph graph;
    } cases[] = {
        {"an output declared larger than computed", add({2}, {2}, {3})},
        {"an output declared smaller than computed", add({2, 2}, {2}, {2})},
        {"shapes that do not broadcast", add({3}, {2}, {3})},
        {"an unknown operator", single(TANH, {2}, {2})},
        {"a constant with too few bytes",
         [] {
             Graph g = single(ADD, {3}, {3}, [](Graph& x) {
                 return std::vector<int>{x.floats({3}, {1, 2, 3})};
             });
             // Tensor 1 is the constant: three floats need 12 bytes, and it keeps only 8.
             g.tensors[1].data.resize(8);
             return g;
         }()},
        {"an operator reading a tensor nothing computed",
         [&add] {
             Graph g = add({2}, {2}, {2});
             // Tensor 1 is now neither a graph input nor produced by any operator.
             g.inputs = {0};
             return g;
         }()},
        {"an operator overwriting the input",
         [&add] {
             Graph g = add({2}, {2}, {2});
             // The add now writes into tensor 0, which is the graph's input.
             g.ops[0].outputs = {0};
             return g;
         }()},
        {"an operator naming a tensor past the end",
         [&add] {
             Graph g = add({2}, {2}, {2});
             // The graph has only three tensors, so index 7 is past the end.
             g.ops[0].inputs = {0, 7};
             return g;
         }()},
        {"a negative dimension", add({-2}, {2}, {2})},
        {"a convolution without strides", single(CONV_2D, {1, 2, 2, 1}, {1, 2, 2, 1},
                                                 [](Graph& g) {
                                                     // With no options written, the convolution has no
                                                     // strides to use.
                                                     return std::vector<int>{g.floats({1, 1, 1, 1}, {1})};
                                                 },
                                                 Conv2D, {})},
        {"a convolution whose filter is computed",
         [] {
             Graph g;
             const int in = g.tensor({1, 2, 2, 1}), filter = g.tensor({1, 1, 1, 1}),
                       out = g.tensor({1, 2, 2, 1});
             g.op(CONV_2D, {in, filter}, {out}, Conv2D, strides(kSame, 1));
             // The filter is listed as a graph input, so it arrives at run time and is not a
             // constant.
             g.inputs = {in, filter};
             g.outputs = {out};
             return g;
         }()},
        {"an integer input",
         [] {
             Graph g = single(RELU6, {2}, {2});
             // Tensor 0 is the input, and it is switched to 32-bit integers.
             g.tensors[0].type = tflitetest::i32;
             return g;
         }()},
        {"PReLU with one slope for two channels",
         single(PRELU, {1, 2}, {1, 2}, [](Graph& g) { return std::vector<int>{g.floats({1}, {0.5f})}; })},
        {"a strided slice with a shrink mask",
         single(STRIDED_SLICE, {1, 5}, {5},
                [](Graph& g) {
                    // Field 4 set to 1 asks for the shrink mask on dimension 0, and the declared
                    // output is [5].
                    return std::vector<int>{g.ints({2}, {0, 0}), g.ints({2}, {1, 5}), g.ints({2}, {1, 1})};
                },
                StridedSlice, {Buffer::scalar<int32_t>(4, 1)})},
    };
    // No inputs are passed. Every case must be refused somewhere along run().
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(run(c.graph, {}).has_value());
    }
}

// The same network written with other operators (1 × 1 convolutions as fully connected layers, pools as
// slices and maxima) gives the same answers, on one thread and on two.
TEST(Interpreter, BothFormsOfTheGenderNetworkMatchTheOriginal) {
    QFile file(testsupport::sourcePath(QStringLiteral("tests/analysis/data/parity/expected.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray crops =
        QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("crops")).toArray();
    ASSERT_GE(crops.size(), 3);
    const QString models[] = {modelPath(), testsupport::sourcePath(QStringLiteral(
                                               "tests/analysis/data/parity/face_model_fast.tflite"))};
    // Two models on one and on two threads make four runs, and each run covers every crop.
    for (const QString& model : models) {
        for (int threads : {1, 2}) {
            SCOPED_TRACE(
                qPrintable(QStringLiteral("%1 on %2 threads").arg(QFileInfo(model).fileName()).arg(threads)));
            auto interpreter = platform::Interpreter::create(model);
            ASSERT_NE(interpreter, nullptr);
            // The thread count is set before allocateTensors.
            interpreter->setNumThreads(threads);
            ASSERT_TRUE(interpreter->allocateTensors());
            for (const QJsonValue& entry : crops) {
                QFile crop(testsupport::sourcePath(QStringLiteral("tests/analysis/data/parity/") +
                                                   entry[QStringLiteral("file")].toString()));
                ASSERT_TRUE(crop.open(QIODevice::ReadOnly));
                const QByteArray rgb = crop.readAll();
                // A raw crop is 80 × 80 pixels of three bytes each, 19,200 bytes.
                ASSERT_EQ(rgb.size(), 80 * 80 * 3);
                QByteArray input(80 * 80 * 3 * 4, Qt::Uninitialized);
                auto* f = reinterpret_cast<float*>(input.data());
                for (int i = 0; i < 80 * 80; ++i) { // the model takes B, G, R ÷ 255
                    for (int k = 0; k < 3; ++k) {
                        // The byte order is reversed within each pixel: channel 0 takes byte 2 and
                        // channel 2 takes byte 0. Each value is scaled into [0, 1].
                        f[3 * i + k] = static_cast<float>(static_cast<uchar>(rgb[3 * i + 2 - k])) / 255.0f;
                    }
                }
                ASSERT_TRUE(interpreter->copyToInputTensor(input));
                ASSERT_TRUE(interpreter->invoke());
                const auto output = interpreter->outputTensor(0);
                ASSERT_TRUE(output.has_value());
                const auto* values = reinterpret_cast<const float*>(output->data.constData());
                const QJsonArray expected = entry[QStringLiteral("output")].toArray();
                // Both outputs must match the stored values within 1e-4.
                EXPECT_NEAR(values[0], expected[0].toDouble(), 1e-4);
                EXPECT_NEAR(values[1], expected[1].toDouble(), 1e-4);
            }
        }
    }
}

namespace {} // namespace

// A file of a few hundred bytes can declare tensors of a gigabyte each; such a model is refused when it is
// created, with a line that says why, before any of that memory is taken. A model within the budget runs.
TEST(Interpreter, ModelsAskingForTooMuchWorkingMemoryAreRefusedAtCreation) {
    // Builds links RELU6 steps, each writing a new tensor of the same shape, for links + 1 tensors
    // in all.
    const auto chain = [](std::vector<int> shape, int links) {
        Graph g;
        int x = g.tensor(shape);
        g.inputs = {x};
        for (int i = 0; i < links; ++i) {
            const int y = g.tensor(shape);
            g.op(RELU6, {x}, {y});
            x = y;
        }
        g.outputs = {x};
        return g;
    };
    const struct {
        const char* name;
        // [16384, 16384] floats is 16384 × 16384 × 4 bytes = 1 GiB. [8192, 4160] floats is
        // 136,314,880 bytes = 130 MiB.
        Graph graph;
    } cases[] = {
        {"one input of a gigabyte", chain({16384, 16384}, 1)},
        {"input and output of 130 MiB each", chain({8192, 4160}, 1)},
        {"a folded constant of a gigabyte from two rows of 64 KiB",
         [] {
             // Each constant holds 16384 floats, 64 KiB. Adding a row to a column broadcasts to a
             // 16384 × 16384 tensor of 1 GiB, and the second add needs another tensor of that
             // size.
             Graph g;
             const int in = g.tensor({1});
             const int row = g.floats({1, 16384}, std::vector<float>(16384, 1.0f));
             const int column = g.floats({16384, 1}, std::vector<float>(16384, 2.0f));
             const int folded = g.tensor({16384, 16384}), out = g.tensor({16384, 16384});
             g.op(ADD, {row, column}, {folded}, Add, {});
             g.op(ADD, {folded, in}, {out}, Add, {});
             g.inputs = {in};
             g.outputs = {out};
             return g;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QByteArray bytes = c.graph.serialize();
        // Every file stays under 160 KiB, so refusal must come from the declared shapes and not
        // from the file's own size.
        ASSERT_LT(bytes.size(), 160 * 1024);
        const QString path = writeFile(dir, QStringLiteral("greedy.tflite"), bytes);
        std::unique_ptr<platform::Interpreter> interpreter;
        // The console lines written during create are captured, and one of them must give the
        // reason in MiB.
        const QStringList console = consoleDuring([&] { interpreter = platform::Interpreter::create(path); });
        EXPECT_EQ(interpreter, nullptr);
        EXPECT_TRUE(console.join(QLatin1Char('\n')).contains(QLatin1String("MiB")))
            << qPrintable(console.join(QLatin1Char('\n')));
    }

    // Many tensors of 32 MiB whose lives do not overlap share buffers: within the budget, it runs.
    const auto within = run(chain({4096, 2048}, 12), {std::vector<float>(4096 * 2048, 7.0f)});
    // A [4096, 2048] float tensor is 32 MiB, and the chain declares 13 of them, 416 MiB if none
    // shared a buffer. RELU6 caps 7 at 6, so element 12345 of the last tensor must be 6.
    ASSERT_TRUE(within.has_value());
    EXPECT_EQ(within->front()[12345], 6.0f);
}
