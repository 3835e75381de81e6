#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace xvk
{

/*  Guards against NaN and infinite samples. A host or a faulty plug-in ahead
    of us may hand over such values; once inside, they would stick in the
    recursive filters, capacitors and integrators for good. The checks are one
    cheap pass per block (integer operations the compiler vectorises); any
    per-sample repair runs only in a block that needs it, and finite samples
    are never touched.
*/

/** True when every sample of the block is finite. */
inline bool allFinite (const float* samples, int numSamples) noexcept
{
    // An all-ones exponent (NaN or infinity) plus one carries into the top bit;
    // no finite exponent does.
    std::uint32_t carry = 0;

    for (int i = 0; i < numSamples; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, samples + i, sizeof (bits));
        carry |= (bits & 0x7f800000u) + 0x00800000u;
    }

    return (carry & 0x80000000u) == 0;
}

/** Replaces every NaN or infinite sample with silence; returns true when the
    block held one. */
inline bool silenceNonFinite (float* samples, int numSamples) noexcept
{
    if (allFinite (samples, numSamples))
        return false;

    for (int i = 0; i < numSamples; ++i)
        if (! std::isfinite (samples[i]))
            samples[i] = 0.0f;

    return true;
}

/** silenceNonFinite() on channels 0 .. numChannels - 1 from sample index start. */
inline bool silenceNonFinite (float* const* channels, int numChannels, int start, int numSamples) noexcept
{
    bool found = false;

    for (int ch = 0; ch < numChannels; ++ch)
        found = silenceNonFinite (channels[ch] + start, numSamples) || found;

    return found;
}

/** True when all the values are finite; for checking a stage's memories once
    per block (a sum of zero-weighted values is NaN as soon as one is not). */
template <typename... Values>
constexpr bool allFiniteValues (Values... values) noexcept
{
    return ((0.0 * (double) values) + ... + 0.0) == 0.0;
}

} // namespace xvk
