#pragma once

#include "dsp/LanePair.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <iterator>
#include <limits>

namespace VantorPelk
{

/*  The compressor's circuit: its parts' values and the models of the parts
    the engine steps through per sample. Voltages are in volts of the circuit
    (the module's internal scale), resistances in ohms, capacitances in
    farads, times in seconds.

    Where a value is written as an expression, the static_assert beside it
    holds the literal it replaced: equal doubles (neither zero nor NaN) have
    equal bits, so the renders cannot move.
*/
namespace circuit
{
    //==============================================================================
    // The gain cell.

    constexpr double maxCellGain = 22.25;                   // the cell wide open
    constexpr double inverseMaxCellGain = 1.0 / maxCellGain;
    static_assert (inverseMaxCellGain == 0.0449438202247191);

    constexpr double cellGainAtZeroControl = 0.6;           // the core's gain before the cap of maxCellGain
    constexpr double cellRunawayVoltage = -1.1;             // V: control voltage at which the core's gain would run away
    constexpr double cellKneeSharpness = 30.0;              // of the soft floor that rounds off the approach to it

    // The cell's gain is tabulated over control voltages from 0 V down to
    // tableEndVoltage. It is filled at 1 / gainTableSize of the range per
    // index but read back at (gainTableSize - 1) indices over the range.
    constexpr int gainTableSize = 32768;
    constexpr double tableEndVoltage = -2.0;                // V
    constexpr double tableFillStep = 1.0 / gainTableSize;
    static_assert (tableFillStep == 0.000030517578125);
    constexpr double tableReadScale = (gainTableSize - 1) / tableEndVoltage; // indices per volt
    static_assert (tableReadScale == 32767.0 / -2.0);

    constexpr double cellDrive = 0.5;                       // signal into the cell per volt of input
    constexpr double controlFeedthrough = 0.02;             // part of the cell's signal that leaks into its control port

    //==============================================================================
    // The detector and its timing capacitors.

    // Volts at the capacitor per unit of side-chain gain: 1183 / 183 rounded
    // to nine places (the quotient itself has other bits, so the literal stays).
    constexpr double detectorScale = 6.464480874;
    constexpr double detectorLimit = 16.0;                  // V: the most the detector's output swings

    constexpr double timingCapacitance = 2.2e-7;            // F, the hold and the memory capacitor each
    constexpr double couplingResistance = 2200000.0;        // between the hold and the memory capacitor
    constexpr double memorySeriesResistance = 4400000.0;    // in series with the release resistor, to the memory capacitor

    constexpr double defaultAttackResistance = 467.73;
    constexpr double defaultReleaseResistance = 255000.0;

    // Side-chain high-pass corners, Hz.
    constexpr double lowSideChainCorner = 100.0;
    constexpr double highSideChainCorner = 300.0;

    //==============================================================================
    // Ratio settings: the side chain's gain and the bias network. The bias
    // is taken from a divider off biasSupplyVoltage: the leg it is taken
    // across is the trim's resistance plus legResistance, the whole divider
    // the trim's plus dividerResistance.

    constexpr double biasSupplyVoltage = -10.0;
    constexpr double biasTrimResistance = 2000.0;           // ohms per unit of trim
    constexpr double defaultBiasTrim = 0.6;

    struct RatioSetting
    {
        double sideChainGain;
        double legResistance, dividerResistance;
        double restVoltagePerTrim;                          // V per unit of trim
    };

    // The side-chain gains are 68 / 195, 71 / 195 and 17 / 31 rounded to
    // nine places; the quotients themselves have other bits, so the literals
    // stay.
    constexpr RatioSetting ratioSettings[] {
        { 0.348717949, 150.0, 4401.0, -3.04735 },
        { 0.364102564, 201.0, 4401.0, -3.04735 },
        { 0.548387097, 150.0, 2350.0, -4.16949 },
    };

    constexpr int numRatioSettings = (int) std::size (ratioSettings);

    /** The bias of a ratio setting at a trim. */
    constexpr double biasVoltage (const RatioSetting& setting, double trim) noexcept
    {
        const double c = trim * biasTrimResistance;
        return (c + setting.legResistance) / (c + setting.dividerResistance) * biasSupplyVoltage;
    }

    constexpr double defaultBias = biasVoltage (ratioSettings[0], defaultBiasTrim);
    static_assert (defaultBias == -2.41028387787895);

    // defaultBiasTrim * ratioSettings[0].restVoltagePerTrim, written out; the
    // product itself is one ulp away, so the literal stays.
    constexpr double defaultRestVoltage = -1.82841;

    //==============================================================================
    // The output amplifier: non-inverting, slew-limited, on +-15 V rails.

    constexpr double railVoltage = 15.0;
    constexpr double slewRate = 3.0;                        // V per microsecond
    constexpr double microsecondsPerSecond = 1000000.0;
    constexpr double feedbackResistance = 4300.0;
    constexpr double groundResistance = 1692.3;
    constexpr double amplifierDrive = 5.3;                  // into the amplifier per volt out of the cell

    constexpr double defaultSampleRate = 44100.0;           // until setup() is told the real one
} // namespace circuit

//==============================================================================
/** The cell's gain for control voltages from 0 down to tableEndVoltage, one
    entry per index (gainTableSize of them). */
void fillGainTable (float* table) noexcept;

/** A timing capacitor charged through a resistor in fixed time steps. */
struct RcCapacitor
{
    double capacitance = circuit::timingCapacitance;
    double timeStep = 1.0 / circuit::defaultSampleRate;
    double voltage = 0.0;

    /** Fraction of the distance to a target voltage covered in one step through
        a resistance: 1 - exp(-dt / RC), with the exponent taken in single
        precision (float argument, float exp) and the result widened. */
    double coefficient (double resistance) const noexcept;

    /** One-entry cache of coefficient(), so exp only runs when the resistance
        changes. One is kept per resistor feeding the capacitor. */
    struct Cached
    {
        double get (const RcCapacitor& capacitor, double resistance) noexcept
        {
            if (! (resistance == lastResistance))
            {
                lastResistance = resistance;
                lastCoefficient = capacitor.coefficient (resistance);
            }

            return lastCoefficient;
        }

        void invalidate() noexcept { lastResistance = std::numeric_limits<double>::quiet_NaN(); }

        double lastResistance = std::numeric_limits<double>::quiet_NaN();
        double lastCoefficient = 0.0;
    };
};

/** Op-amp after the gain cell: a non-inverting stage with a slew-rate limit
    and rails. */
struct OutputAmplifierModel
{
    static constexpr double railVoltage = circuit::railVoltage;

    double maxStep = circuit::slewRate * circuit::microsecondsPerSecond / circuit::defaultSampleRate;
    double gain = 1.0 + circuit::feedbackResistance / circuit::groundResistance;
    double vop = 0.0;

    void setup (double sampleRate) noexcept
    {
        maxStep = circuit::slewRate * circuit::microsecondsPerSecond / sampleRate;
        gain = 1.0 + circuit::feedbackResistance / circuit::groundResistance;
    }

    /** One sample: the output moves toward u * gain by at most maxStep, then
        stops at the rails. */
    double process (double u) noexcept
    {
        double step = u * gain - vop;
        step = step > maxStep ? maxStep : (step < -maxStep ? -maxStep : step);
        vop = vop + step;
        vop = vop > railVoltage ? railVoltage : (vop < -railVoltage ? -railVoltage : vop);
        return vop;
    }
};

/** JUCE's IIRFilter with its single-sample step available inline (the same
    arithmetic as processSingleSampleRaw), for the per-sample side chain. */
class SideChainFilter : public juce::IIRFilter
{
public:
    float processSample (float in) noexcept { return xvk::rawBiquadStep (coefficients.coefficients, v1, v2, in); }

    /** What processSample() works with, for running the filter elsewhere. */
    const float* getCoefficients() const noexcept { return coefficients.coefficients; }
    float getFirstMemory() const noexcept         { return v1; }
    float getSecondMemory() const noexcept        { return v2; }

    void setMemories (float first, float second) noexcept
    {
        v1 = first;
        v2 = second;
    }
};

/** Everything one channel of the compressor remembers between samples. */
struct PelkChannelState
{
    static constexpr double timingCapacitance = circuit::timingCapacitance;

    SideChainFilter sideChainFilter;
    RcCapacitor holdCapacitor;
    RcCapacitor memoryCapacitor;
    OutputAmplifierModel outputAmplifier;
    double minGain = circuit::maxCellGain;

    // Coefficients of the resistors around the capacitors: hold capacitor
    // through the attack, coupling and release resistors; memory capacitor
    // through the release resistor plus its series resistor.
    RcCapacitor::Cached attackCoefficient, couplingCoefficient, releaseCoefficient, memoryCoefficient;

    void setup (double sampleRate, double restVoltage);
};

} // namespace VantorPelk
