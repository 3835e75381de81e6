#pragma once

#include <cstdint>

namespace xvk
{

/** The faint white noise every module adds while its analog switch is on:
    uniform, +-3.5e-5 in the internal scale (about -89 dBFS peak).

    Each instance draws from its own generator, so the audio thread never
    touches the process-wide rand() (which takes a lock on some runtimes and
    is shared with the host). Draws are integers 0..32767 like rand()'s, and
    the scaling is done in single precision.
*/
class AnalogNoise
{
public:
    AnalogNoise() noexcept;
    explicit AnalogNoise (std::uint64_t seed) noexcept : state (seed) {}

    /** Next uniform integer in 0..32767. */
    int nextInt() noexcept
    {
        // 64-bit LCG (Knuth's MMIX constants); the top bits are the good ones.
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return (int) (state >> 49);
    }

    float nextSample() noexcept
    {
        return ((float) nextInt() / 32767.0f * 2.0f - 1.0f) * 3.5e-5f;
    }

    void addTo (float* samples, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
            samples[i] += nextSample();
    }

private:
    std::uint64_t state;
};

} // namespace xvk
