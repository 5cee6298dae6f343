/*
 * Tabulates a function on a grid uniform in the square root of |x| up to `top`, one half for
 * positive and one for negative inputs, and reads it back by linear interpolation between
 * neighbouring entries. Single values go through operator(); apply runs an AVX2/FMA loop eight
 * lanes at a time when the processor has both, using the same clamp, index and half-offset steps,
 * and finishes the remainder with operator().
 */
#include "platform/filters/Curve.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VELUMO_HAVE_AVX2_PATH 1
#endif

namespace platform::filters {

// Entries 0 … N + 1 hold f(u²) and entries N + 2 … 2N + 3 hold f(−u²), u = i / scale.
Curve::Curve(const std::function<float(float)>& f, float top)
    : m_values(2 * (N + 2))
    , m_top(top)
    , m_scale(float(N) / std::sqrt(top)) {
    for (int i = 0; i <= N + 1; ++i) {
        // min(i, N) makes entries N and N + 1 of each half both hold f(±top).
        const double u = double(std::min(i, N)) / m_scale;
        m_values[size_t(i)] = f(float(u * u));
        m_values[size_t(i + N + 2)] = f(float(-u * u));
    }
}

float Curve::operator()(float c) const {
    const float clamped = std::min(std::fabs(c), m_top);
    const float u = std::sqrt(clamped) * m_scale;
    // Capping at N − 1 keeps i + 1 inside the half: c = top gives u ≈ N, whole = N − 1 and f ≈ 1,
    // so the result is entry N. With top = 1, c = −0.25 gives u = 2048 and i = 2048 + 4098 = 6146.
    const int whole = std::min(static_cast<int>(u), N - 1);
    const float f = u - static_cast<float>(whole);
    const size_t i = size_t(whole + (c < 0 ? N + 2 : 0));
    return m_values[i] + f * (m_values[i + 1] - m_values[i]);
}

namespace {

#ifdef VELUMO_HAVE_AVX2_PATH
__attribute__((target("avx2,fma"))) int applyAvx2(const float* table, float top, float scale, const float* in,
                                                  float* out, int n) {
    const __m256 zero = _mm256_setzero_ps();
    const __m256 signBit = _mm256_set1_ps(-0.0f);
    const __m256 vtop = _mm256_set1_ps(top);
    const __m256 vscale = _mm256_set1_ps(scale);
    const __m256i last = _mm256_set1_epi32(Curve::N - 1);
    const __m256i negativeHalf = _mm256_set1_epi32(Curve::N + 2);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 c = _mm256_loadu_ps(in + i);
        const __m256 clamped = _mm256_min_ps(_mm256_andnot_ps(signBit, c), vtop);
        const __m256 u = _mm256_mul_ps(_mm256_sqrt_ps(clamped), vscale);
        const __m256i whole = _mm256_min_epi32(_mm256_cvttps_epi32(u), last);
        const __m256 f = _mm256_sub_ps(u, _mm256_cvtepi32_ps(whole));
        const __m256i negative = _mm256_castps_si256(_mm256_cmp_ps(c, zero, _CMP_LT_OQ));
        const __m256i index = _mm256_add_epi32(whole, _mm256_and_si256(negative, negativeHalf));
        const __m256 a = _mm256_i32gather_ps(table, index, 4);
        const __m256 b = _mm256_i32gather_ps(table + 1, index, 4);
        _mm256_storeu_ps(out + i, _mm256_fmadd_ps(f, _mm256_sub_ps(b, a), a));
    }
    // A multiple of eight; apply finishes the rest with the scalar path.
    return i;
}

bool hasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return has;
}
#endif

} // namespace

void Curve::apply(const float* in, float* out, int n) const {
    int done = 0;
#ifdef VELUMO_HAVE_AVX2_PATH
    if (hasAvx2()) {
        done = applyAvx2(m_values.data(), m_top, m_scale, in, out, n);
    }
#endif
    // Each element is read before its slot is written, so in and out may alias.
    for (int i = done; i < n; ++i) {
        out[i] = (*this)(in[i]);
    }
}

} // namespace platform::filters
