#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace xvk
{

/** A JUCE IIRFilter that can take one block in several pieces.

    JUCE's processSamples() flushes tiny memories to zero at the end of every
    call, so cutting a block into calls changes the result. Here each piece runs
    JUCE's own per-sample arithmetic without that flush, and finishBlock() does
    it once, so any split of a block gives exactly one processSamples() call.
*/
class ChunkedIIRFilter : public juce::IIRFilter
{
public:
    void processPiece (float* samples, int numSamples) noexcept
    {
        const juce::SpinLock::ScopedLockType lock (processLock);

        if (! active)
            return;

        const auto c0 = coefficients.coefficients[0];
        const auto c1 = coefficients.coefficients[1];
        const auto c2 = coefficients.coefficients[2];
        const auto c3 = coefficients.coefficients[3];
        const auto c4 = coefficients.coefficients[4];
        auto lv1 = v1, lv2 = v2;

        for (int i = 0; i < numSamples; ++i)
        {
            const auto in = samples[i];
            const auto out = c0 * in + lv1;
            samples[i] = out;

            lv1 = c1 * in - c3 * out + lv2;
            lv2 = c2 * in - c4 * out;
        }

        v1 = lv1;
        v2 = lv2;
    }

    /** Ends a block as processSamples() would. */
    void finishBlock() noexcept
    {
        const juce::SpinLock::ScopedLockType lock (processLock);

        if (active)
        {
            JUCE_SNAP_TO_ZERO (v1);
            JUCE_SNAP_TO_ZERO (v2);
        }
    }
};

} // namespace xvk
