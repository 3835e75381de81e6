#pragma once

namespace xvk
{

/*  Memoryless curves over whole blocks, several samples per instruction.
    The library calls they replace (tanh, powf, tanhf) cost more than the
    filters around them; these run vector forms of the same functions, in
    double precision so each result is the correctly rounded one almost
    always (within a unit in the last place of the libm result otherwise).
    The widest instruction set the processor has is chosen once, at run time;
    each element's result depends only on its own value, never on its
    position in the block, so block sizes do not change the bits.
*/
namespace vectormath
{

/** values[i] = tanh (values[i]) for count doubles. */
void tanhInPlace (double* values, int count) noexcept;

/** The preamp's soft limit at the analog headroom (xvk::softLimitToHeadroom)
    for numSamples floats in place: the single-precision chain
    16 sign (x) tanhf (powf (|x| / 16, 3))^0.33333334 with each step rounded
    to float, within 4 ulps of libm's. Inputs whose cube falls below float's
    normal range (|x| < 2^-38) take the plain chain itself. */
void softLimitToHeadroom (float* samples, int numSamples) noexcept;

/** Name of the instruction set in use, for benchmarks and reports. */
const char* instructionSetName() noexcept;

/** The same functions on the SSE2 baseline whatever the processor has, so
    tests see both forms on any machine. */
namespace baseline
{
void tanhInPlace (double* values, int count) noexcept;
void softLimitToHeadroom (float* samples, int numSamples) noexcept;
} // namespace baseline

} // namespace vectormath
} // namespace xvk
