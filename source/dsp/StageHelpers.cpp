/*
 * Designs the stages' filter coefficients and runs two shared block paths. Each biquad designer
 * works in double, divides by a0 itself and hands the five values to fromNormalised to be packed
 * as float; both shelves share shelfTerms.
 */
#include "StageHelpers.h"

#include <cmath>

namespace xvk
{

namespace
{
    constexpr double pi = juce::MathConstants<double>::pi;

    // Expects values already divided by a0, in juce::IIRCoefficients' order b0, b1, b2, a1, a2.
    juce::IIRCoefficients fromNormalised (double b0, double b1, double b2, double a1, double a2) noexcept
    {
        juce::IIRCoefficients c;
        c.coefficients[0] = (float) b0;
        c.coefficients[1] = (float) b1;
        c.coefficients[2] = (float) b2;
        c.coefficients[3] = (float) a1;
        c.coefficients[4] = (float) a2;
        return c;
    }

    struct ShelfTerms
    {
        double A, c, beta;
    };

    ShelfTerms shelfTerms (double sampleRate, double frequency, double slope, float gain) noexcept
    {
        // A is taken in single precision, as JUCE's own shelf designs do.
        const float root = std::sqrt (gain);
        // A negative or NaN gain makes the sqrt NaN, which fails the test and gives A = 0, as a
        // zero gain does.
        const double A = root > 0.0f ? (double) root : 0.0;
        const double w0 = 2.0 * pi * std::max (frequency, 2.0) / sampleRate;
        // At slope 1 the (1/slope - 1) term drops out: gain 1 gives A = 1 and beta = sqrt(2) *
        // sin(w0).
        const double beta = std::sin (w0) * std::sqrt ((A * A + 1.0) * (1.0 / slope - 1.0) + 2.0 * A);
        return { A, std::cos (w0), beta };
    }
} // namespace

juce::IIRCoefficients makeHighPassWithQ (double sampleRate, double Q, double frequency) noexcept
{
    const double K = std::tan (pi * frequency / sampleRate);
    // N = 1/a0; the numerator N, -2N, N sums to zero at z = 1, so DC is blocked.
    const double N = 1.0 / (1.0 + K / Q + K * K);
    return fromNormalised (N, -2.0 * N, N, 2.0 * N * (K * K - 1.0), N * (1.0 - K / Q + K * K));
}

juce::IIRCoefficients makeLowPassWithQ (double sampleRate, double Q, double frequency) noexcept
{
    // K is the reciprocal of the high-pass K; the numerator N, 2N, N cancels at z = -1, blocking
    // Nyquist.
    const double K = 1.0 / std::tan (pi * frequency / sampleRate);
    const double N = 1.0 / (1.0 + K / Q + K * K);
    return fromNormalised (N, 2.0 * N, N, 2.0 * N * (1.0 - K * K), N * (1.0 - K / Q + K * K));
}

juce::IIRCoefficients makeLowShelfWithSlope (double sampleRate, double frequency, double slope, float gain) noexcept
{
    const auto [A, c, beta] = shelfTerms (sampleRate, frequency, slope, gain);
    // Gain 1 (A = 1) gives b0 = 1, b1 = a1 = -4c/a0 and b2 = a2, so the shelf is flat; the high
    // shelf below cancels the same way.
    const double a0 = (A + 1.0) + (A - 1.0) * c + beta;
    return fromNormalised (A * ((A + 1.0) - (A - 1.0) * c + beta) / a0,
                           2.0 * A * ((A - 1.0) - (A + 1.0) * c) / a0,
                           A * ((A + 1.0) - (A - 1.0) * c - beta) / a0,
                           -2.0 * ((A - 1.0) + (A + 1.0) * c) / a0,
                           ((A + 1.0) + (A - 1.0) * c - beta) / a0);
}

juce::IIRCoefficients makeHighShelfWithSlope (double sampleRate, double frequency, double slope, float gain) noexcept
{
    const auto [A, c, beta] = shelfTerms (sampleRate, frequency, slope, gain);
    const double a0 = (A + 1.0) - (A - 1.0) * c + beta;
    return fromNormalised (A * ((A + 1.0) + (A - 1.0) * c + beta) / a0,
                           -2.0 * A * ((A - 1.0) + (A + 1.0) * c) / a0,
                           A * ((A + 1.0) + (A - 1.0) * c - beta) / a0,
                           2.0 * ((A - 1.0) - (A + 1.0) * c) / a0,
                           ((A + 1.0) - (A - 1.0) * c - beta) / a0);
}

void OnePoleFilter::setCorner (double frequency, double sampleRate) noexcept
{
    // c0 + c1 = 1 keeps DC at unity; f = rate/(2 pi) gives t = e^-1 ≈ 0.368 and c0 ≈ 0.632.
    const double t = std::exp (-2.0 * pi * frequency / sampleRate);
    const double newC0 = 1.0 - t;
    setCoefficients (newC0, 1.0 - newC0);
}

void addSaturatedBoost (juce::IIRFilter& peak, float* x, float* scratch, int numSamples) noexcept
{
    // Only the final add changes x; the result is x + saturateBoost(peak(x) - x), while the peak's
    // memories advance over the copy.
    juce::FloatVectorOperations::copy (scratch, x, numSamples);
    peak.processSamples (scratch, numSamples);
    juce::FloatVectorOperations::subtract (scratch, x, numSamples);

    for (int i = 0; i < numSamples; ++i)
        scratch[i] = saturateBoost (scratch[i]);

    juce::FloatVectorOperations::add (x, scratch, numSamples);
}

void makeLowBoost (OnePoleFilter& lowpass, const float* x, float* scratch, int numSamples, float gain) noexcept
{
    juce::FloatVectorOperations::copy (scratch, x, numSamples);
    lowpass.processLowPass (scratch, numSamples);
    juce::FloatVectorOperations::multiply (scratch, gain, numSamples);
}

} // namespace xvk
