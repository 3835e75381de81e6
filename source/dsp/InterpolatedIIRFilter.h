#pragma once

#include "FloatBiquad.h"
#include "NonFinite.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <limits>

namespace xvk
{

template <typename Double, typename Float>
struct CoefficientGlide;

/** A JUCE IIRFilter whose coefficients glide linearly between two designs.

    Position 0 gives the first set, 1 the second, anything between the
    coefficients moved linearly (not a blend of two outputs). Coefficients are
    reinstalled only when the position changes. A per-sample chain runs it
    through a CoefficientGlide instead, with the same bits.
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

private:
    template <typename Double, typename Float>
    friend struct CoefficientGlide;

    /** Takes back one lane of a glide after a block of at least one sample:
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

} // namespace xvk
