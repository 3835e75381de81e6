#pragma once

#include "AnalogNoise.h"
#include "NonFinite.h"
#include "XVKEffect.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace xvk
{

/** Level inside the modules' analog path: the transformers are fed through a
    limit at +-16 in the internal scale. */
constexpr float analogHeadroom = 16.0f;

/** Entry of every module: scale each channel (from sample index start) to
    the internal level (as a float factor) and, with the analog character on,
    add the white noise (in its plain form where plain), channel by channel
    and sample by sample. */
inline void scaleAndAddNoise (float* const* channels, int numChannels, int start, int numSamples,
                              float internalScale, bool analog, bool plain, AnalogNoise& noise) noexcept
{
    for (int ch = 0; ch < numChannels; ++ch)
    {
        juce::FloatVectorOperations::multiply (channels[ch] + start, internalScale, numSamples);

        if (analog && plain)
            noise.addToPlain (channels[ch] + start, numSamples);
        else if (analog)
            noise.addTo (channels[ch] + start, numSamples);
    }
}

/** Hard limit at the analog headroom, ahead of a transformer stage. */
inline void clipToHeadroom (float* samples, int numSamples) noexcept
{
    juce::FloatVectorOperations::clip (samples, samples, -analogHeadroom, analogHeadroom, numSamples);
}

/** Soft limit at the analog headroom, in the plain form (single precision,
    libm's powf and tanhf): 16 sign(x) tanh((|x|/16)^3)^(1/3). Transparent
    well below 16, reaching it only asymptotically. */
inline float softLimitSample (float x) noexcept
{
    const float cube = std::pow (std::abs (x) * (1.0f / analogHeadroom), 3.0f);
    const float shaped = analogHeadroom * std::pow (std::tanh (cube), 0.33333334f);
    return x < 0.0f ? -shaped : shaped;
}

/** softLimitSample() sample by sample; vectormath::softLimitToHeadroom() is
    its quicker form. */
inline void softLimitToHeadroom (float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        samples[i] = softLimitSample (samples[i]);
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

/** Entry check of every module: NaN and infinite samples in the first
    numChannels channels count as silence. Blocks without them are only read. */
inline void silenceNonFiniteInput (juce::AudioBuffer<float>& buffer, int numChannels) noexcept
{
    const int numSamples = buffer.getNumSamples();

    if (buffer.hasBeenCleared())
        return;

    for (int ch = 0; ch < juce::jmin (numChannels, buffer.getNumChannels()); ++ch)
        if (! allFinite (buffer.getReadPointer (ch), numSamples))
            silenceNonFinite (buffer.getWritePointer (ch), numSamples);
}

/** Exit check of every module: NaN or infinite output samples (which even
    finite input can produce by overflowing) become silence, and a stage whose
    memories went non-finite starts again from rest, so one bad block cannot
    silence or flood the module for good. */
template <size_t numStages>
void recoverFromNonFinite (float* const* channels, int numChannels, int start, int numSamples,
                           XVKEffect* const (&stages)[numStages]) noexcept
{
    silenceNonFinite (channels, numChannels, start, numSamples);

    for (auto* stage : stages)
        if (! stage->hasFiniteState())
            stage->resetState();
}

} // namespace xvk
