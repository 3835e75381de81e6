// The AVX2 kernels: this file alone is compiled with -mavx2 -mfma and is
// only called after a processor check (VectorMath.cpp).

#if XVK_VECTOR_MATH_AVX2

#include "VectorMathKernels.h"

namespace xvk
{
namespace vectormath
{

using Avx2 = xsimd::fma3<xsimd::avx2>;

void tanhInPlaceAvx2 (double* values, int count) noexcept
{
    kernels::tanhInPlace<Avx2> (values, count);
}

void cubicSoftLimitInPlaceAvx2 (float* samples, int numSamples, float headroom) noexcept
{
    kernels::cubicSoftLimitInPlace<Avx2> (samples, numSamples, headroom);
}

} // namespace vectormath
} // namespace xvk

#endif
