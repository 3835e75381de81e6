#pragma once

namespace xvk
{

/*  Memoryless curves over whole blocks, several samples per instruction.
    The library call it replaces (tanh) costs more than the filters around
    it; this runs a vector form of the same function in double precision,
    within a unit in the last place of the libm result.
    The widest instruction set the processor has is chosen once, at run time;
    each element's result depends only on its own value, never on its
    position in the block, so block sizes do not change the bits.
*/
namespace vectormath
{

/** values[i] = tanh (values[i]) for count doubles. */
void tanhInPlace (double* values, int count) noexcept;

/** Name of the instruction set in use, for benchmarks and reports. */
const char* instructionSetName() noexcept;

/** The same functions on the SSE2 baseline whatever the processor has, so
    tests see both forms on any machine. */
namespace baseline
{
void tanhInPlace (double* values, int count) noexcept;
} // namespace baseline

} // namespace vectormath
} // namespace xvk
