/*
 * Runs the compressor's per-sample gain loop over every channel together, choosing per block
 * between the plain bisection and the two-lane fast path. Setters on other threads post filter and
 * restart requests through atomics. startBlock() applies these requests on the audio thread and
 * copies the settings once, so a whole block runs on one set of values. Each block records every
 * channel's smallest cell gain, which gainReductionDb() turns into the meter reading.
 */
#include "VantorPelkCompression.h"

#include "VantorPelkPlainSolver.h"

#include "dsp/LanePair.h"

#include <cmath>

namespace VantorPelk
{

using namespace circuit;

//==============================================================================
VantorPelkCompression::VantorPelkCompression()
{
    fillGainTable (gainTable.data());
    tableScale = tableReadScale;

    // The fast path needs the entries to be non-decreasing (equal neighbours are allowed), so a
    // single drop anywhere rules it out for this engine.
    tableIsMonotonic = true;
    for (size_t i = 1; i < gainTable.size(); ++i)
        tableIsMonotonic = tableIsMonotonic && gainTable[i - 1] <= gainTable[i];

    // The fast path reads the same entries widened; it runs only where they are.
    wideTable = wideGainTable();
    // If any widened entry differs from this engine's float entry, wideTable becomes null and
    // process() never takes the fast path.
    for (size_t i = 0; i < gainTable.size() && wideTable != nullptr; ++i)
        if (wideTable[i] != (double) gainTable[i])
            wideTable = nullptr;
}

const double* VantorPelkCompression::wideGainTable()
{
    // Every engine's table is the same, so one widened copy serves all.
    static const std::vector<double> wide = []
    {
        // The table is filled as floats first, so the shared copy carries the same rounding as
        // gainTable when widened.
        std::vector<float> table ((size_t) tableSize);
        fillGainTable (table.data());
        return std::vector<double> (table.begin(), table.end());
    }();

    return wide.data();
}

void VantorPelkCompression::prepare (double newSampleRate, int newNumChannels)
{
    XVKEffect::prepare (newSampleRate, newNumChannels);

    states.clear();
    // The rest voltage is read once, so every channel starts from the same voltage.
    const double rest = restVoltage.get();

    for (int i = 0; i < newNumChannels; ++i)
        states.add (new PelkChannelState())->setup (newSampleRate, rest);

    preparePairs (newNumChannels);

    // Nothing runs concurrently with prepare, so the filter reset is direct.
    pendingFilterMode.store (noFilterChange);
    installFilterMode (0);
    // Matching the installed mode means a later setHpfMode(0, false) returns early, while a
    // nonzero mode posts a change.
    hpfMode = 0;
}

void VantorPelkCompression::release()
{
    states.clear();
    pairs.reset();
}

bool VantorPelkCompression::hasFiniteState() const noexcept
{
    // With no states this returns true. Otherwise it returns false as soon as any channel holds a
    // non-finite capacitor voltage, amplifier output or filter memory.
    for (const auto* state : states)
        if (! xvk::allFiniteValues (state->holdCapacitor.voltage, state->memoryCapacitor.voltage, state->outputAmplifier.vop,
                                    state->sideChainFilter.getFirstMemory(), state->sideChainFilter.getSecondMemory()))
            return false;

    return true;
}

void VantorPelkCompression::resetState() noexcept
{
    const double rest = restVoltage.get();

    for (auto* state : states)
    {
        state->holdCapacitor.voltage = rest;
        state->memoryCapacitor.voltage = rest;
        state->outputAmplifier.vop = 0.0;
        // Only the filter memories are cleared; the tuning installed for the current hpf mode
        // stays.
        state->sideChainFilter.setMemories (0.0f, 0.0f);
        state->minGain = maxCellGain;
    }

    // The fast path's guess of where the loop settles starts afresh too, as
    // after prepare().
    forgetPairSettling();
}

void VantorPelkCompression::setRatioMode (int mode, bool force)
{
    if (mode == ratioMode.get() && ! force)
        return;

    // For an out-of-range mode the derived values keep their old settings. A change to biasTrim
    // alone takes effect only through a new mode or force. Example: mode 0 at trim 0.6 gives c =
    // 1200, bias = 1350 / 5601 * -10 ≈ -2.4103 V and rest = -1.82841 V.
    if (mode >= 0 && mode < numRatioSettings)
    {
        const auto& setting = ratioSettings[mode];
        const double trim = biasTrim.get();
        sideChainGain = setting.sideChainGain;
        bias = biasVoltage (setting, trim);
        restVoltage = trim * setting.restVoltagePerTrim;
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

        // Mode 1 gives 100 Hz, and any other nonzero mode gives 300 Hz.
        if (mode == 0)
            filter.makeInactive();
        else
            filter.setCoefficients (juce::IIRCoefficients::makeHighPass (sampleRate, mode == 1 ? lowSideChainCorner : highSideChainCorner));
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
        // Example: minGain 11.125 gives r = 0.5, about -6.02 dB; averaged with a second channel at
        // 22.25 (0 dB), the result is about -3.01 dB. An r at or below zero counts as -100.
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
    // The solver gets only the table and its scale, so this reads the table exactly as the loop
    // does (-16383.5 indices per volt, so -1 V falls at index 16383.5).
    LoopSolver solver {};
    solver.table = gainTable.data();
    solver.tableScale = tableScale;
    return solver.lookup (controlVoltage);
}

//==============================================================================
VantorPelkCompression::BlockSettings VantorPelkCompression::startBlock()
{
    // exchange both takes and clears the request, so each posted mode is installed once; a newer
    // post replaces one not yet taken.
    const int pending = pendingFilterMode.exchange (noFilterChange);

    if (pending != noFilterChange)
        installFilterMode (pending);

    // The restart comes after the filter install; both leave the filter memories at zero.
    if (pendingRestart.exchange (false))
        resetState();

    // This is a single snapshot of the settings, so writes from the owner during the block wait
    // for the next one.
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

void VantorPelkCompression::processChannels (float* const* channels, int numSamples)
{
    process (channels, numSamples, plainForm);
}

void VantorPelkCompression::processChannelsPlain (float* const* channels, int numSamples)
{
    process (channels, numSamples, true);
}

void VantorPelkCompression::process (float* const* channels, int numSamples, bool plain)
{
    const auto settings = startBlock();
    const int numStates = states.size();

    if (numStates == 0)
        return;

    // Resetting here makes the meter report the deepest reduction of this block only.
    for (auto* state : states)
        state->minGain = maxCellGain;

    // Conditions under which the loop's test is monotonic in mid.
    bool fast = XVK_LANE_PAIR_SSE2 && ! plain && pairs != nullptr && tableIsMonotonic && wideTable != nullptr && settings.sideChainGain >= 0.0
                && std::isfinite (settings.sideChainGain) && std::isfinite (settings.bias);

    // get() also refreshes each attack cache for this block's resistance. Once fast is false,
    // later channels are not queried.
    for (auto* state : states)
        fast = fast && state->attackCoefficient.get (state->holdCapacitor, settings.attackResistance) >= 0.0;

    if (fast)
    {
        processFast (channels, numSamples, settings);
        return;
    }

    processPlain (channels, numSamples, settings);
}

VantorPelkCompression::~VantorPelkCompression() = default;

} // namespace VantorPelk
