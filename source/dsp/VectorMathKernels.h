#pragma once

// Kernels of VectorMath.h over one xsimd architecture; each instruction set's
// translation unit instantiates them with its own compiler flags.

#include <xsimd/xsimd.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace xvk
{
namespace vectormath
{
namespace kernels
{

/** Applies f (batch) to count doubles in place; a short tail runs padded in
    a full batch, so every element sees the same arithmetic. */
template <typename Arch, typename Function>
void mapDoubles (double* values, int count, Function&& f) noexcept
{
    using Batch = xsimd::batch<double, Arch>;
    constexpr int width = (int) Batch::size;
    int i = 0;

    for (; i + width <= count; i += width)
        f (Batch::load_unaligned (values + i)).store_unaligned (values + i);

    if (i < count)
    {
        alignas (64) double tail[width] {};
        std::copy (values + i, values + count, tail);
        f (Batch::load_aligned (tail)).store_aligned (tail);
        std::copy (tail, tail + (count - i), values + i);
    }
}

template <typename Arch>
void tanhInPlace (double* values, int count) noexcept
{
    mapDoubles<Arch> (values, count, [] (auto x) { return xsimd::tanh (x); });
}

/** powf's exponent 0.33333334f as the double it is. */
constexpr double powerThird = (double) 0.33333334f;

/** Tables for powerOfThird(), filled once while the library loads
    (VectorMath.cpp). A positive float t = 2^e m, with m = m_k (1 + f) for
    m_k = 1 + k/256 from m's top eight bits, has
    t^third = (2^e)^third m_k^third (1 + f)^third, and 0 <= f < 2^-8 keeps the
    binomial series of the last factor short. */
struct PowerOfThirdTables
{
    double ofEntry[256];         // m_k^third
    double inverseOfEntry[256];  // 1 / m_k
    double ofTwoPower[256];      // (2^(e - 127))^third by biased exponent (1..254)
    double series[6];            // (1 + f)^third to the f^5 term; the next is below 2^-53
};

extern const PowerOfThirdTables powerOfThirdTables;

/** pow (t, 0.33333334f) in double for a float t >= 0: a few double roundings
    from the exact power, so it rounds to the correctly rounded float but
    within a hair of a tie. Zero, subnormal and non-finite t take pow(). */
inline double powerOfThird (float t) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &t, sizeof bits);
    const std::uint32_t biased = bits >> 23;

    if (biased == 0 || biased >= 255)
        return std::pow ((double) t, powerThird);

    const auto& tables = powerOfThirdTables;
    const std::uint32_t entry = (bits >> 15) & 0xff;
    const std::uint32_t unitBits = (bits & 0x7fffff) | 0x3f800000;
    float unit;
    std::memcpy (&unit, &unitBits, sizeof unit);

    const double f = (double) unit * tables.inverseOfEntry[entry] - 1.0;
    const double* c = tables.series;
    const double series = c[0] + f * (c[1] + f * (c[2] + f * (c[3] + f * (c[4] + f * c[5]))));
    return tables.ofTwoPower[biased] * tables.ofEntry[entry] * series;
}

template <typename Arch>
void cubicSoftLimitInPlace (float* samples, int numSamples, float headroom) noexcept
{
    constexpr int chunk = 256;
    alignas (64) double wide[chunk];
    const float scale = 1.0f / headroom;

    for (int start = 0; start < numSamples; start += chunk)
    {
        float* x = samples + start;
        const int n = std::min (chunk, numSamples - start);

        // The cube from the exact double square, rounded to float as powf's result.
        for (int i = 0; i < n; ++i)
        {
            const double a = (double) (std::abs (x[i]) * scale);
            wide[i] = (double) (float) (a * a * a);
        }

        mapDoubles<Arch> (wide, n, [] (auto c) { return xsimd::tanh (c); });

        // The tanh rounded to float as tanhf's result, then its power.
        for (int i = 0; i < n; ++i)
            wide[i] = powerOfThird ((float) wide[i]);

        for (int i = 0; i < n; ++i)
        {
            const float shaped = headroom * (float) wide[i];
            x[i] = x[i] < 0.0f ? -shaped : shaped;
        }
    }
}

} // namespace kernels
} // namespace vectormath
} // namespace xvk
