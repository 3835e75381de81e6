#pragma once

#include "FloatBiquad.h"
#include "InterpolatedIIRFilter.h"
#include "LanePair.h"
#include "Relaxed.h"
#include "XVKEffect.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace xvk
{

/** The level-following curve's bend rationalTanh (c a) / c, c = q / d (d the
    floored knee envelope), with one division instead of the plain form's
    three: a (q^2 a^2 + 27 d^2) / (9 q^2 a^2 + 27 d^2) while |q a| <= 3 d, and
    +-d / q beyond (qInverse = 1 / q). Within a few ulps of the plain form. */
double kneeBend (double a, double d, double q, double qInverse) noexcept;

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

    const TransfoDesign& getDesign() const noexcept { return design; }

    /** The gain of the top shelf in dB at a rate (0 when the design has none). */
    double getTopShelfDecibels (double rate) const noexcept;

    /** Constants of the last prepare(): the integrator/differentiator pole p,
        the envelope pole p5 and the fixed-bend core scale k. */
    double getFluxPole() const noexcept        { return fluxPole; }
    double getEnvelopePole() const noexcept    { return envelopePole; }
    double getCoreScale() const noexcept       { return coreScale; }

    /** The plain form of processChannel(): the level filter installing each
        sample's coefficients through processSample(), then the peaks, the
        core (libm's tanh, or the bend's three divisions) and the top shelf
        each over the whole block, then the trim. The oracle of the per-sample
        chain; it keeps to the channel's own state and never allocates. */
    void processChannelPlain (float* samples, int numSamples, int channel) noexcept;

    /** True: processChannel() and processEachChannel() give the plain form's
        bits: the per-sample chain runs the plain curves (libm's tanh sample by
        sample instead of the vector pass, three divisions instead of one).
        For checking the quicker forms; set it before processing. */
    void setPlainForm (bool shouldBePlain) noexcept { plainForm = shouldBePlain; }

protected:
    explicit TransformerStage (const TransfoDesign& designToUse) noexcept : design (designToUse) {}

private:
    /** The whole chain sample by sample, so the filters' recursions overlap;
        every step keeps the arithmetic of running the stages block by block.
        Lanes is OneLane or TwoLanes. */
    template <typename Lanes, bool peaks, bool fixedBend, bool topShelf>
    void processFused (TransfoChannel* const* states, float* const* samples, int numSamples) const noexcept;

    using Chain = void (TransformerStage::*) (TransfoChannel* const*, float* const*, int) const noexcept;

    /** The entry of a design's chain in processLanes()'s table: the peaks,
        the fixed bend and the top shelf as bits 2, 1 and 0. */
    static int chainIndex (const TransfoDesign&) noexcept;

    /** The design's chain on one or two channels, then the trim. */
    template <typename Lanes>
    void processLanes (TransfoChannel* const* states, float* const* samples, int numSamples) const noexcept;

    /** Samples per vector pass of the fixed-bend curve. */
    static constexpr int curveStretch = 64;

    const TransfoDesign& design;
    Relaxed<bool> plainForm { false };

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
