#include "TransformerStages.h"

#include "NyquistGuard.h"
#include "StageHelpers.h"

#include <cmath>

namespace xvk
{

namespace
{
    /** A power of ten handed to the coefficient functions as a float gain. */
    float powerOfTen (double exponent) noexcept
    {
        return (float) std::pow (10.0, exponent);
    }

    juce::IIRCoefficients dornQuiet (double sampleRate) { return makeHighPassWithQ (sampleRate, 1.0, 42.0); }
    juce::IIRCoefficients dornLoud (double sampleRate)  { return makeHighPassWithQ (sampleRate, 0.7071, 18.0); }
    juce::IIRCoefficients pelkQuiet (double sampleRate) { return makeHighPassWithQ (sampleRate, 2.9, 42.0); }
    juce::IIRCoefficients pelkLoud (double sampleRate)  { return makeHighPassWithQ (sampleRate, 2.2, 18.0); }
    juce::IIRCoefficients cuvoQuiet (double sampleRate) { return makeLowShelfWithSlope (sampleRate, 18.0, 1.0, powerOfTen (-0.15)); }
    juce::IIRCoefficients cuvoLoud (double sampleRate)  { return makeLowShelfWithSlope (sampleRate, 18.0, 1.0, 1.0f); }

    const TransfoDesign dornDesign { dornQuiet, dornLoud, true,  1.5, 0.5, true,  42000.0, false };
    const TransfoDesign pelkDesign { pelkQuiet, pelkLoud, false, 1.4, 0.4, false, 0.0,     true };
    const TransfoDesign cuvoDesign { cuvoQuiet, cuvoLoud, false, 1.4, 0.4, false, 50000.0, true };
} // namespace

//==============================================================================
void InterpolatedIIRFilter::setCoefficientRange (const juce::IIRCoefficients& quiet, const juce::IIRCoefficients& loud) noexcept
{
    for (int k = 0; k < 5; ++k)
    {
        base[k] = (double) quiet.coefficients[k];
        span[k] = (double) (loud.coefficients[k] - quiet.coefficients[k]);
    }

    lastPosition = -1.0;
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
        lastPosition = position;
    }

    return processSingleSampleRaw (sample);
}

//==============================================================================
double TransformerStage::getTopShelfDecibels (double rate) const noexcept
{
    if (design.topShelfReferenceRate <= 0.0)
        return 0.0;

    const double ratio = rate / design.topShelfReferenceRate;
    return ratio * ratio;
}

void TransformerStage::prepare (double newSampleRate, int newNumChannels)
{
    XVKEffect::prepare (newSampleRate, newNumChannels);

    // 5 ms envelope; the flux integrator leaks with 2.5 ms.
    envelopePole = std::exp (-1.0 / (0.005 * sampleRate));
    fluxPole = std::exp (-1.0 / (0.0025 * sampleRate));

    const double p5 = envelopePole;
    coreScale = 300.0 / sampleRate;
    kneeCoefficient = 1.0 - p5;
    kneeScale = 100.0 / sampleRate;
    fluxWeight = 500.0 / sampleRate;

    const auto quiet = design.quietLevelFilter (sampleRate);
    const auto loud = design.loudLevelFilter (sampleRate);

    channels.clear();

    for (int i = 0; i < numChannels; ++i)
    {
        auto* channel = channels.add (new TransfoChannel());
        channel->levelFilter.setCoefficientRange (quiet, loud);
        channel->envelopeAttack = 1.0 - p5;
        channel->envelopeDecay = p5;
        channel->pole = fluxPole;

        if (design.peaks)
        {
            channel->highPeak.setCoefficients (juce::IIRCoefficients::makePeakFilter (sampleRate, belowNyquist (15000.0, sampleRate), 0.5, powerOfTen (0.05)));
            channel->lowPeak.setCoefficients (juce::IIRCoefficients::makePeakFilter (sampleRate, 200.0, 0.5, powerOfTen (0.075)));
        }

        if (design.topShelfReferenceRate > 0.0)
        {
            const auto gain = (float) juce::Decibels::decibelsToGain (getTopShelfDecibels (sampleRate));
            channel->topShelf.setCoefficients (makeHighShelfWithSlope (sampleRate, 0.45 * sampleRate, 0.1, gain));
        }
    }
}

void TransformerStage::processChannel (float* samples, int numSamples, int channel)
{
    // A channel that was never prepared passes through untouched.
    auto* found = channels[channel];
    if (found == nullptr)
        return;

    auto& state = *found;
    const bool shelf = design.topShelfReferenceRate > 0.0;

    if (design.peaks)
    {
        if (design.fixedBend) { if (shelf) processFused<true, true, true> (state, samples, numSamples);   else processFused<true, true, false> (state, samples, numSamples); }
        else                  { if (shelf) processFused<true, false, true> (state, samples, numSamples);  else processFused<true, false, false> (state, samples, numSamples); }
    }
    else
    {
        if (design.fixedBend) { if (shelf) processFused<false, true, true> (state, samples, numSamples);  else processFused<false, true, false> (state, samples, numSamples); }
        else                  { if (shelf) processFused<false, false, true> (state, samples, numSamples); else processFused<false, false, false> (state, samples, numSamples); }
    }

    if (design.trim)
        juce::FloatVectorOperations::multiply (samples, powerOfTen (0.02), numSamples);
}

template <bool peaks, bool fixedBend, bool topShelf>
void TransformerStage::processFused (TransfoChannel& state, float* samples, int numSamples) const noexcept
{
    const double attack = state.envelopeAttack, decay = state.envelopeDecay;
    const double k = coreScale, g = kneeCoefficient, q = kneeScale, w = fluxWeight, p = state.pole;
    const double outer = design.outer, bend = design.bend;

    double envelope = state.envelope;
    double a = state.integral, y = state.lastCurve, m = state.knee;
    auto highPeak = state.highPeak, lowPeak = state.lowPeak, shelf = state.topShelf;

    const auto level = [&] (float x) noexcept
    {
        envelope = std::abs ((double) x) * attack + decay * envelope;
        return rationalTanh (5.0 * envelope);
    };

    const auto rest = [&] (float s) noexcept
    {
        if constexpr (peaks)
            s = lowPeak.process (highPeak.process (s));

        float out;

        if constexpr (fixedBend)
        {
            a = (double) s + p * a;
            const double curve = outer * a - bend * std::tanh (k * a) / k;
            out = (float) (curve - p * y);
            y = curve;
        }
        else
        {
            const double x = (double) s;
            a = x + p * a;

            // The knee follows the flux plus the signal; floored so silence never divides by zero.
            m = std::abs (a * w + x) * g + (1.0 - g) * m;
            const double c = q / (m > 0.001 ? m : 0.001);

            const double curve = outer * a - bend * rationalTanh (c * a) / c;
            out = (float) (curve - p * y);
            y = curve;
        }

        if constexpr (topShelf)
            out = shelf.process (out);

        return out;
    };

    state.levelFilter.processFollowing (samples, numSamples, level, rest);

    // Where each filter's own processSamples() call would have flushed.
    if constexpr (peaks)
    {
        highPeak.finishBlock();
        lowPeak.finishBlock();
        state.highPeak = highPeak;
        state.lowPeak = lowPeak;
    }

    if constexpr (topShelf)
    {
        shelf.finishBlock();
        state.topShelf = shelf;
    }

    state.envelope = envelope;
    state.integral = a;
    state.lastCurve = y;

    if constexpr (! fixedBend)
        state.knee = m;
}

//==============================================================================
VantorDornTransfo::VantorDornTransfo() noexcept : TransformerStage (dornDesign) {}
VantorPelkTransfo::VantorPelkTransfo() noexcept : TransformerStage (pelkDesign) {}
VantorCUVOTransfo::VantorCUVOTransfo() noexcept : TransformerStage (cuvoDesign) {}

} // namespace xvk
