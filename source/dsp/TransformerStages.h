#pragma once

#include "FloatBiquad.h"
#include "LanePair.h"
#include "Relaxed.h"
#include "XVKEffect.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <limits>
#include <type_traits>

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
        forgetKnownSets();
    }

    /** A coefficient set with its position and the interval of level
        envelopes known to give it (empty, from > to: none known). */
    template <typename Double, typename Float>
    struct KnownSet
    {
        Float c[5] {};
        Double position {};
        Double keepFrom { std::numeric_limits<double>::infinity() };
        Double keepTo { -std::numeric_limits<double>::infinity() };
    };

    /** How many sets a glide keeps beside the installed one. */
    static constexpr int numEarlierSets = 2;

    /** The filter as a per-sample chain runs it over a block, possibly beside
        other channels' filters: lane values come from each channel's filter,
        the coefficients follow each sample's position rationalTanh (5 e) of
        the level envelope e (the values processSample() installs when the
        position changes): start() takes the filters' state, finish() gives
        it back. Lanes are double/float or DoublePair/FloatPair.

        Near silence the position moves a little every sample while the float
        coefficients it gives stay the same for hundreds of samples. So the
        glide learns an interval of envelopes whose positions certainly give
        the installed coefficients, and while the envelope stays inside it
        skips both the division that makes the position and the new
        coefficients: the bits are those of installing them every time.
        Where the envelope rests near positions whose coefficients round
        across float steps (quiet noise and hum), it ripples between a few
        sets: the glide keeps the two sets installed before with their
        intervals, and swaps one back in where the envelope returns to it.
        What it learnt stays with the filters from block to block. */
    template <typename Double, typename Float>
    struct Glide
    {
        Double base[5] {}, span[5] {}, lastPosition {};
        Float c[5] {};

        // Envelopes known to give the installed coefficients (empty: none yet).
        Double keepFrom { std::numeric_limits<double>::infinity() };
        Double keepTo { -std::numeric_limits<double>::infinity() };
        int samplesKept = 0, skipLearning = 0;
        Double inverseSpan[5] {};
        bool inversesReady = false;

        // The coefficient sets installed before, the latest first.
        using Earlier = KnownSet<Double, Float>;
        static constexpr int numEarlier = numEarlierSets;
        Earlier earlier[numEarlier];

        using Lanes = std::conditional_t<std::is_same_v<Double, double>, OneLane, TwoLanes>;

        /** The filters' memories: the per-sample loop keeps them to itself,
            in registers, apart from the glide's own state. */
        struct Memories
        {
            Float v1 {}, v2 {};
        };

        /** Takes up each filter (one per lane) where its last block left it,
            and gives its memories. */
        Memories start (InterpolatedIIRFilter* const* filters) noexcept
        {
            for (int k = 0; k < 5; ++k)
            {
                base[k] = Lanes::doubles ([&] (int l) { return filters[l]->base[k]; });
                span[k] = Lanes::doubles ([&] (int l) { return filters[l]->span[k]; });
            }

            const auto installed = gatherSet ([&] (int l) { return filters[l]->knownInstalled(); });

            for (int k = 0; k < 5; ++k)
                c[k] = installed.c[k];

            lastPosition = installed.position;
            keepFrom = installed.keepFrom;
            keepTo = installed.keepTo;

            for (int i = 0; i < numEarlier; ++i)
                earlier[i] = gatherSet ([&] (int l) { return filters[l]->knownBefore[i]; });

            return { Lanes::floats ([&] (int l) { return filters[l]->v1; }),
                     Lanes::floats ([&] (int l) { return filters[l]->v2; }) };
        }

        /** Gives each filter its lane back after a block of at least one sample. */
        void finish (InterpolatedIIRFilter* const* filters, Memories memories) const noexcept
        {
            Earlier installed;

            for (int k = 0; k < 5; ++k)
                installed.c[k] = c[k];

            installed.position = lastPosition;
            installed.keepFrom = keepFrom;
            installed.keepTo = keepTo;

            for (int l = 0; l < Lanes::size; ++l)
            {
                auto& filter = *filters[l];
                filter.finishGlide (laneOf (installed, l), lane (memories.v1, l), lane (memories.v2, l));

                for (int i = 0; i < numEarlier; ++i)
                    filter.knownBefore[i] = laneOf (earlier[i], l);
            }
        }

        /** A set from each filter's. */
        template <typename Get>
        static Earlier gatherSet (Get setOf) noexcept
        {
            KnownSet<double, float> sets[Lanes::size];
            for (int l = 0; l < Lanes::size; ++l)
                sets[l] = setOf (l);

            Earlier set;

            for (int k = 0; k < 5; ++k)
                set.c[k] = Lanes::floats ([&] (int l) { return sets[l].c[k]; });

            set.position = Lanes::doubles ([&] (int l) { return sets[l].position; });
            set.keepFrom = Lanes::doubles ([&] (int l) { return sets[l].keepFrom; });
            set.keepTo = Lanes::doubles ([&] (int l) { return sets[l].keepTo; });
            return set;
        }

        /** One lane of a set. */
        static KnownSet<double, float> laneOf (const Earlier& set, int l) noexcept
        {
            KnownSet<double, float> one;

            for (int k = 0; k < 5; ++k)
                one.c[k] = lane (set.c[k], l);

            one.position = lane (set.position, l);
            one.keepFrom = lane (set.keepFrom, l);
            one.keepTo = lane (set.keepTo, l);
            return one;
        }

        Float process (Float in, Double envelope, Memories& memories) noexcept
        {
            if (keepsCoefficients (envelope, keepFrom, keepTo))
            {
                ++samplesKept;
            }
            else if (skipLearning > 0)
            {
                // Learning pays only while positions stay inside for a while;
                // where they race (a loud, changing level) it rests a little.
                --skipLearning;
                install (envelope);
                keepFrom = std::numeric_limits<double>::infinity();
                keepTo = -std::numeric_limits<double>::infinity();
            }
            else
            {
                follow (envelope);
            }

            return rawBiquadStep (c, memories.v1, memories.v2, in);
        }

        /** Brings the installed coefficients to an envelope outside their
            interval, learning what keeps them. Out of line: the per-sample
            loop keeps its registers. */
        [[gnu::noinline]] void follow (Double envelope) noexcept
        {
            if (mayRecall (envelope) && recalled (envelope))
            {
                // A ripple between sets known before: as good as a keep.
                ++samplesKept;
                return;
            }

            if (const auto lanes = handed (envelope); anyLane (lanes))
                handOver (lanes);

            install (envelope);
            learn (envelope);
        }

        /** The coefficients of the envelope's position. */
        void install (Double envelope) noexcept
        {
            const Double position = rationalTanh (5.0 * envelope);

            // Unchanged positions give unchanged coefficients.
            if (anyDiffer (position, lastPosition))
            {
                for (int k = 0; k < 5; ++k)
                    c[k] = toFloat (base[k] + position * span[k]);

                lastPosition = position;
            }
        }

        /** True where some earlier set may keep the envelope. */
        bool mayRecall (Double envelope) const noexcept
        {
            for (const auto& set : earlier)
                if (anyLane (within (envelope, set.keepFrom, set.keepTo)))
                    return true;

            return false;
        }

        /** The lanes whose installed set has an interval the envelope left. */
        auto handed (Double envelope) const noexcept
        {
            constexpr double infinity = std::numeric_limits<double>::infinity();
            return butNot (within (keepFrom, -infinity, keepTo), within (envelope, keepFrom, keepTo));
        }

        /** Swaps an earlier set in where it keeps the envelope and the
            installed one does not; true when every lane is then kept. A set
            without an interval (installed while learning rests) is never
            kept. */
        bool recalled (Double envelope) noexcept
        {
            constexpr double infinity = std::numeric_limits<double>::infinity();

            for (auto& set : earlier)
            {
                const auto back = butNot (within (envelope, set.keepFrom, set.keepTo), within (envelope, keepFrom, keepTo));

                if (anyLane (back))
                {
                    move (back, both (back, within (keepFrom, -infinity, keepTo)), set);

                    if (keepsCoefficients (envelope, keepFrom, keepTo))
                        return true;
                }
            }

            return false;
        }

        /** Hands the installed set to the earlier ones in the lanes it no
            longer keeps, as new coefficients follow. */
        template <typename Mask>
        void handOver (Mask lanes) noexcept
        {
            for (int i = numEarlier - 1; i > 0; --i)
                moveSet (lanes, earlier[i - 1], earlier[i]);

            const auto noLane = butNot (lanes, lanes);
            move (noLane, lanes, earlier[0]);
        }

        /** Installs an earlier set in the lanes of one mask and keeps the
            installed one in its place in the lanes of another. */
        template <typename Mask>
        void move (Mask installing, Mask keeping, Earlier& set) noexcept
        {
            const auto one = [installing, keeping] (auto& installed, auto& before) noexcept
            {
                const auto kept = installed;
                installed = choose (installing, before, installed);
                before = choose (keeping, kept, before);
            };

            for (int k = 0; k < 5; ++k)
                one (c[k], set.c[k]);

            one (lastPosition, set.position);
            one (keepFrom, set.keepFrom);
            one (keepTo, set.keepTo);
        }

        /** Copies one earlier set to another in the lanes of a mask. */
        template <typename Mask>
        static void moveSet (Mask lanes, const Earlier& from, Earlier& to) noexcept
        {
            for (int k = 0; k < 5; ++k)
                to.c[k] = choose (lanes, from.c[k], to.c[k]);

            to.position = choose (lanes, from.position, to.position);
            to.keepFrom = choose (lanes, from.keepFrom, to.keepFrom);
            to.keepTo = choose (lanes, from.keepTo, to.keepTo);
        }

        void learn (Double envelope) noexcept
        {
            if (samplesKept < minimumKept)
                skipLearning = restAfterShortKeep;

            samplesKept = 0;

            if (! inversesReady)
            {
                for (int k = 0; k < 5; ++k)
                    inverseSpan[k] = 1.0 / span[k];

                inversesReady = true;
            }

            if constexpr (std::is_same_v<Double, double>)
            {
                keepingInterval (base, span, inverseSpan, c, keepFrom, keepTo);
                envelopesKeeping (envelope, lastPosition, keepFrom, keepTo);
            }
            else
            {
                double from[2], to[2];

                for (int l = 0; l < 2; ++l)
                {
                    double laneBase[5], laneSpan[5], laneInverse[5];
                    float laneCoefficients[5];

                    for (int k = 0; k < 5; ++k)
                    {
                        laneBase[k] = lane (base[k], l);
                        laneSpan[k] = lane (span[k], l);
                        laneInverse[k] = lane (inverseSpan[k], l);
                        laneCoefficients[k] = lane (c[k], l);
                    }

                    keepingInterval (laneBase, laneSpan, laneInverse, laneCoefficients, from[l], to[l]);
                    envelopesKeeping (lane (envelope, l), lane (lastPosition, l), from[l], to[l]);
                }

                keepFrom = Double { from[0], from[1] };
                keepTo = Double { to[0], to[1] };
            }
        }

        static constexpr int minimumKept = 8, restAfterShortKeep = 64;
    };

    /** An interval [from, to] of positions whose coefficients (base + position
        * span, in double, rounded to float) are certainly the floats c (given
        1 / span as inverseSpan), with room for every rounding on the way;
        empty (from > to) where there is none to be had. */
    static void keepingInterval (const double (&base)[5], const double (&span)[5], const double (&inverseSpan)[5],
                                 const float (&c)[5], double& from, double& to) noexcept;

    /** Turns an interval [from, to] of positions into an interval of level
        envelopes e whose positions rationalTanh (5 e) certainly lie in it,
        given the envelope now and the position installed; empty where there
        is none to be had. */
    static void envelopesKeeping (double envelope, double installed, double& from, double& to) noexcept;

    /** True (in every lane) where the envelope lies in [from, to]. */
    template <typename Double>
    static bool keepsCoefficients (Double envelope, Double from, Double to) noexcept
    {
        return everyLane (within (envelope, from, to));
    }

private:
    /** Takes back one lane of a Glide after a block of at least one sample:
        the set it left installed, and what it learnt of it. */
    void finishGlide (const KnownSet<double, float>& installed, float newV1, float newV2) noexcept
    {
        for (int k = 0; k < 5; ++k)
            coefficients.coefficients[k] = installed.c[k];

        v1 = newV1;
        v2 = newV2;
        active = true;
        lastPosition = installed.position;
        known = installed;
    }

    /** The installed set, with what a glide learnt of it while nothing else
        has installed coefficients since. */
    KnownSet<double, float> knownInstalled() const noexcept
    {
        KnownSet<double, float> installed;
        bool same = true;

        for (int k = 0; k < 5; ++k)
        {
            installed.c[k] = coefficients.coefficients[k];
            same = same && known.c[k] == installed.c[k];
        }

        installed.position = lastPosition;

        if (same)
        {
            installed.keepFrom = known.keepFrom;
            installed.keepTo = known.keepTo;
        }

        return installed;
    }

    /** Forgets what glides learnt: the sets depend on the coefficient range. */
    void forgetKnownSets() noexcept
    {
        known = {};

        for (auto& set : knownBefore)
            set = {};
    }

    double base[5] {};
    double span[5] {};
    double lastPosition = -1.0;

    // What the last glide knew of the installed set and the sets before it.
    KnownSet<double, float> known, knownBefore[numEarlierSets];
};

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

    /** The gain of the top shelf in dB at a rate (0 when the design has none). */
    double getTopShelfDecibels (double rate) const noexcept;

    /** Constants of the last prepare(): the integrator/differentiator pole p,
        the envelope pole p5 and the fixed-bend core scale k. */
    double getFluxPole() const noexcept        { return fluxPole; }
    double getEnvelopePole() const noexcept    { return envelopePole; }
    double getCoreScale() const noexcept       { return coreScale; }

    /** True: the curves run their plain forms: libm's tanh sample by sample
        instead of the vector pass over each stretch of samples (fixed bend),
        three divisions instead of one (level-following bend). For checking
        the quicker forms; set it before processing. */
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
