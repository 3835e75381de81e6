#pragma once

// Kernels of VectorMath.h over one xsimd architecture; each instruction set's
// translation unit instantiates them with its own compiler flags.

#include <xsimd/xsimd.hpp>

#include <algorithm>
#include <cmath>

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

template <typename Arch>
void cubicSoftLimitInPlace (float* samples, int numSamples, float headroom) noexcept
{
    constexpr int chunk = 256;
    alignas (64) double wide[chunk];
    const float scale = 1.0f / headroom;

    // powf's exponent 0.33333334f as the double it is.
    const double third = (double) 0.33333334f;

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

        for (int i = 0; i < n; ++i)
            wide[i] = (double) (float) wide[i];

        mapDoubles<Arch> (wide, n, [third] (auto t) { return xsimd::pow (t, decltype (t) (third)); });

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
