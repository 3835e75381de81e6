#include "VantorPelkLoopObserver.h"

#include "VantorPelkPlainSolver.h"

namespace VantorPelk
{

void RootAudit::answered (const LoopSolver& loop, double lo, double hi, double answer, bool wasSolved) noexcept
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

} // namespace VantorPelk
