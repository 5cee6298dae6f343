// A function of one value, tabulated for the fast path: 4096 steps on a square-root grid over 0 … `top` and
// the same over −top … 0 (fine near black, where the sRGB curve is steep), read with linear interpolation.
// Beyond ±`top` it holds its value there. On processors with AVX2 the table is read eight values at a time
// with gathers.
#pragma once

#include <functional>
#include <vector>

namespace platform::filters {

class Curve {
public:
    static constexpr int N = 4096;

    // f is evaluated once per table entry (about 8200 times) when the curve is made.
    Curve(const std::function<float(float)>& f, float top);

    // out[i] = f(in[i]); in and out may be the same array.
    void apply(const float* in, float* out, int n) const;
    float operator()(float c) const;

private:
    std::vector<float> m_values;
    float m_top;
    float m_scale; // N / sqrt(top)
};

} // namespace platform::filters
