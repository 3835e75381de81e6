#pragma once

// Kernels of VectorMath.h over one xsimd architecture; each instruction set's
// translation unit instantiates them with its own compiler flags.

#include <xsimd/xsimd.hpp>

#include <algorithm>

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

} // namespace kernels
} // namespace vectormath
} // namespace xvk
