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
        state = step (state);
        return (int) (state >> 49);
    }

    float nextSample() noexcept
    {
        return sampleOf (nextInt());
    }

    /** The noise value of a draw, single precision throughout. */
    static float sampleOf (int draw) noexcept
    {
        return ((float) draw / 32767.0f * 2.0f - 1.0f) * 3.5e-5f;
    }

    /** sampleOf() without the division: for draws 0..32767 the quotient
        taken in double as a product rounds to the same float (it is never
        within 2^-39 of a point halfway between two floats, and the product
        is a few 2^-53 from it). */
    static float quickSampleOf (int draw) noexcept
    {
        return ((float) ((double) draw * (1.0 / 32767.0)) * 2.0f - 1.0f) * 3.5e-5f;
    }

    /** Adds the next numSamples values: the same as nextSample() for each. */
    void addTo (float* samples, int numSamples) noexcept
    {
        int i = 0;

        if (numSamples >= 4)
        {
            // Four interleaved copies of the generator, each stepping four
            // draws at once: the same sequence, without every draw waiting
            // on the previous multiply.
            std::uint64_t s0 = step (state), s1 = step (s0), s2 = step (s1), s3 = step (s2);

            for (;;)
            {
                samples[i]     += quickSampleOf ((int) (s0 >> 49));
                samples[i + 1] += quickSampleOf ((int) (s1 >> 49));
                samples[i + 2] += quickSampleOf ((int) (s2 >> 49));
                samples[i + 3] += quickSampleOf ((int) (s3 >> 49));
                state = s3;
                i += 4;

                if (i + 4 > numSamples)
                    break;

                s0 = s0 * multiplier4 + increment4;
                s1 = s1 * multiplier4 + increment4;
                s2 = s2 * multiplier4 + increment4;
                s3 = s3 * multiplier4 + increment4;
            }
        }

        for (; i < numSamples; ++i)
            samples[i] += quickSampleOf (nextInt());
    }

    /** addTo() in its plain form: nextSample() for each, one draw after the
        other, the quotient a division. The same bits. */
    void addToPlain (float* samples, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
            samples[i] += nextSample();
    }

private:
    // 64-bit LCG (Knuth's MMIX constants); the top bits are the good ones.
    static constexpr std::uint64_t multiplier = 6364136223846793005ULL, increment = 1442695040888963407ULL;
    static std::uint64_t step (std::uint64_t s) noexcept { return s * multiplier + increment; }

    // Four steps at once: s -> multiplier^4 s + increment (multiplier^3 + ... + 1), mod 2^64.
    static constexpr std::uint64_t multiplier2 = multiplier * multiplier, increment2 = increment * multiplier + increment;
    static constexpr std::uint64_t multiplier4 = multiplier2 * multiplier2, increment4 = increment2 * multiplier2 + increment2;

    std::uint64_t state;
};

} // namespace xvk
