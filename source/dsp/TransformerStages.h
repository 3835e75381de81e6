#pragma once

#include "FloatBiquad.h"
#include "XVKEffect.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace xvk
{

/** A JUCE IIRFilter whose coefficients glide linearly between two designs.

    Position 0 gives the first set, 1 the second, anything between the
    coefficients moved linearly (not a blend of two outputs). Coefficients are
    reinstalled only when the position changes.
*/
class InterpolatedIIRFilter : public juce::IIRFilter
{
public:
    /** The span is taken between the float coefficient sets, so the ends are
        exactly the two designs as float filters would have them. */
    void setCoefficientRange (const juce::IIRCoefficients& quiet, const juce::IIRCoefficients& loud) noexcept;

    float processSample (float sample, double position) noexcept;

    /** processSample (x, positionFor (x)) for each sample in turn, taking the
        lock once per block instead of at every coefficient change. */
    template <typename PositionFor>
    void processFollowing (float* samples, int numSamples, PositionFor&& positionFor) noexcept
    {
        processFollowing (samples, numSamples, positionFor, [] (float out) noexcept { return out; });
    }

    /** As above, with each output passed on through then() (the next stages of
        a per-sample chain) before it is stored. */
    template <typename PositionFor, typename Then>
    void processFollowing (float* samples, int numSamples, PositionFor&& positionFor, Then&& then) noexcept
    {
        const juce::SpinLock::ScopedLockType lock (processLock);

        float c[5];
        for (int k = 0; k < 5; ++k)
            c[k] = coefficients.coefficients[k];

        double last = lastPosition;
        bool changed = false;
        auto lv1 = v1, lv2 = v2;

        for (int i = 0; i < numSamples; ++i)
        {
            const float in = samples[i];
            const double position = positionFor (in);

            if (position != last)
            {
                for (int k = 0; k < 5; ++k)
                    c[k] = (float) (base[k] + position * span[k]);

                last = position;
                changed = true;
            }

            // processSingleSampleRaw()'s arithmetic, flush included.
            auto out = c[0] * in + lv1;
            JUCE_SNAP_TO_ZERO (out);
            lv1 = c[1] * in - c[3] * out + lv2;
            lv2 = c[2] * in - c[4] * out;
            samples[i] = then (out);
        }

        if (changed)
        {
            for (int k = 0; k < 5; ++k)
                coefficients.coefficients[k] = c[k];

            active = true;
            lastPosition = last;
        }

        v1 = lv1;
        v2 = lv2;
    }

private:
    double base[5] {};
    double span[5] {};
    double lastPosition = -1.0;
};

/** Per-channel memories of a transformer stage. */
struct TransfoChannel
{
    InterpolatedIIRFilter levelFilter;
    double envelope = 0.0;
    double envelopeAttack = 0.0;   // 1 - p5
    double envelopeDecay = 0.0;    // p5

    FloatBiquad highPeak, lowPeak, topShelf;

    double knee = 0.0;
    double integral = 0.0;
    double lastCurve = 0.0;
    double pole = 0.0;
};

/** What tells one transformer model from another. */
struct TransfoDesign
{
    /** Quiet and loud ends of the level-following filter for a rate. */
    juce::IIRCoefficients (*quietLevelFilter) (double sampleRate);
    juce::IIRCoefficients (*loudLevelFilter) (double sampleRate);

    /** True: the curve bends at a fixed flux (true tanh). False: it bends at a
        flux that follows the programme level (rational tanh on a knee envelope). */
    bool fixedBend;

    /** Curve y = outer * a - bend * shape(a), so the large-signal slope is `outer`. */
    double outer, bend;

    /** The +1 dB air and +1.5 dB low peaks ahead of the core. */
    bool peaks;

    /** Top shelf at 0.45 * rate of (rate / reference)^2 dB; 0 for none. */
    double topShelfReferenceRate;

    /** +0.4 dB output trim. */
    bool trim;
};

/** Level-dependent audio transformer: a level-following low-frequency filter,
    a flux-domain saturation core (leaky integrator, curve, matching leaky
    differentiator) and fixed tone filters. The variants below differ only in
    their TransfoDesign. Small signals see only the linear filters.
*/
class TransformerStage : public XVKEffect
{
public:
    void prepare (double newSampleRate, int newNumChannels) override;
    void processChannel (float* samples, int numSamples, int channel) override;

    /** The gain of the top shelf in dB at a rate (0 when the design has none). */
    double getTopShelfDecibels (double rate) const noexcept;

    /** Constants of the last prepare(): the integrator/differentiator pole p,
        the envelope pole p5 and the fixed-bend core scale k. */
    double getFluxPole() const noexcept        { return fluxPole; }
    double getEnvelopePole() const noexcept    { return envelopePole; }
    double getCoreScale() const noexcept       { return coreScale; }

protected:
    explicit TransformerStage (const TransfoDesign& designToUse) noexcept : design (designToUse) {}

private:
    /** The whole chain sample by sample, so the filters' recursions overlap;
        every step keeps the arithmetic of running the stages block by block. */
    template <bool peaks, bool fixedBend, bool topShelf>
    void processFused (TransfoChannel&, float* samples, int numSamples) const noexcept;

    const TransfoDesign& design;

    double fluxPole = 0.0;                        // p
    double envelopePole = 0.0;                    // p5
    double coreScale = 300.0 / 44100.0;           // k
    double kneeCoefficient = 0.0;                 // g
    double kneeScale = 100.0 / 44100.0;           // q
    double fluxWeight = 500.0 / 44100.0;          // w

    juce::OwnedArray<TransfoChannel> channels;
};

/** The preamp's transformer: fixed-bend curve, air and low peaks, top shelf. */
class VantorDornTransfo : public TransformerStage
{
public:
    VantorDornTransfo() noexcept;
};

/** The compressor's transformer: resonant level filter, level-following curve, trim. */
class VantorPelkTransfo : public TransformerStage
{
public:
    VantorPelkTransfo() noexcept;
};

/** The EQ's transformer: low shelf as level filter, level-following curve, top shelf and trim. */
class VantorCUVOTransfo : public TransformerStage
{
public:
    VantorCUVOTransfo() noexcept;
};

} // namespace xvk
