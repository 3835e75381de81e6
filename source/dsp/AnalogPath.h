#pragma once

#include "AnalogNoise.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace xvk
{

/** Level inside the modules' analog path: the transformers are fed through a
    limit at +-16 in the internal scale. */
constexpr float analogHeadroom = 16.0f;

/** Entry of every module: scale each channel to the internal level (as a float
    factor) and, with the analog character on, add the white noise, channel by
    channel and sample by sample. */
inline void scaleAndAddNoise (float* const* channels, int numChannels, int numSamples,
                              float internalScale, bool analog, AnalogNoise& noise) noexcept
{
    for (int ch = 0; ch < numChannels; ++ch)
    {
        juce::FloatVectorOperations::multiply (channels[ch], internalScale, numSamples);

        if (analog)
            noise.addTo (channels[ch], numSamples);
    }
}

/** Hard limit at the analog headroom, ahead of a transformer stage. */
inline void clipToHeadroom (float* samples, int numSamples) noexcept
{
    juce::FloatVectorOperations::clip (samples, samples, -analogHeadroom, analogHeadroom, numSamples);
}

} // namespace xvk
