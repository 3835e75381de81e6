#include "VantorPelkCompression.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined (__SSE2__) || defined (_M_X64)
 #include <emmintrin.h>
 #define PELK_USE_SSE2 1
#else
 #define PELK_USE_SSE2 0
#endif

namespace VantorPelk
{

namespace
{
    // Detector: volts at the capacitor per unit of side-chain gain, and the
    // most the detector's output can swing.
    constexpr double detectorScale = 6.464480874;
    constexpr double detectorLimit = 16.0;

    // Part of the signal that leaks into the cell's control port.
    constexpr double controlFeedthrough = 0.02;

    constexpr double cellDrive = 0.5;
    constexpr double amplifierDrive = 5.3;

    constexpr int maxIterations = 20;
    constexpr double solvedWidth = 5e-6;

    constexpr double infinity = std::numeric_limits<double>::infinity();

    /** a >= b ? value : 0.0, without a branch (the outcome is as good as
        random from sample to sample). */
    inline double ifAtLeast (double a, double b, double value) noexcept
    {
       #if PELK_USE_SSE2
        const __m128d mask = _mm_cmpge_sd (_mm_set_sd (a), _mm_set_sd (b));
        return _mm_cvtsd_f64 (_mm_and_pd (mask, _mm_set_sd (value)));
       #else
        return a >= b ? value : 0.0;
       #endif
    }
} // namespace

//==============================================================================
double RcCapacitor::coefficient (double resistance) const noexcept
{
    const float exponent = (float) (-timeStep / (resistance * capacitance));
    return 1.0 - (double) std::exp (exponent);
}

void PelkChannelState::setup (double sampleRate, double restVoltage)
{
    sideChainFilter.setCoefficients (juce::IIRCoefficients::makeHighPass (sampleRate, 100.0));
    sideChainFilter.makeInactive();

    for (auto* capacitor : { &holdCapacitor, &memoryCapacitor })
    {
        capacitor->capacitance = timingCapacitance;
        capacitor->timeStep = 1.0 / sampleRate;
        capacitor->voltage = restVoltage;
    }

    for (auto* cache : { &attackCoefficient, &couplingCoefficient, &releaseCoefficient, &memoryCoefficient })
        cache->invalidate();

    outputAmplifier.setup (sampleRate);
    minGain = VantorPelkCompression::maxCellGain;
}

//==============================================================================
/** The settings as one block sees them. */
struct VantorPelkCompression::BlockSettings
{
    double inputGain, outputGain, attackResistance, releaseResistance, mix, link;
    double sideChainGain, bias, restVoltage;
    int hpfMode;
};

/** One channel's loop at one sample: for a trial detector output, where would
    the cell's gain put it? */
struct VantorPelkCompression::LoopSolver
{
    const float* table;
    double tableScale, sideChainGain, bias, attack;
    double v1, v2, level, feedthrough;

    double lookup (double controlVoltage) const noexcept
    {
        double position = controlVoltage * tableScale;
        position = position > 0.0 ? position : 0.0; // also catches NaN
        position = position < (double) (tableSize - 1) ? position : (double) (tableSize - 1);
        return (double) table[(int) position];
    }

    /** Detector output the cell gives when the detector is assumed at mid;
        the loop is solved where this stops reaching mid. */
    double trial (double mid) const noexcept
    {
        double target = mid * sideChainGain * detectorScale;
        if (target > detectorLimit)
            target = detectorLimit;
        target = target + bias;

        double held = v1;
        if (target > v1)
            held = v1 + attack * (target - v1);

        const float control = (float) ((held + v2) * 0.5);
        return lookup ((double) control - feedthrough) * level;
    }

    /** Plain bisection; the result is the last midpoint tried. */
    double solve (double lo, double hi) const noexcept
    {
        double mid = 0.0;

        for (int j = 0; j < maxIterations; ++j)
        {
            if (j > 0 && ! (hi - lo > solvedWidth))
                break;

            mid = (hi + lo) * 0.5;

            if (trial (mid) >= mid)
                lo = mid;
            else
                hi = mid;
        }

        return mid;
    }

    //==============================================================================
    // The fast path. trial() never rises as mid rises (each step of it is
    // monotonic, roundings included, and the table rises with the index), so
    // the bisection's test trial(mid) >= mid holds for every mid up to some
    // point and fails above it. That point can be bounded from a few probes,
    // after which most of the bisection's steps have known outcomes.
    // Valid for a finite bias, a non-negative attack coefficient and side-chain
    // gain, a monotonic table and a finite level (process() checks these).

    /** trial() without branches, for finite mids and bias. */
    double quickTrial (double mid) const noexcept
    {
        double target = mid * sideChainGain * detectorScale;
        target = target < detectorLimit ? target : detectorLimit;
        target = target + bias;

        // Charging only: v1 + attack * 0 is v1 again.
        const double rise = target - v1;
        const double held = v1 + attack * (rise > 0.0 ? rise : 0.0);

        const float control = (float) ((held + v2) * 0.5);
        return lookup ((double) control - feedthrough) * level;
    }

    /** The loop's answer while the detector does not charge the hold
        capacitor: then the gain does not depend on mid. No trial ever gives
        more, so every mid above it fails. */
    double restingAnswer() const noexcept
    {
        const float control = (float) ((v1 + v2) * 0.5);
        return lookup ((double) control - feedthrough) * level;
    }

    /** True if a loop result of g (or anything above) would charge the hold
        capacitor in the update that follows. */
    bool charges (double g) const noexcept
    {
        return std::abs (g * sideChainGain) * detectorScale + bias >= v1;
    }

    /** Bounds from probes: every mid up to passBelow passes the test, every
        mid above failAbove fails. A probe m with result y tells: if y >= m,
        all mids up to m pass and all above y fail; otherwise all mids from m
        on fail and all up to y pass. Probing where the last probe pointed (a
        fixed-point iteration) usually closes the bounds onto one value. */
    void bracket (double resting, double& passBelow, double& failAbove) const noexcept
    {
        double m = resting;
        failAbove = resting;

        for (int probe = 0; probe < maxProbes; ++probe)
        {
            const double y = quickTrial (m);
            learn (m, y, passBelow, failAbove);

            if (y == m || ! (failAbove > passBelow))
                break;

            m = y;
        }
    }

    static void learn (double m, double y, double& passBelow, double& failAbove) noexcept
    {
        // y >= m: all up to m pass, all above y fail; otherwise all up to y
        // pass and all from m on fail (kept as "above m": m is retested).
        const double low = y < m ? y : m;
        const double high = y < m ? m : y;
        passBelow = low > passBelow ? low : passBelow;
        failAbove = high < failAbove ? high : failAbove;
    }

    /** How far above failAbove the bisection's last midpoint can lie: one
        final interval, at most solvedWidth or the starting width halved twenty
        times. Generous on purpose. */
    static double overshoot (double lo, double hi) noexcept
    {
        return 2.0 * solvedWidth + (hi - lo) * 2.0e-6;
    }

    static constexpr int maxProbes = 3;
};

/** One channel's work at one sample, around the solved loop. */
struct VantorPelkCompression::ChannelStep
{
    LoopSolver solver;
    double x, signal, sign, lo, hi;
    double couple, release, memory;

    // Fast path: bounds on the settling point.
    double passBelow, failAbove;
};

//==============================================================================
VantorPelkCompression::VantorPelkCompression()
{
    const double x = -2.0;

    for (int i = 0; i < tableSize; ++i)
    {
        const double a = i * x * 0.000030517578125 / -1.1;
        const double t = a > 0.0 ? a : 0.0;
        const double s = std::log (std::exp ((1.0 - t) * 30.0) + 1.0) / 30.0;
        const double u = ((1.0 - s) * -1.1) / -1.1;
        const double v = 1.0 - u;
        const double w = 0.6 / v;
        gainTable[(size_t) i] = (float) (1.0 / (1.0 / w + 0.0449438202247191));
    }

    tableScale = 32767.0 / x;

    tableIsMonotonic = true;
    for (size_t i = 1; i < gainTable.size(); ++i)
        tableIsMonotonic = tableIsMonotonic && gainTable[i - 1] <= gainTable[i];
}

VantorPelkCompression::~VantorPelkCompression() = default;

void VantorPelkCompression::prepare (double newSampleRate, int newNumChannels)
{
    XVKEffect::prepare (newSampleRate, newNumChannels);

    states.clear();
    const double rest = restVoltage.get();

    for (int i = 0; i < newNumChannels; ++i)
        states.add (new PelkChannelState())->setup (newSampleRate, rest);

    // Nothing runs concurrently with prepare, so the filter reset is direct.
    pendingFilterMode.store (noFilterChange);
    installFilterMode (0);
    hpfMode = 0;
}

void VantorPelkCompression::release()
{
    states.clear();
}

void VantorPelkCompression::setRatioMode (int mode, bool force)
{
    if (mode == ratioMode.get() && ! force)
        return;

    const double trim = biasTrim.get();
    const double c = trim * 2000.0;

    switch (mode)
    {
        case 0:
            sideChainGain = 0.348717949;
            bias = (c + 150.0) / (c + 4401.0) * -10.0;
            restVoltage = trim * -3.04735;
            break;
        case 1:
            sideChainGain = 0.364102564;
            bias = (c + 201.0) / (c + 4401.0) * -10.0;
            restVoltage = trim * -3.04735;
            break;
        case 2:
            sideChainGain = 0.548387097;
            bias = (c + 150.0) / (c + 2350.0) * -10.0;
            restVoltage = trim * -4.16949;
            break;
        default:
            break;
    }

    ratioMode = mode;
}

void VantorPelkCompression::setHpfMode (int mode, bool force)
{
    if (mode == hpfMode.get() && ! force)
        return;

    // The filters belong to the audio thread: it clears and re-tunes them at
    // the start of its next block. Posted before the mode itself, so a block
    // never runs the filter in its new mode with the old memories.
    if (mode >= 0 && mode <= 2)
        pendingFilterMode.store (mode);

    hpfMode = mode;
}

void VantorPelkCompression::installFilterMode (int mode)
{
    for (auto* state : states)
    {
        auto& filter = state->sideChainFilter;
        filter.reset();

        if (mode == 0)
            filter.makeInactive();
        else
            filter.setCoefficients (juce::IIRCoefficients::makeHighPass (sampleRate, mode == 1 ? 100.0 : 300.0));
    }
}

double VantorPelkCompression::gainReductionDb() const noexcept
{
    if (states.isEmpty())
        return 0.0;

    const double weight = 1.0 / states.size();
    double sum = 0.0;

    for (const auto* state : states)
    {
        const double r = state->minGain / maxCellGain;
        double db = -100.0;

        if (r > 0.0)
        {
            const double value = 20.0 * std::log10 (r);
            if (value > -100.0)
                db = value;
        }

        sum += db * weight;
    }

    return sum;
}

double VantorPelkCompression::lookupGain (double controlVoltage) const noexcept
{
    LoopSolver solver {};
    solver.table = gainTable.data();
    solver.tableScale = tableScale;
    return solver.lookup (controlVoltage);
}

//==============================================================================
VantorPelkCompression::BlockSettings VantorPelkCompression::startBlock()
{
    const int pending = pendingFilterMode.exchange (noFilterChange);

    if (pending != noFilterChange)
        installFilterMode (pending);

    BlockSettings s;
    s.inputGain = inputGain;
    s.outputGain = outputGain;
    s.attackResistance = attackResistance;
    s.releaseResistance = releaseResistance;
    s.mix = mix;
    s.link = link;
    s.sideChainGain = sideChainGain;
    s.bias = bias;
    s.restVoltage = restVoltage;
    s.hpfMode = hpfMode;
    return s;
}

void VantorPelkCompression::processChannels (float** channels, int numSamples)
{
    process<true> (channels, numSamples);
}

void VantorPelkCompression::processChannelsReference (float** channels, int numSamples)
{
    process<false> (channels, numSamples);
}

forcedinline void VantorPelkCompression::beginStep (PelkChannelState& state, const BlockSettings& settings,
                                       double x, double mean, ChannelStep& step) const noexcept
{
    auto& hold = state.holdCapacitor;

    const double attack = state.attackCoefficient.get (hold, settings.attackResistance);
    step.couple = state.couplingCoefficient.get (hold, couplingResistance);
    step.release = state.releaseCoefficient.get (hold, settings.releaseResistance);
    step.memory = state.memoryCoefficient.get (state.memoryCapacitor, settings.releaseResistance + memorySeriesResistance);

    double detector = ((1.0 - settings.link) * x + settings.link * mean) * cellDrive * settings.inputGain;

    if (settings.hpfMode >= 1)
        detector = (double) state.sideChainFilter.processSample ((float) detector);

    const double level = std::abs (detector);

    step.x = x;
    step.signal = x * cellDrive * settings.inputGain;
    // Only the magnitude of g * sign is ever used, so the sign of a zero
    // makes no difference; copysign keeps this free of branches.
    step.sign = std::copysign (1.0, detector);
    step.solver = { gainTable.data(), tableScale, settings.sideChainGain, settings.bias, attack,
                    hold.voltage, state.memoryCapacitor.voltage, level, controlFeedthrough * level };
    step.lo = (double) gainTable.front() * level;
    step.hi = (double) gainTable.back() * level;
    step.passBelow = -infinity;
    step.failAbove = infinity;
}

forcedinline float VantorPelkCompression::finishStep (PelkChannelState& state, const BlockSettings& settings,
                                         const ChannelStep& step, double g) const noexcept
{
    const double v1 = step.solver.v1;
    const double v2 = step.solver.v2;

    // Both capacitors move from their voltages before this step. (Where the
    // loop was not solved, g is 0: the detector stays below the hold voltage
    // for any answer, so the charge is 0 either way.)
    const double target = std::abs (g * step.sign * settings.sideChainGain) * detectorScale + settings.bias;
    const double charge = ifAtLeast (target, v1, step.solver.attack * (target - v1));

    const double couple = step.couple * (v2 - v1);
    const double decay = step.release * (settings.restVoltage - v1);
    const double newV1 = v1 + charge + couple + decay;
    const double newV2 = v2 - couple + step.memory * (settings.restVoltage - v2);
    state.holdCapacitor.voltage = newV1;
    state.memoryCapacitor.voltage = newV2;

    const float control = (float) ((newV1 + newV2) * 0.5);
    const double cellGain = step.solver.lookup ((double) control - controlFeedthrough * step.signal);
    state.minGain = cellGain < state.minGain ? cellGain : state.minGain;

    const double out = state.outputAmplifier.process (cellGain * step.signal * settings.outputGain * amplifierDrive);
    return (float) ((1.0 - settings.mix) * step.x + settings.mix * out);
}

template <bool fastPath>
void VantorPelkCompression::process (float** channels, int numSamples)
{
    const auto settings = startBlock();
    const int numStates = states.size();

    if (numStates == 0)
        return;

    // Conditions under which the loop's test is monotonic in mid.
    const bool canUseFastPath = fastPath && tableIsMonotonic && settings.sideChainGain >= 0.0
                                && std::isfinite (settings.sideChainGain) && std::isfinite (settings.bias);

    for (auto* state : states)
        state->minGain = maxCellGain;

    for (int s = 0; s < numSamples; ++s)
    {
        double sum = 0.0;
        for (int c = 0; c < numStates; ++c)
            sum += (double) channels[c][s];
        const double mean = sum / numStates;

        if (! fastPath)
        {
            for (int c = 0; c < numStates; ++c)
            {
                auto& state = *states.getUnchecked (c);
                ChannelStep step;
                beginStep (state, settings, (double) channels[c][s], mean, step);
                const double g = step.solver.solve (step.lo, step.hi);
                channels[c][s] = finishStep (state, settings, step, g);
            }

            continue;
        }

        // Channels are independent within a sample: two at a time.
        for (int c = 0; c < numStates; c += 2)
        {
            const int lanes = juce::jmin (2, numStates - c);
            ChannelStep steps[2];
            double answers[2] {};
            int paired = 0, fastLanes = 0;

            for (int l = 0; l < lanes; ++l)
            {
                auto& step = steps[l];
                beginStep (*states.getUnchecked (c + l), settings, (double) channels[c + l][s], mean, step);

                // Halving must stay exact: far above the subnormal range.
                const double level = step.solver.level;
                const bool fast = canUseFastPath && step.solver.attack >= 0.0
                                  && (level == 0.0 || (level >= 1.0e-200 && level <= 1.0e200));

                if (fast)
                    fastLanes |= 1 << l;
                else
                    answers[l] = step.solver.solve (step.lo, step.hi);
            }

            if (lanes == 1)
                steps[1] = steps[0]; // a stand-in lane, never used

            // When not even the highest possible answer would charge the hold
            // capacitor, the update does not depend on the answer: it stays 0,
            // which charges nothing either. Both lanes are checked before
            // either branches, so their lookups overlap.
            double resting[2] {}, margin[2] {};
            int charging = 0;

            for (int l = 0; l < 2; ++l)
            {
                margin[l] = LoopSolver::overshoot (steps[l].lo, steps[l].hi);
                resting[l] = steps[l].solver.restingAnswer();
                charging |= steps[l].solver.charges (resting[l] + margin[l]) ? (1 << l) : 0;
            }

            charging &= fastLanes;

            if (charging != 0)
            {
                bracketPair (steps, resting);

                for (int l = 0; l < 2; ++l)
                    if ((charging & (1 << l)) != 0 && steps[l].solver.charges (steps[l].failAbove + margin[l]))
                        paired |= 1 << l;
            }

            if (paired != 0)
                solvePair (steps, paired, answers);

            for (int l = 0; l < lanes; ++l)
                channels[c + l][s] = finishStep (*states.getUnchecked (c + l), settings, steps[l], answers[l]);
        }
    }
}

/** LoopSolver::bracket() for two lanes at once, probing until both are
    settled, so that the two chains of lookups run side by side. */
void VantorPelkCompression::bracketPair (ChannelStep* steps, const double* resting) const noexcept
{
    const auto& a = steps[0].solver;
    const auto& b = steps[1].solver;
    double ma = resting[0], mb = resting[1];
    double belowA = -infinity, belowB = -infinity, aboveA = ma, aboveB = mb;

    for (int probe = 0; probe < LoopSolver::maxProbes; ++probe)
    {
        const double ya = a.quickTrial (ma);
        const double yb = b.quickTrial (mb);
        LoopSolver::learn (ma, ya, belowA, aboveA);
        LoopSolver::learn (mb, yb, belowB, aboveB);

        const bool settledA = ya == ma || ! (aboveA > belowA);
        const bool settledB = yb == mb || ! (aboveB > belowB);

        if (settledA & settledB)
            break;

        ma = ya;
        mb = yb;
    }

    steps[0].passBelow = belowA;
    steps[0].failAbove = aboveA;
    steps[1].passBelow = belowB;
    steps[1].failAbove = aboveB;
}

/** The bisection of LoopSolver::solve() for up to two channels side by side
    (the lanes set in the mask). A midpoint inside a channel's bounds is tested
    with the table as usual; the others are answered by the bounds. The steps
    are exactly those of solve(): halving is exact here, so (hi + lo) * 0.5 is
    computed as hi/2 + lo/2 and hi - lo > w as hi/2 - lo/2 > w/2. */
void VantorPelkCompression::solvePair (ChannelStep* steps, int laneMask, double* results) const noexcept
{
#if PELK_USE_SSE2
    const auto select = [] (__m128d mask, __m128d ifSet, __m128d ifClear) noexcept
    {
        return _mm_or_pd (_mm_and_pd (mask, ifSet), _mm_andnot_pd (mask, ifClear));
    };

    alignas (16) double passBelow[2] {}, failAbove[2] {}, lo[2] {}, hi[2] {}, out[2] {};

    for (int l = 0; l < 2; ++l)
    {
        if ((laneMask & (1 << l)) != 0)
        {
            passBelow[l] = steps[l].passBelow;
            failAbove[l] = steps[l].failAbove;
            lo[l] = steps[l].lo * 0.5;
            hi[l] = steps[l].hi * 0.5;
        }
    }

    __m128d halfLo = _mm_load_pd (lo);
    __m128d halfHi = _mm_load_pd (hi);
    __m128d below = _mm_load_pd (passBelow);
    __m128d above = _mm_load_pd (failAbove);
    __m128d mid = _mm_setzero_pd();
    __m128d active = _mm_castsi128_pd (_mm_set_epi64x ((laneMask & 2) != 0 ? -1 : 0, (laneMask & 1) != 0 ? -1 : 0));

    const __m128d half = _mm_set1_pd (0.5);
    const __m128d halfWidth = _mm_set1_pd (solvedWidth * 0.5);

    // Usually the probes have pinned the settling point: every mid passes up
    // to it and fails above it, and no step needs the table.
    if (_mm_movemask_pd (_mm_and_pd (active, _mm_cmpneq_pd (below, above))) == 0)
    {
        for (int j = 0; j < maxIterations; ++j)
        {
            if (j > 0)
            {
                active = _mm_and_pd (active, _mm_cmpgt_pd (_mm_sub_pd (halfHi, halfLo), halfWidth));

                if (_mm_movemask_pd (active) == 0)
                    break;
            }

            const __m128d next = _mm_add_pd (halfHi, halfLo);
            mid = select (active, next, mid);

            const __m128d passes = _mm_cmple_pd (next, below);
            const __m128d halfNext = _mm_mul_pd (next, half);
            halfLo = select (passes, halfNext, halfLo);
            halfHi = select (passes, halfHi, halfNext);
        }

        _mm_store_pd (out, mid);

        for (int l = 0; l < 2; ++l)
            if ((laneMask & (1 << l)) != 0)
                results[l] = out[l];

        return;
    }

    for (int j = 0; j < maxIterations; ++j)
    {
        if (j > 0)
        {
            active = _mm_and_pd (active, _mm_cmpgt_pd (_mm_sub_pd (halfHi, halfLo), halfWidth));

            if (_mm_movemask_pd (active) == 0)
                break;
        }

        const __m128d next = _mm_add_pd (halfHi, halfLo);
        mid = select (active, next, mid);

        __m128d passes = _mm_cmple_pd (next, below);
        const __m128d fails = _mm_cmpgt_pd (next, above);
        const int unknown = _mm_movemask_pd (_mm_andnot_pd (_mm_or_pd (passes, fails), active));

        if (unknown != 0)
        {
            alignas (16) double mids[2], outcome[2];
            _mm_store_pd (mids, next);
            _mm_store_pd (outcome, passes);

            for (int l = 0; l < 2; ++l)
            {
                if ((unknown & (1 << l)) == 0)
                    continue;

                const double y = steps[l].solver.trial (mids[l]);
                const auto bits = y >= mids[l] ? ~std::uint64_t() : std::uint64_t();
                std::memcpy (&outcome[l], &bits, sizeof (bits));
                LoopSolver::learn (mids[l], y, passBelow[l], failAbove[l]);
            }

            passes = _mm_load_pd (outcome);
            below = _mm_load_pd (passBelow);
            above = _mm_load_pd (failAbove);
        }

        const __m128d halfNext = _mm_mul_pd (next, half);
        halfLo = select (_mm_and_pd (active, passes), halfNext, halfLo);
        halfHi = select (_mm_andnot_pd (passes, active), halfNext, halfHi);
    }

    _mm_store_pd (out, mid);

    for (int l = 0; l < 2; ++l)
        if ((laneMask & (1 << l)) != 0)
            results[l] = out[l];
#else
    for (int l = 0; l < 2; ++l)
    {
        if ((laneMask & (1 << l)) == 0)
            continue;

        auto& step = steps[l];
        double lo = step.lo, hi = step.hi, mid = 0.0;

        for (int j = 0; j < maxIterations; ++j)
        {
            if (j > 0 && ! (hi - lo > solvedWidth))
                break;

            mid = (hi + lo) * 0.5;
            bool passes = mid <= step.passBelow;

            if (! passes && ! (mid > step.failAbove))
            {
                const double y = step.solver.trial (mid);
                passes = y >= mid;
                LoopSolver::learn (mid, y, step.passBelow, step.failAbove);
            }

            if (passes)
                lo = mid;
            else
                hi = mid;
        }

        results[l] = mid;
    }
#endif
}

} // namespace VantorPelk
