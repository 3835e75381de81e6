#pragma once

// The compressor engine's fast path audited against its plain bisection,
// answer by answer: an observer the tests install on the engine.

#include "modules/compressor/VantorPelkCircuit.h"
#include "modules/compressor/VantorPelkLoopObserver.h"
#include "modules/compressor/VantorPelkPlainSolver.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace VantorPelk
{

/** How far the fast path's answers are from the plain bisection's, each taken
    from the same state. Counts are of channel samples on the fast path (the
    plain steps it hands samples to are the plain form itself). */
struct RootAudit : LoopObserver
{
    double largestRelativeError = 0.0;
    juce::int64 solved = 0;     // answers worked out and compared
    juce::int64 unsolved = 0;   // left at 0, as no answer could charge the hold capacitor
    juce::int64 misjudged = 0;  // of those, ones whose plain answer would have charged it

    void answered (const LoopSolver& loop, double lo, double hi, double answer, bool wasSolved) noexcept override
    {
        const double expected = loop.solve (lo, hi);

        if (wasSolved)
        {
            const double error = std::abs (answer - expected) / (expected != 0.0 ? std::abs (expected) : 1.0);
            largestRelativeError = juce::jmax (largestRelativeError, error);
            ++solved;
        }
        else
        {
            // Left at 0 rightly only where the plain answer would not charge the
            // hold capacitor either.
            const double target = std::abs (expected * loop.sideChainGain) * circuit::detectorScale + loop.bias;
            misjudged += target >= loop.v1 ? 1 : 0;
            ++unsolved;
        }
    }
};

} // namespace VantorPelk
