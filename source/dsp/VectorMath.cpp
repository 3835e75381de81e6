#include "VectorMath.h"

#include "VectorMathKernels.h"

namespace xvk
{
namespace vectormath
{

#if XVK_VECTOR_MATH_AVX2
// VectorMathAvx2.cpp, compiled for AVX2 with FMA.
void tanhInPlaceAvx2 (double* values, int count) noexcept;
#endif

namespace
{
    struct Kernels
    {
        void (*tanhInPlace) (double*, int) noexcept;
        const char* name;
    };

    Kernels chooseKernels() noexcept
    {
       #if XVK_VECTOR_MATH_AVX2
        // libgcc's check also asks the system whether it saves the AVX registers.
        __builtin_cpu_init();

        if (__builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma"))
            return { tanhInPlaceAvx2, "avx2+fma" };
       #endif

        return { kernels::tanhInPlace<xsimd::sse2>, "sse2" };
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

const char* instructionSetName() noexcept
{
    return kernelsInUse().name;
}

void baseline::tanhInPlace (double* values, int count) noexcept
{
    kernels::tanhInPlace<xsimd::sse2> (values, count);
}

} // namespace vectormath
} // namespace xvk
