#pragma once

#include "InterpolatedIIRFilter.h"
#include "LanePair.h"
#include "StageHelpers.h"

#include <limits>
#include <type_traits>

namespace xvk
{

/** An interval [from, to] of positions whose coefficients (base + position
    * span, in double, rounded to float) are certainly the floats c (given
    1 / span as inverseSpan), with room for every rounding on the way;
    empty (from > to) where there is none to be had. */
void keepingInterval (const double (&base)[5], const double (&span)[5], const double (&inverseSpan)[5],
                      const float (&c)[5], double& from, double& to) noexcept;

/** Turns an interval [from, to] of positions into an interval of level
    envelopes e whose positions rationalTanh (5 e) certainly lie in it,
    given the envelope now and the position installed; empty where there
    is none to be had. */
void envelopesKeeping (double envelope, double installed, double& from, double& to) noexcept;

/** True (in every lane) where the envelope lies in [from, to]. */
template <typename Double>
bool keepsCoefficients (Double envelope, Double from, Double to) noexcept
{
    return everyLane (within (envelope, from, to));
}

/** An InterpolatedIIRFilter as a per-sample chain runs it over a block,
    possibly beside other channels' filters: lane values come from each
    channel's filter, the coefficients follow each sample's position
    rationalTanh (5 e) of the level envelope e (the values processSample()
    installs when the position changes): start() takes the filters' state,
    finish() gives it back. Lanes are double/float or DoublePair/FloatPair.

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
struct CoefficientGlide
{
    Double base[5] {}, span[5] {}, lastPosition {};
    Float c[5] {};

    // Envelopes known to give the installed coefficients (empty: none yet).
    Double keepFrom { std::numeric_limits<double>::infinity() };
    Double keepTo { -std::numeric_limits<double>::infinity() };
    int samplesKept = 0, skipLearning = 0;
    Double inverseSpan[5] {};
    bool inversesReady = false;

    template <typename D, typename F>
    using KnownSet = InterpolatedIIRFilter::KnownSet<D, F>;

    // The coefficient sets installed before, the latest first.
    using Earlier = KnownSet<Double, Float>;
    static constexpr int numEarlier = InterpolatedIIRFilter::numEarlierSets;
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


} // namespace xvk
