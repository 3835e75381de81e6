/*
 * Builds the gain cell's lookup table from the circuit values, and prepares one channel's
 * side-chain filter, capacitors, coefficient caches and output amplifier for a sample rate.
 */
#include "VantorPelkCircuit.h"

#include <cmath>

namespace VantorPelk
{

using namespace circuit;

void fillGainTable (float* table) noexcept
{
    const double x = tableEndVoltage;

    for (int i = 0; i < gainTableSize; ++i)
    {
        // t: the control voltage as a share of the run-away voltage; s keeps
        // 1 - t softly above zero, so the core's gain w stays finite.
        const double a = i * x * tableFillStep / cellRunawayVoltage;
        const double t = a > 0.0 ? a : 0.0;
        const double s = std::log (std::exp ((1.0 - t) * cellKneeSharpness) + 1.0) / cellKneeSharpness;
        // u reduces to 1 - s, so v equals s and w = 0.6 / s; at i = 0, s is about 1 and the entry
        // is about 0.584, and as t passes 1 (near i = 18022) s falls toward zero and the entry
        // rises toward maxCellGain (22.25).
        const double u = ((1.0 - s) * cellRunawayVoltage) / cellRunawayVoltage;
        const double v = 1.0 - u;
        const double w = cellGainAtZeroControl / v;
        table[i] = (float) (1.0 / (1.0 / w + inverseMaxCellGain));
    }
}

//==============================================================================
double RcCapacitor::coefficient (double resistance) const noexcept
{
    const float exponent = (float) (-timeStep / (resistance * capacitance));
    return 1.0 - (double) std::exp (exponent);
}

void PelkChannelState::setup (double sampleRate, double restVoltage)
{
    sideChainFilter.setCoefficients (juce::IIRCoefficients::makeHighPass (sampleRate, lowSideChainCorner));
    // The filter starts switched off, as in hpf mode 0.
    sideChainFilter.makeInactive();

    for (auto* capacitor : { &holdCapacitor, &memoryCapacitor })
    {
        capacitor->capacitance = timingCapacitance;
        capacitor->timeStep = 1.0 / sampleRate;
        capacitor->voltage = restVoltage;
    }

    // Cleared because timeStep has just changed, so a coefficient cached at an earlier rate would
    // be stale.
    for (auto* cache : { &attackCoefficient, &couplingCoefficient, &releaseCoefficient, &memoryCoefficient })
        cache->invalidate();

    outputAmplifier.setup (sampleRate);
    minGain = maxCellGain;
}

} // namespace VantorPelk
