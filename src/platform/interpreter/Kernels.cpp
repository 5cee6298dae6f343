/*
 * Implements the light float kernels declared in Kernels.h over dense row-major buffers. Two
 * helpers carry most of the work: stridesOf gives the row-major stride of each dimension, and
 * forEachIndex walks every element of a shape in order, passing both its flat offset and its index
 * vector. pad, stridedSlice, mean and broadcast turn that index vector into an offset in the other
 * tensor through strides. Callers pass output buffers already sized for the result; no function
 * here allocates its output or checks its shapes.
 */
#include "platform/interpreter/Kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace platform::kernels {

namespace {

// The last dimension has stride 1 and each earlier one the product of all later extents; shape
// {2,3,4} gives {12,4,1}, and an empty shape gives empty strides.
std::vector<size_t> stridesOf(const Shape& shape) {
    std::vector<size_t> strides(shape.size(), 1);
    for (int i = static_cast<int>(shape.size()) - 2; i >= 0; --i) {
        strides[i] = strides[i + 1] * static_cast<size_t>(shape[i + 1]);
    }
    return strides;
}

// Calls `visit(offset of each output element in order, index vector)` over a shape.
template <typename Visit> void forEachIndex(const Shape& shape, Visit visit) {
    // The index advances like an odometer: the last dimension increments and carries into earlier
    // ones, so {2,3} visits (0,0),(0,1),(0,2),(1,0)… with n from 0 to 5. An empty shape has a
    // count of 1 and gets one visit with an empty index; any zero extent gives no visits.
    const size_t total = count(shape);
    std::vector<int> index(shape.size(), 0);
    for (size_t n = 0; n < total; ++n) {
        visit(n, index);
        for (int d = static_cast<int>(shape.size()) - 1; d >= 0; --d) {
            if (++index[d] < shape[d]) {
                break;
            }
            index[d] = 0;
        }
    }
}

} // namespace

// An empty shape yields 1 (a scalar); any zero extent yields 0.
size_t count(const Shape& shape) {
    size_t n = 1;
    for (int d : shape) {
        n *= static_cast<size_t>(d);
    }
    return n;
}

void pad(const float* in, const Shape& inShape, const std::vector<int>& paddings, float* out) {
    // Each output extent grows by its before and after padding; inShape {2,3} with paddings
    // {1,0,0,2} gives {3,5}.
    Shape outShape(inShape.size());
    for (size_t d = 0; d < inShape.size(); ++d) {
        outShape[d] = inShape[d] + paddings[2 * d] + paddings[2 * d + 1];
    }
    // Cells that the copy below does not write keep this zero, which is the padding value.
    std::fill(out, out + count(outShape), 0.0f);
    const std::vector<size_t> outStrides = stridesOf(outShape);
    forEachIndex(inShape, [&](size_t n, const std::vector<int>& index) {
        size_t o = 0;
        for (size_t d = 0; d < index.size(); ++d) {
            // Each input element shifts by its before-padding in every dimension; in the example
            // above, input (0,0) lands at output (1,0), offset 5.
            o += static_cast<size_t>(index[d] + paddings[2 * d]) * outStrides[d];
        }
        out[o] = in[n];
    });
}

void stridedSlice(const float* in, const Shape& inShape, const std::vector<int>& begin,
                  const std::vector<int>& stride, const Shape& outShape, float* out) {
    const std::vector<size_t> inStrides = stridesOf(inShape);
    forEachIndex(outShape, [&](size_t n, const std::vector<int>& index) {
        size_t i = 0;
        for (size_t d = 0; d < index.size(); ++d) {
            // Output position k along a dimension reads input position begin + k × stride; begin 1
            // and stride 2 read 1, 3, 5.
            i += static_cast<size_t>(begin[d] + index[d] * stride[d]) * inStrides[d];
        }
        out[n] = in[i];
    });
}

void concatenate(const std::vector<const float*>& ins, const std::vector<Shape>& inShapes, int axis,
                 float* out) {
    // Every input is outer × (its axis length × inner) blocks; the output interleaves them per outer index.
    size_t outer = 1;
    for (int d = 0; d < axis; ++d) {
        outer *= static_cast<size_t>(inShapes.front()[d]);
    }
    // block[k] is input k's element count from the axis onward, and rowLength their sum. For axis
    // 1 with shapes {2,3} and {2,1}: outer 2, blocks 3 and 1, rowLength 4, so each output row
    // holds 3 values of the first input, then 1 of the second. outer comes from the first input,
    // so all inputs must share the leading extents.
    std::vector<size_t> block(ins.size());
    size_t rowLength = 0;
    for (size_t k = 0; k < ins.size(); ++k) {
        size_t b = 1;
        for (size_t d = static_cast<size_t>(axis); d < inShapes[k].size(); ++d) {
            b *= static_cast<size_t>(inShapes[k][d]);
        }
        block[k] = b;
        rowLength += b;
    }
    for (size_t o = 0; o < outer; ++o) {
        float* row = out + o * rowLength;
        for (size_t k = 0; k < ins.size(); ++k) {
            std::memcpy(row, ins[k] + o * block[k], block[k] * sizeof(float));
            row += block[k];
        }
    }
}

void pool2d(const float* in, const Shape& s, const Pool& p, const Shape& outShape, float* out) {
    const int n = s[0], h = s[1], w = s[2], c = s[3];
    const int oh = outShape[1], ow = outShape[2];
    std::vector<float> acc(static_cast<size_t>(c));
    for (int b = 0; b < n; ++b) {
        for (int oy = 0; oy < oh; ++oy) {
            // The window starts at oy × stride − padTop and is clipped to the input rows; stride
            // 2, padTop 1, filter 3 and oy 0 give y0 −1 and rows 0 to 1.
            const int y0 = oy * p.strideH - p.padTop;
            const int ys = std::max(0, y0), ye = std::min(h, y0 + p.filterH);
            for (int ox = 0; ox < ow; ++ox) {
                const int x0 = ox * p.strideW - p.padLeft;
                const int xs = std::max(0, x0), xe = std::min(w, x0 + p.filterW);
                // Starting at −infinity lets the first real pixel win the max; the average starts
                // from 0.
                std::fill(acc.begin(), acc.end(), p.average ? 0.0f : -std::numeric_limits<float>::infinity());
                for (int y = ys; y < ye; ++y) {
                    for (int x = xs; x < xe; ++x) {
                        const float* px = in + ((static_cast<size_t>(b) * h + y) * w + x) * c;
                        for (int k = 0; k < c; ++k) {
                            acc[k] = p.average ? acc[k] + px[k] : std::max(acc[k], px[k]);
                        }
                    }
                }
                // Only in-bounds pixels are counted; the floor of 1 avoids a division by zero, so
                // a window lying wholly in padding yields 0 for average and −infinity for max.
                const int cells = std::max(1, (ye - ys) * (xe - xs));
                float* o = out + ((static_cast<size_t>(b) * oh + oy) * ow + ox) * c;
                for (int k = 0; k < c; ++k) {
                    o[k] = p.average ? acc[k] / static_cast<float>(cells) : acc[k];
                }
            }
        }
    }
}

void mean(const float* in, const Shape& inShape, const std::vector<bool>& reduce, float* out) {
    Shape outShape;
    // Reduced dimensions are kept as extent 1, so output offsets follow the kept dimensions in
    // order.
    for (size_t d = 0; d < inShape.size(); ++d) {
        outShape.push_back(reduce[d] ? 1 : inShape[d]);
    }
    const size_t outCount = count(outShape);
    // cells is the number of inputs folded into each output value; shape {1,4,4,8} reducing
    // dimensions 1 and 2 gives outCount 8 and cells 16.
    const size_t cells = count(inShape) / std::max<size_t>(outCount, 1);
    // The sums are kept in double to limit rounding over many cells.
    std::vector<double> sums(outCount, 0.0);
    const std::vector<size_t> outStrides = stridesOf(outShape);
    forEachIndex(inShape, [&](size_t n, const std::vector<int>& index) {
        size_t o = 0;
        for (size_t d = 0; d < index.size(); ++d) {
            // A reduced dimension adds no offset, so elements differing only there add into the
            // same sum.
            o += reduce[d] ? 0 : static_cast<size_t>(index[d]) * outStrides[d];
        }
        sums[o] += in[n];
    });
    for (size_t o = 0; o < outCount; ++o) {
        out[o] = static_cast<float>(sums[o] / static_cast<double>(cells));
    }
}

void softmax(const float* in, const Shape& shape, float beta, float* out) {
    // Each row is one last-dimension vector; an empty shape counts as one row of one value, and a
    // zero last extent gives no rows.
    const size_t depth = shape.empty() ? 1 : static_cast<size_t>(shape.back());
    const size_t rows = depth ? count(shape) / depth : 0;
    for (size_t r = 0; r < rows; ++r) {
        const float* x = in + r * depth;
        float* y = out + r * depth;
        // Subtracting the row maximum keeps exp's argument at or below zero for a positive beta,
        // so it cannot overflow; the ratios are unchanged.
        const float top = *std::max_element(x, x + depth);
        float sum = 0.0f;
        for (size_t i = 0; i < depth; ++i) {
            y[i] = std::exp((x[i] - top) * beta);
            sum += y[i];
        }
        for (size_t i = 0; i < depth; ++i) {
            y[i] /= sum;
        }
    }
}

Shape broadcastShape(const Shape& a, const Shape& b) {
    // Shapes align at their trailing end and missing leading dimensions count as 1; {4,1,3} and
    // {5,1} give {4,5,3}, while {2,3} and {4} clash and give an empty shape.
    const size_t rank = std::max(a.size(), b.size());
    Shape out(rank);
    for (size_t i = 0; i < rank; ++i) {
        const int da = i < rank - a.size() ? 1 : a[i - (rank - a.size())];
        const int db = i < rank - b.size() ? 1 : b[i - (rank - b.size())];
        if (da != db && da != 1 && db != 1) {
            return {};
        }
        out[i] = da == 1 ? db : da;
    }
    return out;
}

void broadcast(const float* a, const Shape& aShape, const float* b, const Shape& bShape,
               const Shape& outShape, const std::function<float(float, float)>& op, float* out) {
    const size_t rank = outShape.size();
    // Pads a shape with leading 1s to the output rank and zeroes the stride of every extent-1
    // dimension, so the same element repeats along it; b {3} inside output {2,3} gets strides
    // {0,1}.
    const auto stridesFor = [&](const Shape& s) {
        Shape padded(rank - s.size(), 1);
        padded.insert(padded.end(), s.begin(), s.end());
        std::vector<size_t> strides = stridesOf(padded);
        for (size_t d = 0; d < rank; ++d) {
            if (padded[d] == 1) {
                strides[d] = 0;
            }
        }
        return strides;
    };
    const std::vector<size_t> sa = stridesFor(aShape);
    const std::vector<size_t> sb = stridesFor(bShape);
    forEachIndex(outShape, [&](size_t n, const std::vector<int>& index) {
        size_t ia = 0, ib = 0;
        for (size_t d = 0; d < rank; ++d) {
            ia += static_cast<size_t>(index[d]) * sa[d];
            ib += static_cast<size_t>(index[d]) * sb[d];
        }
        out[n] = op(a[ia], b[ib]);
    });
}

void clamp(float* data, size_t n, float low, float high) {
    for (size_t i = 0; i < n; ++i) {
        // The low bound is applied first, so if low exceeds high every value becomes high.
        data[i] = std::min(std::max(data[i], low), high);
    }
}

} // namespace platform::kernels
