#pragma once

#include "VantorPelkCompression.h"

#include <cmath>

namespace VantorPelk
{

/*  The plain form of the engine: every sample's loop solved by a full
    bisection. It is the reference the fast path is held to, so it stays the
    straightforward form of the circuit. Included by the engine's own files
    and by observers that work the plain answers out again. */

// The bisection stops after maxIterations halvings, or sooner once the
// interval is no wider than solvedWidth (volts of the detector).
constexpr int maxIterations = 20;
constexpr double solvedWidth = 5e-6;

/** One channel's loop at one sample: for a trial detector output, where would
    the cell's gain put it? */
struct LoopSolver
{
    const float* table;
    double tableScale, sideChainGain, bias, attack;
    double v1, v2, level, feedthrough;

    double lookup (double controlVoltage) const noexcept
    {
        double position = controlVoltage * tableScale;
        position = position > 0.0 ? position : 0.0; // also catches NaN
        position = position < (double) (circuit::gainTableSize - 1) ? position : (double) (circuit::gainTableSize - 1);
        return (double) table[(int) position];
    }

    /** Detector output the cell gives when the detector is assumed at mid;
        the loop is solved where this stops reaching mid. */
    double trial (double mid) const noexcept
    {
        double target = mid * sideChainGain * circuit::detectorScale;
        if (target > circuit::detectorLimit)
            target = circuit::detectorLimit;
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
};

//==============================================================================
/** The settings as one block sees them. */
struct VantorPelkCompression::BlockSettings
{
    double inputGain, outputGain, attackResistance, releaseResistance, mix, link;
    double sideChainGain, bias, restVoltage;
    int hpfMode;
};

/** One channel's work at one sample, around the solved loop. */
struct VantorPelkCompression::ChannelStep
{
    LoopSolver solver;
    double x, signal, sign, lo, hi;
    double couple, release, memory;
};

forcedinline void VantorPelkCompression::beginStep (PelkChannelState& state, const BlockSettings& settings,
                                       double x, double mean, ChannelStep& step) const noexcept
{
    auto& hold = state.holdCapacitor;

    const double attack = state.attackCoefficient.get (hold, settings.attackResistance);
    step.couple = state.couplingCoefficient.get (hold, circuit::couplingResistance);
    step.release = state.releaseCoefficient.get (hold, settings.releaseResistance);
    step.memory = state.memoryCoefficient.get (state.memoryCapacitor, settings.releaseResistance + circuit::memorySeriesResistance);

    double detector = ((1.0 - settings.link) * x + settings.link * mean) * circuit::cellDrive * settings.inputGain;

    if (settings.hpfMode >= 1)
        detector = (double) state.sideChainFilter.processSample ((float) detector);

    const double level = std::abs (detector);

    step.x = x;
    step.signal = x * circuit::cellDrive * settings.inputGain;
    // Only the magnitude of g * sign is ever used, so the sign of a zero
    // makes no difference; copysign keeps this free of branches.
    step.sign = std::copysign (1.0, detector);
    step.solver = { gainTable.data(), tableScale, settings.sideChainGain, settings.bias, attack,
                    hold.voltage, state.memoryCapacitor.voltage, level, circuit::controlFeedthrough * level };
    step.lo = (double) gainTable.front() * level;
    step.hi = (double) gainTable.back() * level;
}

forcedinline float VantorPelkCompression::finishStep (PelkChannelState& state, const BlockSettings& settings,
                                         const ChannelStep& step, double g) const noexcept
{
    const double v1 = step.solver.v1;
    const double v2 = step.solver.v2;

    // Both capacitors move from their voltages before this step. (Where the
    // loop was not solved, g is 0: the detector stays below the hold voltage
    // for any answer, so the charge is 0 either way.)
    const double target = std::abs (g * step.sign * settings.sideChainGain) * circuit::detectorScale + settings.bias;
    const double charge = xvk::ifAtLeast (target, v1, step.solver.attack * (target - v1));

    const double couple = step.couple * (v2 - v1);
    const double decay = step.release * (settings.restVoltage - v1);
    const double newV1 = v1 + charge + couple + decay;
    const double newV2 = v2 - couple + step.memory * (settings.restVoltage - v2);
    state.holdCapacitor.voltage = newV1;
    state.memoryCapacitor.voltage = newV2;

    const float control = (float) ((newV1 + newV2) * 0.5);
    const double cellGain = step.solver.lookup ((double) control - circuit::controlFeedthrough * step.signal);
    state.minGain = cellGain < state.minGain ? cellGain : state.minGain;

    const double out = state.outputAmplifier.process (cellGain * step.signal * settings.outputGain * circuit::amplifierDrive);
    return (float) ((1.0 - settings.mix) * step.x + settings.mix * out);
}

} // namespace VantorPelk
