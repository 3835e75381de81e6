#pragma once

#include <juce_core/juce_core.h>

namespace VantorPelk
{

struct LoopSolver;

/** Told of the answers the engine's fast path gives to the loop, sample by
    sample and channel by channel, from the thread that processes. For tests:
    with none installed the audio path only checks for one
    (VantorPelkCompression::setLoopObserver()). */
struct LoopObserver
{
    virtual ~LoopObserver() = default;

    /** One answer: loop is the loop as the plain bisection sees it from the
        same state, over lo to hi. Where solved is false the fast path left
        the answer at 0, having found that no answer could charge the hold
        capacitor. */
    virtual void answered (const LoopSolver& loop, double lo, double hi, double answer, bool solved) noexcept = 0;
};

/** How far the fast path's answers are from the plain bisection's, each taken
    from the same state. Counts are of channel samples on the fast path (the
    plain steps it hands samples to are the plain form itself). */
struct RootAudit : LoopObserver
{
    double largestRelativeError = 0.0;
    juce::int64 solved = 0;     // answers worked out and compared
    juce::int64 unsolved = 0;   // left at 0, as no answer could charge the hold capacitor
    juce::int64 misjudged = 0;  // of those, ones whose plain answer would have charged it

    void answered (const LoopSolver& loop, double lo, double hi, double answer, bool wasSolved) noexcept override;
};

} // namespace VantorPelk
