#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace xvk
{

/** A juce::IIRFilter's arithmetic one sample at a time, without its lock, so
    several filters can run in one per-sample loop. process() does what
    IIRFilter::processSamples() does per sample; finishBlock() flushes tiny
    memories as processSamples() does at the end of each call. */
struct FloatBiquad
{
    float c[5] {};
    float v1 = 0.0f, v2 = 0.0f;

    void setCoefficients (const juce::IIRCoefficients& design) noexcept
    {
        for (int k = 0; k < 5; ++k)
            c[k] = design.coefficients[k];
    }

    float process (float in) noexcept
    {
        const float out = c[0] * in + v1;
        v1 = c[1] * in - c[3] * out + v2;
        v2 = c[2] * in - c[4] * out;
        return out;
    }

    void finishBlock() noexcept
    {
        JUCE_SNAP_TO_ZERO (v1);
        JUCE_SNAP_TO_ZERO (v2);
    }
};

} // namespace xvk
