#pragma once

#include "Relaxed.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace xvk
{

/** Second-order bilinear high-pass with an explicit Q. Arguments in this order. */
juce::IIRCoefficients makeHighPassWithQ (double sampleRate, double Q, double frequency) noexcept;

/** Second-order bilinear low-pass with an explicit Q. Arguments in this order. */
juce::IIRCoefficients makeLowPassWithQ (double sampleRate, double Q, double frequency) noexcept;

/** Cookbook shelves with a shelf slope S instead of a Q. The gain is linear
    (the shelf reaches exactly this gain); frequencies below 2 Hz count as 2 Hz. */
juce::IIRCoefficients makeLowShelfWithSlope (double sampleRate, double frequency, double slope, float gain) noexcept;
juce::IIRCoefficients makeHighShelfWithSlope (double sampleRate, double frequency, double slope, float gain) noexcept;

/** Cheap tanh stand-in that meets +-1 continuously at +-3. */
template <typename T>
constexpr T rationalTanh (T x) noexcept
{
    if (x < T (-3)) return T (-1);
    if (x > T (3))  return T (1);
    const T x2 = x * x;
    return x * (x2 + T (27)) / (T (9) * x2 + T (27));
}

/** What the analog character makes of an equaliser boost's contribution d:
    nine tenths pass, one tenth goes through rationalTanh around a small
    offset (taken out again), which bends large boosts asymmetrically. In
    single precision; Sample is float or several channels' floats. */
template <typename Sample>
Sample saturateBoost (Sample d) noexcept
{
    return Sample (0.9f) * d + Sample (0.1f) * (rationalTanh (d + Sample (0.01f)) - Sample (0.01f));
}

/** Adds a peak filter's contribution to a block through saturateBoost():
    the peak runs over a copy of x (scratch, at least numSamples long), the
    input is taken off again, and what is left is saturated and added. */
void addSaturatedBoost (juce::IIRFilter& peak, float* x, float* scratch, int numSamples) noexcept;

/** One sample of the same boost path, for the stages' fused loops. A peak
    known to be flat is not run: it adds only the saturator's resting offset,
    restBoost = saturateBoost (0). */
template <bool flatPeak, bool saturate, typename Sample, typename Peak>
Sample boostSample ([[maybe_unused]] Peak& peak, Sample s, [[maybe_unused]] Sample restBoost) noexcept
{
    if constexpr (flatPeak && saturate)
        return s + restBoost;
    else if constexpr (flatPeak)
        return s;
    else if constexpr (saturate)
        return s + saturateBoost (peak.process (s) - s);
    else
        return peak.process (s);
}

/** One-pole section y = c0*x + c1*y with a double memory; the output is rounded
    to float per sample. The high-pass form returns x - y. */
struct OnePoleFilter
{
    // Written by parameter changes, read by the audio thread.
    Relaxed<double> c0 { 1.0 };
    Relaxed<double> c1 { 0.0 };
    double y = 0.0;

    void setCoefficients (double newC0, double newC1) noexcept
    {
        c0.set (newC0);
        c1.set (newC1);
    }

    /** Corner f: t = exp(-2 pi f / rate), c0 = 1 - t, c1 = 1 - c0. */
    void setCorner (double frequency, double sampleRate) noexcept;

    void processLowPass (float* samples, int numSamples) noexcept
    {
        const double a = c0.get(), b = c1.get();
        double m = y;
        for (int i = 0; i < numSamples; ++i)
        {
            m = a * (double) samples[i] + b * m;
            samples[i] = (float) m;
        }
        y = m;
    }

    void processHighPass (float* samples, int numSamples) noexcept
    {
        const double a = c0.get(), b = c1.get();
        double m = y;
        for (int i = 0; i < numSamples; ++i)
        {
            const double x = (double) samples[i];
            m = a * x + b * m;
            samples[i] = (float) (x - m);
        }
        y = m;
    }
};

/** The parallel low-boost path of a block: scratch becomes the low-passed
    copy of x times gain, for the caller to add where its circuit does. */
void makeLowBoost (OnePoleFilter& lowpass, const float* x, float* scratch, int numSamples, float gain) noexcept;

} // namespace xvk
