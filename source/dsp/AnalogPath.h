#pragma once

#include "AnalogNoise.h"
#include "XVKEffect.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace xvk
{

/** Level inside the modules' analog path: the transformers are fed through a
    limit at +-16 in the internal scale. */
constexpr float analogHeadroom = 16.0f;

/** Entry of every module: scale each channel (from sample index start) to
    the internal level (as a float factor) and, with the analog character on,
    add the white noise, channel by channel and sample by sample. */
inline void scaleAndAddNoise (float* const* channels, int numChannels, int start, int numSamples,
                              float internalScale, bool analog, AnalogNoise& noise) noexcept
{
    for (int ch = 0; ch < numChannels; ++ch)
    {
        juce::FloatVectorOperations::multiply (channels[ch] + start, internalScale, numSamples);

        if (analog)
            noise.addTo (channels[ch] + start, numSamples);
    }
}

/** Hard limit at the analog headroom, ahead of a transformer stage. */
inline void clipToHeadroom (float* samples, int numSamples) noexcept
{
    juce::FloatVectorOperations::clip (samples, samples, -analogHeadroom, analogHeadroom, numSamples);
}

/** Exit of the modules that clip hard: with the analog character on, every
    channel (from sample index start) is limited at the headroom and runs
    through the module's transformer; then all go back to the outside scale. */
inline void leaveAnalogPath (float* const* channels, int numChannels, int start, int numSamples,
                             bool analog, XVKEffect& transformer, float unscale) noexcept
{
    if (analog)
    {
        for (int ch = 0; ch < numChannels; ++ch)
            clipToHeadroom (channels[ch] + start, numSamples);

        transformer.processEachChannel (channels, numChannels, start, numSamples);
    }

    for (int ch = 0; ch < numChannels; ++ch)
        juce::FloatVectorOperations::multiply (channels[ch] + start, unscale, numSamples);
}

} // namespace xvk
