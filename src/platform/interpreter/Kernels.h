// The interpreter's own float kernels for the light operators (the heavy ones run on XNNPACK): padding,
// strided slices, concatenation, pooling, means, softmax, broadcasting element-wise arithmetic and
// dequantisation. Tensors are dense, row-major (NHWC for images). Callers check shapes first; these
// functions assume them valid.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace platform::kernels {

using Shape = std::vector<int>;

size_t count(const Shape& shape);

// Zero padding; `paddings` holds (before, after) per dimension.
void pad(const float* in, const Shape& inShape, const std::vector<int>& paddings, float* out);

// begin/end/strides already resolved per dimension (positive strides, end exclusive, clamped).
void stridedSlice(const float* in, const Shape& inShape, const std::vector<int>& begin,
                  const std::vector<int>& stride, const Shape& outShape, float* out);

void concatenate(const std::vector<const float*>& ins, const std::vector<Shape>& inShapes, int axis,
                 float* out);

// Max or average pooling of an NHWC tensor with explicit top/left padding; the average counts only the
// input pixels inside the window (padding does not dilute it).
struct Pool {
    int filterH, filterW, strideH, strideW, padTop, padLeft;
    bool average;
};
void pool2d(const float* in, const Shape& inShape, const Pool& p, const Shape& outShape, float* out);

// Mean over the flagged dimensions; the output has the other dimensions in order.
void mean(const float* in, const Shape& inShape, const std::vector<bool>& reduce, float* out);

// Softmax along the last dimension with the given beta.
void softmax(const float* in, const Shape& shape, float beta, float* out);

// Element-wise op with NumPy broadcasting; `outShape` is the broadcast shape.
void broadcast(const float* a, const Shape& aShape, const float* b, const Shape& bShape,
               const Shape& outShape, const std::function<float(float, float)>& op, float* out);

// The broadcast shape of two shapes, or empty when they do not broadcast.
Shape broadcastShape(const Shape& a, const Shape& b);

void clamp(float* data, size_t n, float low, float high);

} // namespace platform::kernels
