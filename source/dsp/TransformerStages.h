#pragma once

#include "FloatBiquad.h"
#include "LanePair.h"
#include "Relaxed.h"
#include "XVKEffect.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace xvk
{

/** A JUCE IIRFilter whose coefficients glide linearly between two designs.

    Position 0 gives the first set, 1 the second, anything between the
    coefficients moved linearly (not a blend of two outputs). Coefficients are
    reinstalled only when the position changes.
*/
class InterpolatedIIRFilter : public ChainableIIRFilter
{
public:
    /** The span is taken between the float coefficient sets, so the ends are
        exactly the two designs as float filters would have them. */
    void setCoefficientRange (const juce::IIRCoefficients& quiet, const juce::IIRCoefficients& loud) noexcept;

    float processSample (float sample, double position) noexcept;

    bool hasFiniteState() const noexcept { return allFiniteValues (v1, v2, lastPosition); }

    /** Clears the memories; the next sample installs its coefficients afresh. */
    void resetState() noexcept
    {
        reset();
        lastPosition = -1.0;
    }

    /** The filter as a per-sample chain runs it over a block, possibly beside
        other channels' filters: lane values come from each channel's filter,
        the coefficients follow each sample's position (the values
        processSample() installs when it changes) and go back to the filter
        with the memories through finishGlide(). Lanes are double/float or
        DoublePair/FloatPair. */
    template <typename Double, typename Float>
    struct Glide
    {
        Double base[5] {}, span[5] {}, lastPosition {};
        Float c[5] {}, v1 {}, v2 {};

        Float process (Float in, Double position) noexcept
        {
            // Unchanged positions give unchanged coefficients.
            if (anyDiffer (position, lastPosition))
            {
                for (int k = 0; k < 5; ++k)
                    c[k] = toFloat (base[k] + position * span[k]);

                lastPosition = position;
            }

            return rawBiquadStep (c, v1, v2, in);
        }
    };

    double getBase (int k) const noexcept               { return base[k]; }
    double getSpan (int k) const noexcept               { return span[k]; }
    double getLastPosition() const noexcept             { return lastPosition; }
    float getCoefficient (int k) const noexcept         { return coefficients.coefficients[k]; }
    float getFirstMemory() const noexcept               { return v1; }
    float getSecondMemory() const noexcept              { return v2; }

    /** Takes back one lane of a Glide after a block of at least one sample. */
    void finishGlide (const float (&newCoefficients)[5], float newV1, float newV2, double position) noexcept
    {
        for (int k = 0; k < 5; ++k)
            coefficients.coefficients[k] = newCoefficients[k];

        v1 = newV1;
        v2 = newV2;
        active = true;
        lastPosition = position;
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

    /** Channels run two at a time (at most the prepared number). */
    void processEachChannel (float* const* samples, int count, int start, int numSamples) noexcept override;

    bool hasFiniteState() const noexcept override;
    void resetState() noexcept override;

    /** Rates above this one keep its top-shelf gain: the shelf grows with the
        square of the rate, and beyond it would reach into the audible band. */
    static constexpr double topShelfRateLimit = 192000.0;

    /** The gain of the top shelf in dB at a rate (0 when the design has none). */
    double getTopShelfDecibels (double rate) const noexcept;

    /** Constants of the last prepare(): the integrator/differentiator pole p,
        the envelope pole p5 and the fixed-bend core scale k. */
    double getFluxPole() const noexcept        { return fluxPole; }
    double getEnvelopePole() const noexcept    { return envelopePole; }
    double getCoreScale() const noexcept       { return coreScale; }

    /** True: the fixed-bend curve calls libm's tanh sample by sample (the
        plain form) instead of the vector pass over each stretch of samples.
        For checking the quicker form; set it before processing. */
    void useReferenceMath (bool shouldUseReference) noexcept { referenceMath = shouldUseReference; }

protected:
    explicit TransformerStage (const TransfoDesign& designToUse) noexcept : design (designToUse) {}

private:
    /** The whole chain sample by sample, so the filters' recursions overlap;
        every step keeps the arithmetic of running the stages block by block.
        Lanes is OneLane or TwoLanes. */
    template <typename Lanes, bool peaks, bool fixedBend, bool topShelf>
    void processFused (TransfoChannel* const* states, float* const* samples, int numSamples) const noexcept;

    template <typename Lanes>
    void processLanes (TransfoChannel* const* states, float* const* samples, int numSamples) const noexcept;

    /** Samples per vector pass of the fixed-bend curve. */
    static constexpr int curveStretch = 64;

    const TransfoDesign& design;
    Relaxed<bool> referenceMath { false };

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
