#include "VantorPelkPlainSolver.h"

#include "dsp/LanePair.h"

#include <limits>

namespace VantorPelk
{

// The fast path: two channels side by side in the lanes of SSE2 registers.
// It finds the loop's answer without the bisection's steps, to within a few
// roundings of the plain form's (1e-6 relative is the promise; tests hold it
// to that), and otherwise does the plain form's arithmetic, in places
// reordered. The per-sample work is one long chain (the next sample needs
// this one's capacitor voltages), so it is kept short and free of branches
// whose outcome changes from sample to sample.

using namespace circuit;

#if XVK_LANE_PAIR_SSE2
namespace
{
    using Pair = __m128d;

    constexpr double infinity = std::numeric_limits<double>::infinity();

    // LoopSolver::trial() never rises as mid rises (each step of it is
    // monotonic, roundings included, and the table rises with the index), so
    // the bisection's test trial(mid) >= mid holds for every mid up to some
    // point and fails above it. Once that point is known closely enough,
    // the bisection's answer follows from it without taking the steps. Valid
    // for a finite bias, a non-negative attack coefficient and side-chain
    // gain, a monotonic table and a level of zero or well inside the normal
    // range (the fast path checks these).

    /** A probe m with result y = trial(m) tells: if y >= m, all mids up to m
        pass and all above y fail; otherwise all mids from m on fail and all
        up to y pass (kept as "above m": m is retested). */
    inline void learn (double m, double y, double& passBelow, double& failAbove) noexcept
    {
        const double low = y < m ? y : m;
        const double high = y < m ? m : y;
        passBelow = low > passBelow ? low : passBelow;
        failAbove = high < failAbove ? high : failAbove;
    }

    constexpr int maxProbes = 3;

    // The lane operations LanePair.h has, on bare registers.
    inline Pair splat (double x) noexcept                          { return xvk::DoublePair (x).v; }
    inline Pair select (Pair mask, Pair ifSet, Pair ifClear) noexcept
    {
        return xvk::choose (xvk::LaneMask { mask }, xvk::DoublePair (ifSet), xvk::DoublePair (ifClear)).v;
    }
    inline Pair magnitude (Pair x) noexcept                        { return xvk::absolute (xvk::DoublePair (x)).v; }
    inline Pair laneMask (int bits) noexcept
    {
        return _mm_castsi128_pd (_mm_set_epi64x ((bits & 2) != 0 ? -1 : 0, (bits & 1) != 0 ? -1 : 0));
    }

    /** (double) (float) x in both lanes. */
    inline Pair throughFloat (Pair x) noexcept                     { return xvk::toDouble (xvk::toFloat (xvk::DoublePair (x))).v; }

    /** a > limit ? limit : (a < -limit ? -limit : a), lane by lane. */
    inline Pair limitTo (Pair a, Pair limit) noexcept
    {
        const Pair negative = _mm_sub_pd (_mm_setzero_pd(), limit);
        return select (_mm_cmpgt_pd (a, limit), limit, select (_mm_cmplt_pd (a, negative), negative, a));
    }
} // namespace

/** Two channels' states as the fast path carries them from sample to sample.
    A single channel runs with a stand-in copy of itself in the second lane. */
struct VantorPelkCompression::LanePair
{
    PelkChannelState* state[2] {};
    int channel[2] {};
    int realLanes = 3;                  // bit per lane that belongs to a channel

    Pair v1, v2, vop, minGain;          // capacitor voltages, amplifier output, lowest gain
    Pair slope = _mm_setzero_pd();      // table slope where the last sample settled (a guess only)
    Pair lastIndex = _mm_setzero_pd();  // the index it settled on and that entry (the same)
    Pair lastEntry = _mm_setzero_pd();

    /** The guess as a new pair starts it. */
    void forgetSettling() noexcept
    {
        slope = lastIndex = lastEntry = _mm_setzero_pd();
    }
    Pair attack, couple, release, memory, maxStep, amplifierGain;
    xvk::FloatPair filterCoefficients[5], filterMemory1, filterMemory2;

    void load (const BlockSettings& settings) noexcept
    {
        auto& a = *state[0];
        auto& b = *state[1];
        v1 = _mm_set_pd (b.holdCapacitor.voltage, a.holdCapacitor.voltage);
        v2 = _mm_set_pd (b.memoryCapacitor.voltage, a.memoryCapacitor.voltage);
        vop = _mm_set_pd (b.outputAmplifier.vop, a.outputAmplifier.vop);
        minGain = _mm_set_pd (b.minGain, a.minGain);
        maxStep = _mm_set_pd (b.outputAmplifier.maxStep, a.outputAmplifier.maxStep);
        amplifierGain = _mm_set_pd (b.outputAmplifier.gain, a.outputAmplifier.gain);

        const auto coefficients = [&] (PelkChannelState& s, int which)
        {
            switch (which)
            {
                case 0:  return s.attackCoefficient.get (s.holdCapacitor, settings.attackResistance);
                case 1:  return s.couplingCoefficient.get (s.holdCapacitor, couplingResistance);
                case 2:  return s.releaseCoefficient.get (s.holdCapacitor, settings.releaseResistance);
                default: return s.memoryCoefficient.get (s.memoryCapacitor, settings.releaseResistance + memorySeriesResistance);
            }
        };

        attack = _mm_set_pd (coefficients (b, 0), coefficients (a, 0));
        couple = _mm_set_pd (coefficients (b, 1), coefficients (a, 1));
        release = _mm_set_pd (coefficients (b, 2), coefficients (a, 2));
        memory = _mm_set_pd (coefficients (b, 3), coefficients (a, 3));

        const float* ca = a.sideChainFilter.getCoefficients();
        const float* cb = b.sideChainFilter.getCoefficients();

        for (int k = 0; k < 5; ++k)
            filterCoefficients[k] = { ca[k], cb[k] };

        filterMemory1 = { a.sideChainFilter.getFirstMemory(), b.sideChainFilter.getFirstMemory() };
        filterMemory2 = { a.sideChainFilter.getSecondMemory(), b.sideChainFilter.getSecondMemory() };
    }

    void store() const noexcept
    {
        alignas (16) double values[4][2];
        _mm_store_pd (values[0], v1);
        _mm_store_pd (values[1], v2);
        _mm_store_pd (values[2], vop);
        _mm_store_pd (values[3], minGain);

        for (int l = 0; l < 2; ++l)
        {
            if ((realLanes & (1 << l)) == 0)
                continue;

            auto& s = *state[l];
            s.holdCapacitor.voltage = values[0][l];
            s.memoryCapacitor.voltage = values[1][l];
            s.outputAmplifier.vop = values[2][l];
            s.minGain = values[3][l];
            s.sideChainFilter.setMemories (filterMemory1[l], filterMemory2[l]);
        }
    }
};

/** The block's settings, ready in both lanes. */
struct VantorPelkCompression::PairSettings
{
    Pair keep, link, inputGain, outputGain, mix, dry, sideChainGain, detectorGain, bias, restVoltage;
    Pair tableFirst, tableLast, entryScale, tableScale;
    const float* table;
    const double* wide;  // the same entries as doubles
    double scale;
    bool filter;
    const BlockSettings& block;
    LoopObserver* observer;

    PairSettings (const BlockSettings& s, const float* gainTable, const double* wideTable, double scaleOfTable, LoopObserver* loopObserver) noexcept
        : keep (splat (1.0 - s.link)), link (splat (s.link)), inputGain (splat (s.inputGain)),
          outputGain (splat (s.outputGain)), mix (splat (s.mix)), dry (splat (1.0 - s.mix)),
          sideChainGain (splat (s.sideChainGain)), detectorGain (splat (s.sideChainGain * detectorScale)), bias (splat (s.bias)), restVoltage (splat (s.restVoltage)),
          tableFirst (splat ((double) gainTable[0])), tableLast (splat ((double) gainTable[tableSize - 1])),
          entryScale (splat (1.0 / ((double) gainTable[tableSize - 1] - (double) gainTable[0]))),
          tableScale (splat (scaleOfTable)), table (gainTable), wide (wideTable), scale (scaleOfTable), filter (s.hpfMode >= 1), block (s), observer (loopObserver)
    {
    }

    /** LoopSolver::lookup() in both lanes. */
    Pair lookup (Pair controlVoltage) const noexcept   { return entries (indices (controlVoltage)); }

    /** LoopSolver::lookup()'s table indices in both lanes (32-bit lanes 0 and 1). */
    __m128i indices (Pair controlVoltage) const noexcept   { return indexAt (_mm_mul_pd (controlVoltage, tableScale)); }

    /** An index near a position in the table, always inside it (truncated,
        clamped; where the position is outside the range of int, anywhere). */
    static __m128i nearIndex (Pair position) noexcept
    {
        const __m128i index = _mm_packs_epi32 (_mm_cvttpd_epi32 (position), _mm_setzero_si128());
        return _mm_unpacklo_epi16 (_mm_max_epi16 (index, _mm_setzero_si128()), _mm_setzero_si128());
    }

    /** Index of the entry at a position in the table: truncated, clamped. */
    static __m128i indexAt (Pair position) noexcept
    {
        position = _mm_max_pd (position, _mm_setzero_pd()); // also catches NaN
        position = _mm_min_pd (position, splat ((double) (tableSize - 1)));
        return _mm_cvttpd_epi32 (position);
    }

    Pair entries (__m128i index) const noexcept
    {
        const int first = _mm_cvtsi128_si32 (index);
        const int second = _mm_cvtsi128_si32 (_mm_shuffle_epi32 (index, 1));
        return _mm_loadh_pd (_mm_load_sd (wide + first), wide + second);
    }

    Pair solveUnpinned (const LanePair&, int lanes, Pair lo, Pair hi, Pair below, Pair above,
                        Pair level, Pair feedthrough) const noexcept;

    /** LoopSolver::trial() for finite mids and bias, without branches, up
        to the table index: the result is that entry times the level. */
    __m128i trialIndices (const LanePair& p, Pair mid, Pair feedthrough) const noexcept
    {
        Pair target = _mm_mul_pd (_mm_mul_pd (mid, sideChainGain), splat (detectorScale));
        target = _mm_add_pd (_mm_min_pd (target, splat (detectorLimit)), bias);
        const Pair rise = _mm_max_pd (_mm_sub_pd (target, p.v1), _mm_setzero_pd());
        const Pair held = _mm_add_pd (p.v1, _mm_mul_pd (p.attack, rise));
        const Pair control = throughFloat (_mm_mul_pd (_mm_add_pd (held, p.v2), splat (0.5)));
        return indices (_mm_sub_pd (control, feedthrough));
    }

    void reportAnswers (const LanePair&, Pair g, int solved, Pair lo, Pair hi, Pair level, Pair feedthrough) const noexcept;

    /** The cells of LoopSolver::solve()'s last step for a level. The steps
        halve [lo, hi] n times, n being the smallest n >= 1 (at most
        maxIterations) with width <= 2^n * solvedWidth. So where every mid up
        to a root passes and every mid above it fails, the answer is the
        centre of the cell of the grid of 2^(n-1) cells over [lo, hi] that
        holds the root (a root on an inner grid line passes). */
    struct Grid
    {
        Pair lo, width, cellWidth, cells, cellsPerEntry, lastCell;
        int unsure; // lanes whose width is within a hair of tipping the number of steps
    };

    // Far above what rounding in the steps can amount to (about 1e-10 of a
    // cell, 1e-15 of the width).
    static constexpr double widthHair = 1.0e-8, lineHair = 1.0e-6;

    Grid gridFor (Pair lo, Pair hi) const noexcept
    {
        // n from the exponent of the ratio rounded up to a power of two, then
        // 2^(n-1) and 2^(1-n) from their exponents.
        const __m128i roundUp = _mm_set1_epi64x (0x000fffffffffffffLL);
        const auto exponentUp = [&] (Pair x) noexcept { return _mm_srli_epi64 (_mm_add_epi64 (_mm_castpd_si128 (x), roundUp), 52); };

        const Pair width = _mm_sub_pd (hi, lo);
        const Pair ratio = _mm_mul_pd (width, splat (1.0 / solvedWidth));
        __m128i steps = _mm_sub_epi16 (exponentUp (ratio), _mm_set1_epi64x (1023));
        steps = _mm_max_epi16 (_mm_min_epi16 (steps, _mm_set1_epi64x (maxIterations)), _mm_set1_epi64x (1));
        steps = _mm_and_si128 (steps, _mm_set1_epi64x (0xffff));
        const Pair cells = _mm_castsi128_pd (_mm_slli_epi64 (_mm_add_epi64 (steps, _mm_set1_epi64x (1022)), 52));
        const Pair perCell = _mm_castsi128_pd (_mm_slli_epi64 (_mm_sub_epi64 (_mm_set1_epi64x (1024), steps), 52));

        const __m128i above = exponentUp (_mm_mul_pd (ratio, splat (1.0 + widthHair)));
        const __m128i below = exponentUp (_mm_mul_pd (ratio, splat (1.0 - widthHair)));

        Grid grid;
        grid.lo = lo;
        grid.cellWidth = _mm_mul_pd (width, perCell);
        grid.width = width;
        grid.cells = cells;
        grid.cellsPerEntry = _mm_mul_pd (cells, entryScale);
        grid.lastCell = _mm_sub_pd (cells, splat (1.0));
        grid.unsure = 3 & ~_mm_movemask_ps (_mm_castsi128_ps (_mm_shuffle_epi32 (_mm_cmpeq_epi32 (above, below), _MM_SHUFFLE (3, 3, 2, 0))));
        return grid;
    }

    /** Grid position of a root. */
    static Pair positionOfRoot (const Grid& grid, Pair root) noexcept
    {
        const Pair cellsPerWidth = _mm_and_pd (_mm_cmpgt_pd (grid.width, _mm_setzero_pd()), _mm_div_pd (grid.cells, grid.width));
        return _mm_mul_pd (_mm_sub_pd (root, grid.lo), cellsPerWidth);
    }

    /** Grid position of a root that is a table entry times the level. */
    Pair positionOfEntry (const Grid& grid, Pair entry) const noexcept
    {
        return _mm_mul_pd (_mm_sub_pd (entry, tableFirst), grid.cellsPerEntry);
    }

    /** The cell of the grid whose centre is LoopSolver::solve()'s answer for
        a root at a grid position. Lanes where rounding in the steps could tip
        a comparison are set in unsure. */
    static Pair bisectionCell (const Grid& grid, Pair position, int& unsure) noexcept
    {
        const Pair line = _mm_cvtepi32_pd (_mm_cvtpd_epi32 (position));
        const Pair onLine = _mm_and_pd (_mm_cmplt_pd (magnitude (_mm_sub_pd (position, line)), splat (lineHair)),
                                        _mm_and_pd (_mm_cmpge_pd (line, splat (1.0)), _mm_cmple_pd (line, grid.lastCell)));
        unsure = grid.unsure | _mm_movemask_pd (onLine);

        const Pair inside = _mm_min_pd (_mm_max_pd (position, _mm_setzero_pd()), _mm_add_pd (grid.lastCell, splat (0.5)));
        return _mm_cvtepi32_pd (_mm_cvttpd_epi32 (inside));
    }

    /** The centre of a cell: the bisection's last midpoint. */
    static Pair cellCentre (const Grid& grid, Pair cell) noexcept
    {
        return _mm_add_pd (grid.lo, _mm_mul_pd (grid.cellWidth, _mm_add_pd (cell, splat (0.5))));
    }

    static Pair bisectionAnswer (const Grid& grid, Pair position, int& unsure) noexcept
    {
        return cellCentre (grid, bisectionCell (grid, position, unsure));
    }

    Pair solveByProbes (const LanePair&, Pair lo, Pair hi, Pair level, Pair feedthrough, int& solving) const noexcept;

    /** True lanes where a loop answer of g would charge the hold capacitor. */
    Pair charges (Pair g, Pair v1) const noexcept
    {
        const Pair target = _mm_add_pd (_mm_mul_pd (magnitude (_mm_mul_pd (g, sideChainGain)), splat (detectorScale)), bias);
        return _mm_cmpge_pd (target, v1);
    }
};

//==============================================================================
void VantorPelkCompression::preparePairs (int channelCount)
{
    pairs.reset (new LanePair[(size_t) juce::jmax (1, (channelCount + 1) / 2)]);
}

void VantorPelkCompression::forgetPairSettling() noexcept
{
    if (pairs != nullptr)
        for (int i = 0; i < (states.size() + 1) / 2; ++i)
            pairs[(size_t) i].forgetSettling();
}

void VantorPelkCompression::processFast (float* const* channels, int numSamples, const BlockSettings& settings) noexcept
{
    if (states.size() <= 2)
        processPairs<true> (channels, numSamples, settings);
    else
        processPairs<false> (channels, numSamples, settings);
}

template <bool onePair>
void VantorPelkCompression::processPairs (float* const* channels, int numSamples, const BlockSettings& settings) noexcept
{
    const int numStates = states.size();
    const int numPairs = (numStates + 1) / 2;
    const PairSettings k (settings, gainTable.data(), wideTable, tableScale, loopObserver);
    const double perState = 1.0 / numStates;

    for (int p = 0; p < numPairs; ++p)
    {
        auto& pair = pairs[(size_t) p];
        const int first = 2 * p, second = juce::jmin (first + 1, numStates - 1);
        pair.state[0] = states.getUnchecked (first);
        pair.state[1] = states.getUnchecked (second);
        pair.channel[0] = first;
        pair.channel[1] = second;
        pair.realLanes = second != first ? 3 : 1;
        pair.load (settings);
    }

    // With at most two channels the pair lives in locals the compiler can
    // keep in registers.
    LanePair local;
    if constexpr (onePair)
        local = pairs[0];

    for (int s = 0; s < numSamples; ++s)
    {
        double sum = 0.0;
        for (int c = 0; c < numStates; ++c)
            sum += (double) channels[c][s];
        // (One over one or two is exact, so the product is the quotient.)
        const double mean = onePair ? sum * perState : sum / numStates;

        if constexpr (onePair)
        {
            stepPair (local, k, channels, s, mean);
        }
        else
        {
            for (int p = 0; p < numPairs; ++p)
                stepPair (pairs[(size_t) p], k, channels, s, mean);
        }
    }

    if constexpr (onePair)
        pairs[0] = local;

    for (int p = 0; p < numPairs; ++p)
        pairs[(size_t) p].store();
}

forcedinline void VantorPelkCompression::stepPair (LanePair& p, const PairSettings& k, float* const* channels,
                                                  int sample, double mean) noexcept
{
    const Pair x = _mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (channels[p.channel[0]] + sample),
                                                  _mm_load_ss (channels[p.channel[1]] + sample)));

    Pair detector = _mm_mul_pd (_mm_mul_pd (_mm_add_pd (_mm_mul_pd (k.keep, x), _mm_mul_pd (k.link, splat (mean))),
                                            splat (cellDrive)),
                                k.inputGain);

    auto memory1 = p.filterMemory1, memory2 = p.filterMemory2;

    // SideChainFilter::processSample() in both lanes.
    if (k.filter)
        detector = _mm_cvtps_pd (xvk::rawBiquadStep (p.filterCoefficients, memory1, memory2,
                                                     xvk::FloatPair (_mm_cvtpd_ps (detector))).v);

    const Pair level = magnitude (detector);

    // Levels the halving in the bisection cannot take exactly (and NaN) go
    // the plain way, with the filter step not yet taken.
    const Pair usual = _mm_or_pd (_mm_cmpeq_pd (level, _mm_setzero_pd()),
                                  _mm_and_pd (_mm_cmpge_pd (level, splat (1.0e-200)), _mm_cmple_pd (level, splat (1.0e200))));

    if (_mm_movemask_pd (usual) != 3)
    {
        stepPairPlain (p, k, channels, sample, mean);
        return;
    }

    p.filterMemory1 = memory1;
    p.filterMemory2 = memory2;

    const Pair v1 = p.v1, v2 = p.v2;
    const Pair signal = _mm_mul_pd (_mm_mul_pd (x, splat (cellDrive)), k.inputGain);
    const Pair feedthrough = _mm_mul_pd (splat (controlFeedthrough), level);
    const Pair lo = _mm_mul_pd (k.tableFirst, level);
    const Pair hi = _mm_mul_pd (k.tableLast, level);

    // On most samples a Newton step from the resting answer (the loop's
    // answer if the detector charged nothing) lands on the table entry of
    // the settling point, and the bisection's answer follows from that
    // without its steps. The step skips the rounding of the control voltage
    // to single precision; a trial with it then checks where it landed, off
    // the chain of dependent operations the next sample waits for. Lanes
    // where it missed, or where the answer is too close to a tie of the
    // bisection's comparisons, go the long way.
    const Pair perVolt = _mm_mul_pd (splat (0.5), k.tableScale);
    const Pair perRise = _mm_mul_pd (p.attack, perVolt);
    const Pair restingPosition = _mm_sub_pd (_mm_mul_pd (_mm_add_pd (v1, v2), perVolt), _mm_mul_pd (feedthrough, k.tableScale));
    const Pair risingFrom = _mm_add_pd (restingPosition, _mm_mul_pd (perRise, _mm_sub_pd (k.bias, v1)));
    const Pair limited = _mm_add_pd (risingFrom, _mm_mul_pd (perRise, splat (detectorLimit)));
    const Pair perEntry = _mm_mul_pd (_mm_mul_pd (perRise, k.detectorGain), level);

    // The table position the cell lands on for an answer of entry * level
    // is risingFrom + perEntry * entry, between limited (the detector at its
    // limit) and restingPosition. Newton's step on that, with the table as
    // the line through the entry where the last sample settled and the
    // slope there, none of which the chain waits for: where the detector
    // pulls hard on the index, a plain fixed-point step would overshoot.
    // (perEntry <= 0 and the slope >= 0, so the divisor is at least 1.)
    const Pair perStep = _mm_div_pd (splat (1.0), _mm_sub_pd (splat (1.0), _mm_mul_pd (perEntry, p.slope)));
    const Pair through = _mm_add_pd (risingFrom, _mm_mul_pd (perEntry, _mm_sub_pd (p.lastEntry, _mm_mul_pd (p.slope, p.lastIndex))));
    const Pair newton = _mm_mul_pd (through, perStep);
    const __m128i settlingIndex = PairSettings::nearIndex (_mm_min_pd (restingPosition, _mm_max_pd (newton, limited)));
    const Pair settlingEntry = k.entries (settlingIndex);
    const __m128i nextIndex = _mm_add_epi32 (_mm_min_epi16 (settlingIndex, _mm_set1_epi32 (tableSize - 2)), _mm_set1_epi32 (1));
    p.slope = _mm_sub_pd (k.entries (nextIndex), settlingEntry);
    p.lastIndex = _mm_cvtepi32_pd (settlingIndex);
    p.lastEntry = settlingEntry;
    const __m128i checkIndex = k.trialIndices (p, _mm_mul_pd (settlingEntry, level), feedthrough);
    const int confirmed = _mm_movemask_ps (_mm_castsi128_ps (_mm_cmpeq_epi32 (settlingIndex, checkIndex)));

    const auto grid = k.gridFor (lo, hi);
    int unsure = 0;
    const Pair cell = PairSettings::bisectionCell (grid, k.positionOfEntry (grid, settlingEntry), unsure);
    Pair g = PairSettings::cellCentre (grid, cell);
    int solved = p.realLanes;

    // Both capacitors move from their voltages before this step.
    // The charge is attack * (target - v1) where the target is above v1,
    // else 0 (g >= 0, attack >= 0). It comes in last, so nothing else waits
    // for the answer; on the usual path it is worked out from the answer's
    // cell, a step shorter than from the answer.
    const Pair chargePerAnswer = _mm_mul_pd (p.attack, k.detectorGain);
    const Pair chargeFrom = _mm_mul_pd (p.attack, _mm_sub_pd (k.bias, v1));
    Pair charge;

    if (((~confirmed | unsure) & p.realLanes) != 0)
    {
        g = k.solveByProbes (p, lo, hi, level, feedthrough, solved);
        charge = _mm_max_pd (_mm_add_pd (_mm_mul_pd (chargePerAnswer, g), chargeFrom), _mm_setzero_pd());
    }
    else
    {
        const Pair perCell = _mm_mul_pd (chargePerAnswer, grid.cellWidth);
        const Pair atFirstCentre = _mm_add_pd (_mm_mul_pd (chargePerAnswer, _mm_add_pd (grid.lo, _mm_mul_pd (splat (0.5), grid.cellWidth))), chargeFrom);
        charge = _mm_max_pd (_mm_add_pd (_mm_mul_pd (perCell, cell), atFirstCentre), _mm_setzero_pd());
    }

    if (k.observer != nullptr)
        k.reportAnswers (p, g, solved, lo, hi, level, feedthrough);

    const Pair couple = _mm_mul_pd (p.couple, _mm_sub_pd (v2, v1));
    const Pair decay = _mm_mul_pd (p.release, _mm_sub_pd (k.restVoltage, v1));
    const Pair base = _mm_add_pd (_mm_add_pd (v1, couple), decay);
    const Pair newV1 = _mm_add_pd (base, charge);

    const Pair newV2 = _mm_add_pd (_mm_sub_pd (v2, couple), _mm_mul_pd (p.memory, _mm_sub_pd (k.restVoltage, v2)));
    p.v1 = newV1;
    p.v2 = newV2;

    const Pair control = throughFloat (_mm_mul_pd (_mm_add_pd (newV1, newV2), splat (0.5)));
    const Pair cellGain = k.lookup (_mm_sub_pd (control, _mm_mul_pd (splat (controlFeedthrough), signal)));
    p.minGain = _mm_min_pd (cellGain, p.minGain);

    // OutputAmplifierModel::process() in both lanes.
    const Pair u = _mm_mul_pd (_mm_mul_pd (_mm_mul_pd (cellGain, signal), k.outputGain), splat (amplifierDrive));
    const Pair step = limitTo (_mm_sub_pd (_mm_mul_pd (u, p.amplifierGain), p.vop), p.maxStep);
    p.vop = limitTo (_mm_add_pd (p.vop, step), splat (OutputAmplifierModel::railVoltage));

    const __m128 out = _mm_cvtpd_ps (_mm_add_pd (_mm_mul_pd (k.dry, x), _mm_mul_pd (k.mix, p.vop)));
    _mm_store_ss (channels[p.channel[0]] + sample, out);

    if ((p.realLanes & 2) != 0)
        _mm_store_ss (channels[p.channel[1]] + sample, _mm_shuffle_ps (out, out, 1));
}

/** A sample the fast path leaves alone: the plain form on the channel states. */
void VantorPelkCompression::stepPairPlain (LanePair& p, const PairSettings& k, float* const* channels, int sample, double mean) noexcept
{
    p.store();

    for (int l = 0; l < 2; ++l)
    {
        if ((p.realLanes & (1 << l)) == 0)
            continue;

        auto& state = *p.state[l];
        float& x = channels[p.channel[l]][sample];
        ChannelStep step;
        beginStep (state, k.block, (double) x, mean, step);
        x = finishStep (state, k.block, step, step.solver.solve (step.lo, step.hi));
    }

    p.load (k.block);
}

/** The loop for the lanes set in charging, the long way: bounds on the
    settling point from up to maxProbes trials, then the bisection, in closed
    form where the bounds pin the point, else with the table. Sets the lanes
    whose answer moves the hold capacitor in solving. */
Pair VantorPelkCompression::PairSettings::solveByProbes (const LanePair& p, Pair lo, Pair hi, Pair level,
                                                         Pair feedthrough, int& solving) const noexcept
{
    // The answer while the detector does not charge the hold capacitor; no
    // trial ever gives more. The last midpoint of the bisection lies at most
    // one final interval above the settling point (margin, generous).
    const __m128i restingIndex = indices (_mm_sub_pd (throughFloat (_mm_mul_pd (_mm_add_pd (p.v1, p.v2), splat (0.5))), feedthrough));
    const Pair resting = _mm_mul_pd (entries (restingIndex), level);
    const Pair margin = _mm_add_pd (splat (2.0 * solvedWidth), _mm_mul_pd (_mm_sub_pd (hi, lo), splat (2.0e-6)));

    // When not even the highest possible answer would charge the hold
    // capacitor, the update does not depend on the answer: it stays 0, which
    // charges nothing either.
    const int charging = _mm_movemask_pd (charges (_mm_add_pd (resting, margin), p.v1)) & p.realLanes;
    solving = 0;
    if (charging == 0)
        return _mm_setzero_pd();

    // Bounds from probes: every mid up to below passes, every mid above
    // above fails. Probing where the last probe pointed (a fixed-point
    // iteration) usually closes them onto one value. Each probe point is
    // a table entry times the level, so a probe that lands on the same
    // entry has settled without reading it.
    Pair m = resting, below = splat (-infinity), above = resting;
    __m128i lastIndex = restingIndex;

    for (int probe = 0; probe < maxProbes; ++probe)
    {
        const __m128i index = trialIndices (p, m, feedthrough);

        if ((_mm_movemask_ps (_mm_castsi128_ps (_mm_cmpeq_epi32 (index, lastIndex))) & charging) == charging)
        {
            // y == m where it matters: what learning (m, y) would give.
            below = _mm_max_pd (m, below);
            above = _mm_min_pd (m, above);
            break;
        }

        const Pair y = _mm_mul_pd (entries (index), level);
        lastIndex = index;
        const Pair fell = _mm_cmplt_pd (y, m);
        below = _mm_max_pd (select (fell, y, m), below);
        above = _mm_min_pd (select (fell, m, y), above);

        const Pair settled = _mm_or_pd (_mm_cmpeq_pd (y, m), _mm_cmpngt_pd (above, below));

        if ((_mm_movemask_pd (settled) & charging) == charging)
            break;

        m = y;
    }

    solving = charging & _mm_movemask_pd (charges (_mm_add_pd (above, margin), p.v1));

    if (solving == 0)
        return _mm_setzero_pd();

    const int pinned = solving & _mm_movemask_pd (_mm_cmpeq_pd (below, above));
    int exact = solving & ~pinned;
    Pair g = _mm_setzero_pd();

    if (pinned != 0)
    {
        int unsure = 0;
        const auto grid = gridFor (lo, hi);
        g = _mm_and_pd (laneMask (pinned), bisectionAnswer (grid, positionOfRoot (grid, below), unsure));
        exact |= unsure & pinned;
    }

    if (exact != 0)
        g = select (laneMask (exact), solveUnpinned (p, exact, lo, hi, below, above, level, feedthrough), g);

    return g;
}

/** Hands the observer the answers of one step, lane by lane, each with the
    loop as the plain bisection sees it from the same state. */
void VantorPelkCompression::PairSettings::reportAnswers (const LanePair& p, Pair g, int solved, Pair lo, Pair hi,
                                                         Pair level, Pair feedthrough) const noexcept
{
    alignas (16) double values[9][2];
    int n = 0;
    for (const Pair v : { g, lo, hi, level, feedthrough, p.attack, p.v1, p.v2 })
        _mm_store_pd (values[n++], v);

    for (int l = 0; l < 2; ++l)
    {
        if ((p.realLanes & (1 << l)) == 0)
            continue;

        const LoopSolver solver { table, scale, block.sideChainGain, block.bias, values[5][l],
                                  values[6][l], values[7][l], values[3][l], values[4][l] };
        observer->answered (solver, values[1][l], values[2][l], values[0][l], (solved & (1 << l)) != 0);
    }
}

/** The bisection of LoopSolver::solve() for the lanes set, where the probes
    left a gap: mids inside it are tested with the table, the others are
    answered by the bounds. */
Pair VantorPelkCompression::PairSettings::solveUnpinned (const LanePair& p, int lanes, Pair lo, Pair hi, Pair below,
                                                         Pair above, Pair level, Pair feedthrough) const noexcept
{
    alignas (16) double values[9][2], answers[2] {};
    int n = 0;
    for (const Pair v : { lo, hi, below, above, level, feedthrough, p.attack, p.v1, p.v2 })
        _mm_store_pd (values[n++], v);

    for (int l = 0; l < 2; ++l)
    {
        if ((lanes & (1 << l)) == 0)
            continue;

        double low = values[0][l], high = values[1][l], passBelow = values[2][l], failAbove = values[3][l];
        const LoopSolver solver { table, scale, block.sideChainGain, block.bias, values[6][l],
                                  values[7][l], values[8][l], values[4][l], values[5][l] };
        double mid = 0.0;

        for (int j = 0; j < maxIterations; ++j)
        {
            if (j > 0 && ! (high - low > solvedWidth))
                break;

            mid = (high + low) * 0.5;
            bool passes = mid <= passBelow;

            if (! passes && ! (mid > failAbove))
            {
                const double y = solver.trial (mid);
                passes = y >= mid;
                learn (mid, y, passBelow, failAbove);
            }

            if (passes)
                low = mid;
            else
                high = mid;
        }

        answers[l] = mid;
    }

    return _mm_load_pd (answers);
}
#else
struct VantorPelkCompression::LanePair {};

void VantorPelkCompression::preparePairs (int) {}
void VantorPelkCompression::forgetPairSettling() noexcept {}
void VantorPelkCompression::processFast (float* const*, int, const BlockSettings&) noexcept {}
#endif

void VantorPelkCompression::PairsDeleter::operator() (LanePair* toDelete) const noexcept
{
    delete[] toDelete;
}

} // namespace VantorPelk
