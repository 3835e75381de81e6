/*
 * For each sample, whenever the position changes, installs base + position × span as each
 * coefficient, then runs the filter's raw single-sample step with those coefficients.
 */
#include "InterpolatedIIRFilter.h"

namespace xvk
{

void InterpolatedIIRFilter::setCoefficientRange (const juce::IIRCoefficients& quiet, const juce::IIRCoefficients& loud) noexcept
{
    for (int k = 0; k < 5; ++k)
    {
        base[k] = (double) quiet.coefficients[k];
        span[k] = (double) (loud.coefficients[k] - quiet.coefficients[k]);
    }

    // -1 lies outside 0 to 1, so the next sample at any position in that range reinstalls from the
    // new range.
    lastPosition = -1.0;
    forgetKnownSets();
}

float InterpolatedIIRFilter::processSample (float sample, double position) noexcept
{
    if (position != lastPosition)
    {
        // What setCoefficients does, without building a coefficient object per sample.
        const juce::SpinLock::ScopedLockType lock (processLock);

        for (int k = 0; k < 5; ++k)
            coefficients.coefficients[k] = (float) (base[k] + position * span[k]);

        active = true;
        // Remembering the position lets later samples at that same position skip the lock and the
        // coefficient rebuild.
        lastPosition = position;
    }

    return processSingleSampleRaw (sample);
}

} // namespace xvk
