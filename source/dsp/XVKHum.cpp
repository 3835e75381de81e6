#include "XVKHum.h"

#include <cmath>

namespace xvk
{

void XVKHum::generateSquare (double& phase, double samplePeriod, float* out, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        phase = phase + frequency * samplePeriod;
        phase = phase - std::floor (phase);
        out[i] = phase < 0.5 ? (float) level : (float) -level;
    }
}

void XVKHum::prepare (double newSampleRate, int newNumChannels)
{
    XVKEffect::prepare (newSampleRate, newNumChannels);
    samplePeriod = 1.0 / sampleRate;

    using C = juce::IIRCoefficients;
    const auto gain = [] (double exponent) { return (float) std::pow (10.0, exponent); };

    states.clear();

    for (int i = 0; i < numChannels; ++i)
    {
        auto* state = states.add (new HumChannel());
        state->colour[0].setCoefficients (C::makeHighPass (sampleRate, 150.0));
        state->colour[1].setCoefficients (C::makePeakFilter (sampleRate, 200.0, 1.0, gain (0.5)));
        state->colour[2].setCoefficients (C::makePeakFilter (sampleRate, 600.0, 5.0, gain (0.5)));
        state->colour[3].setCoefficients (C::makePeakFilter (sampleRate, 1000.0, 5.0, gain (0.45)));
        state->colour[4].setCoefficients (C::makePeakFilter (sampleRate, 1400.0, 5.0, gain (0.35)));
    }

    if (scratch.empty())
        reserveScratch (defaultScratchSize);
}

void XVKHum::release()
{
    states.clear();
}

void XVKHum::reserveScratch (int maximumBlockSize)
{
    scratch.assign ((size_t) juce::jmax (1, maximumBlockSize), 0.0f);
}

void XVKHum::renderHum (HumChannel& state, int numSamples) noexcept
{
    generateSquare (state.phase, samplePeriod, scratch.data(), numSamples);

    for (auto& filter : state.colour)
        filter.processPiece (scratch.data(), numSamples);
}

void XVKHum::finishBlock (HumChannel& state) noexcept
{
    for (auto& filter : state.colour)
        filter.finishBlock();
}

void XVKHum::processChannels (float** channels, int numSamples)
{
    // Nothing to run before prepare() or after release().
    auto* state = states[0];
    if (state == nullptr)
        return;

    const int chunk = getScratchSize();

    for (int start = 0; start < numSamples; start += chunk)
    {
        const int n = juce::jmin (chunk, numSamples - start);
        renderHum (*state, n);

        for (int ch = 0; ch < numChannels; ++ch)
            juce::FloatVectorOperations::add (channels[ch] + start, scratch.data(), n);
    }

    finishBlock (*state);
}

void XVKHum::processChannel (float* samples, int numSamples, int channel)
{
    auto* state = states[channel];
    if (state == nullptr)
        return;

    const int chunk = getScratchSize();

    for (int start = 0; start < numSamples; start += chunk)
    {
        const int n = juce::jmin (chunk, numSamples - start);
        renderHum (*state, n);
        juce::FloatVectorOperations::add (samples + start, scratch.data(), n);
    }

    finishBlock (*state);
}

} // namespace xvk
