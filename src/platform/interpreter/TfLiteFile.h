// Reads a TensorFlow Lite flat-buffer (schema version 3) into plain data: tensors with their shapes and
// constant bytes, operators with their inputs, outputs and options. Only what the interpreter runs is read;
// every offset is checked against the file, so a damaged or hostile file gives an error, never a read past
// its end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::tflite {

enum class TensorType : int { float32 = 0, float16 = 1, int32 = 2, uint8 = 3, int64 = 4, int8 = 9 };

// Builtin operator codes of the TFLite schema that the interpreter knows.
enum class Op : int {
    add = 0,
    averagePool2d = 1,
    concatenation = 2,
    conv2d = 3,
    depthwiseConv2d = 4,
    dequantize = 6,
    fullyConnected = 9,
    logistic = 14,
    maxPool2d = 17,
    mul = 18,
    relu = 19,
    relu6 = 21,
    reshape = 22,
    resizeBilinear = 23,
    softmax = 25,
    pad = 34,
    mean = 40,
    sub = 41,
    stridedSlice = 45,
    prelu = 54,
    maximum = 55,
    transposeConv = 67,
};

enum class Padding : int { same = 0, valid = 1 };
enum class Activation : int { none = 0, relu = 1, reluN1To1 = 2, relu6 = 3 };

struct Tensor {
    std::string name;
    std::vector<int> shape;
    TensorType type = TensorType::float32;
    // The constant's bytes (empty for tensors computed at run time).
    std::vector<uint8_t> data;
    bool constant = false;
    // Affine quantisation of a uint8/int8 tensor: real = scale · (q − zeroPoint).
    std::optional<float> scale;
    int64_t zeroPoint = 0;
};

// The options of every supported operator in one record; each operator reads the fields it has.
struct Options {
    Padding padding = Padding::same;
    int strideW = 1;
    int strideH = 1;
    int dilationW = 1;
    int dilationH = 1;
    int filterW = 1;
    int filterH = 1;
    int depthMultiplier = 1;
    Activation activation = Activation::none;
    int axis = 0;
    float beta = 1.0f;
    bool alignCorners = false;
    bool halfPixelCenters = false;
    bool keepDims = false;
    bool keepNumDims = false;
    int beginMask = 0;
    int endMask = 0;
    int ellipsisMask = 0;
    int newAxisMask = 0;
    int shrinkAxisMask = 0;
};

struct Operator {
    int code = -1;           // builtin code; a custom operator is -1
    std::vector<int> inputs; // −1 for an absent optional input
    std::vector<int> outputs;
    Options options;
};

struct Model {
    std::string description;
    std::vector<Tensor> tensors;
    std::vector<Operator> operators;
    std::vector<int> inputs;
    std::vector<int> outputs;
};

// Parses `bytes`; on failure answers nullopt and puts the reason in `error`.
std::optional<Model> parse(const uint8_t* bytes, size_t size, std::string& error);

const char* opName(int code);
size_t typeSize(TensorType type);

} // namespace platform::tflite
