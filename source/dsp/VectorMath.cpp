#include "VectorMath.h"

#include "VectorMathKernels.h"

#include "AnalogPath.h"

#include <cmath>
#include <limits>

namespace xvk
{
namespace vectormath
{

#if XVK_VECTOR_MATH_AVX2
// VectorMathAvx2.cpp, compiled for AVX2 with FMA.
void tanhInPlaceAvx2 (double* values, int count) noexcept;
void cubicSoftLimitInPlaceAvx2 (float* samples, int numSamples, float headroom) noexcept;
#endif

namespace
{
    using kernels::powerThird;

    kernels::PowerOfThirdTables makePowerOfThirdTables() noexcept
    {
        kernels::PowerOfThirdTables tables {};

        for (int k = 0; k < 256; ++k)
        {
            const double entry = 1.0 + k / 256.0;
            tables.ofEntry[k] = std::pow (entry, powerThird);
            tables.inverseOfEntry[k] = 1.0 / entry;
            tables.ofTwoPower[k] = k >= 1 && k <= 254 ? std::pow (2.0, (k - 127) * powerThird)
                                                      : std::numeric_limits<double>::quiet_NaN();
        }

        // Binomial coefficients of (1 + f)^third.
        tables.series[0] = 1.0;
        for (int j = 1; j < 6; ++j)
            tables.series[j] = tables.series[j - 1] * (powerThird - (j - 1)) / j;

        return tables;
    }
} // namespace

// Filled while the library loads, never on the audio thread.
const kernels::PowerOfThirdTables kernels::powerOfThirdTables = makePowerOfThirdTables();

namespace
{
    struct Kernels
    {
        void (*tanhInPlace) (double*, int) noexcept;
        void (*cubicSoftLimitInPlace) (float*, int, float) noexcept;
        const char* name;
    };

    Kernels chooseKernels() noexcept
    {
       #if XVK_VECTOR_MATH_AVX2
        // libgcc's check also asks the system whether it saves the AVX registers.
        __builtin_cpu_init();

        if (__builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma"))
            return { tanhInPlaceAvx2, cubicSoftLimitInPlaceAvx2, "avx2+fma" };
       #endif

        return { kernels::tanhInPlace<xsimd::sse2>, kernels::cubicSoftLimitInPlace<xsimd::sse2>, "sse2" };
    }

    const Kernels& kernelsInUse() noexcept
    {
        static const Kernels chosen = chooseKernels();
        return chosen;
    }

    // Chosen while the library loads, not on the audio thread's first call.
    [[maybe_unused]] const Kernels& chosenAtLoad = kernelsInUse();
} // namespace

void tanhInPlace (double* values, int count) noexcept
{
    kernelsInUse().tanhInPlace (values, count);
}

namespace
{
    /** The soft limit's kernel over chunks, with the few inputs whose cube is
        subnormal (where powf's result keeps only a few bits, so a vector
        rounding differs by many ulps) taken by the plain chain. */
    void softLimitChunks (void (*kernel) (float*, int, float) noexcept, float* samples, int numSamples) noexcept
    {
        constexpr int chunk = 256;
        const float tiny = std::ldexp (analogHeadroom, -42);
        float input[chunk];

        for (int start = 0; start < numSamples; start += chunk)
        {
            float* x = samples + start;
            const int n = std::min (chunk, numSamples - start);
            std::copy (x, x + n, input);
            kernel (x, n, analogHeadroom);

            for (int i = 0; i < n; ++i)
                if (std::abs (input[i]) < tiny)
                    x[i] = softLimitSample (input[i]);
        }
    }
} // namespace

void softLimitToHeadroom (float* samples, int numSamples) noexcept
{
    softLimitChunks (kernelsInUse().cubicSoftLimitInPlace, samples, numSamples);
}

const char* instructionSetName() noexcept
{
    return kernelsInUse().name;
}

void baseline::tanhInPlace (double* values, int count) noexcept
{
    kernels::tanhInPlace<xsimd::sse2> (values, count);
}

void baseline::softLimitToHeadroom (float* samples, int numSamples) noexcept
{
    softLimitChunks (kernels::cubicSoftLimitInPlace<xsimd::sse2>, samples, numSamples);
}

} // namespace vectormath
} // namespace xvk
