#pragma once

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

} // namespace VantorPelk
