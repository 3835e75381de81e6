#pragma once

#include "VantorDornFilters.h"

#include "dsp/AnalogNoise.h"
#include "dsp/Relaxed.h"
#include "dsp/TransformerStages.h"
#include "dsp/XVKHum.h"
#include "modules/FactoryPrograms.h"
#include "modules/ModuleProcessor.h"

#include <array>

namespace VantorDorn
{

/** Everything the preamp's controls set, plus the internal scale. One record is
    the live settings, one each of the factory programs.

    Fields are written by parameter changes and read by the audio thread and the
    panel, so each is a relaxed atomic; copying a record copies field by field.
*/
struct DornSettings
{
    xvk::Relaxed<double> gain { 1.0 };        // input gain, linear
    xvk::Relaxed<double> output { 1.0 };      // output level, linear
    xvk::Relaxed<bool> link { true };         // read by the panel only
    xvk::Relaxed<double> hiBoost { 0.0 };
    xvk::Relaxed<int> hiFreq { 1 };
    xvk::Relaxed<double> lowBoost { 0.0 };
    xvk::Relaxed<int> lowFreq { 1 };
    xvk::Relaxed<bool> eq { true };
    xvk::Relaxed<bool> pol { false };
    xvk::Relaxed<bool> analog { true };
    xvk::Relaxed<double> lp { 1.0 };          // low-pass frequency value 0..1
    xvk::Relaxed<int> lpSlope { 1 };
    xvk::Relaxed<bool> lpOn { false };
    xvk::Relaxed<double> hp { 0.0 };          // high-pass frequency value 0..1
    xvk::Relaxed<int> hpSlope { 1 };
    xvk::Relaxed<bool> hpOn { false };
    xvk::Relaxed<bool> bypass { false };
    xvk::Relaxed<double> internalScale { 7.65 };
};

//==============================================================================
/** The preamp module: input gain, tone stage (high and low boost, low-pass,
    high-pass), an optional analog character (noise, hum, soft clipper and
    transformer), polarity and output level, with a level meter for the panel.
*/
class Dorn500AudioProcessor : public trivanta::ModuleProcessor
{
public:
    enum ParameterIndex
    {
        gainIndex, outputIndex, linkIndex, hiBoostIndex, hiFreqIndex, lowBoostIndex, lowFreqIndex,
        eqIndex, polIndex, analogIndex, lpIndex, lpSlopeIndex, lpOnIndex, hpIndex, hpSlopeIndex,
        hpOnIndex, bypassIndex, numParameters
    };

    Dorn500AudioProcessor();
    ~Dorn500AudioProcessor() override;

    //==============================================================================
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using trivanta::ModuleProcessor::processBlock;

    //==============================================================================
    float getParameter (int index) override;
    void setParameter (int index, float value) override;
    juce::String getStateTag() const override { return "XVKDORN500SETTINGS"; }
    xvk::XVKHum& getHum() noexcept override { return hum; }
    juce::String getParameterValueText (int index, float value) const override;
    float getParameterValueForText (int index, const juce::String& text) const override;

    //==============================================================================
    /** The live settings, for the panel. */
    const DornSettings& getSettings() const noexcept { return settings; }

    /** Smoothed RMS after the tone stage, in the outside scale. */
    float getLevel() const noexcept { return level.get(); }

    /** Host value 0..1 to linear gain: -24..+24 dB, computed in single precision. */
    static double hostValueToGain (float value) noexcept;
    static float gainToHostValue (double gain) noexcept;

    /** 10^(3v + log10 20): 20 Hz at 0, 20 kHz at 1. */
    static double filterFrequency (double value) noexcept;

    /** The filter value of a frequency (the reverse of filterFrequency()). */
    static double filterValueForFrequency (double hertz) noexcept;

    /** A filter value as the panel and hosts show it: "146 Hz" below 1 kHz
        (whole hertz, cut, not rounded), "4.1 kHz" and "20.0 kHz" above. */
    static juce::String filterFrequencyText (double value);

    /** Slope index 0..4 to filter order 1, 2, 3, 4, 6; anything else 2. */
    static int filterOrder (int slopeIndex) noexcept;

    /** A slope as hosts show it: "6 dB/oct" ... "36 dB/oct". */
    static juce::String slopeText (int slopeIndex);

    /** True: every stage runs its plain form (the noise a draw at a time,
        the tone stage filter by filter, the hum as first written, libm's powf
        and tanhf in the soft clipper, tanh in the transformer, sample by
        sample) instead of the quicker ones. For checking them; set it before processing. */
    void setPlainForm (bool shouldBePlain) noexcept;

    /** Restarts the analog noise from a seed, so two instances add the same noise. */
    void seedAnalogNoise (std::uint64_t seed) noexcept { noise = xvk::AnalogNoise (seed); }

private:
    void loadProgram (int index) override;

    /** A switch's state from a host value ("Bypass" is on for anything but 0). */
    static bool switchFromHostValue (int index, float value) noexcept;

    /** A selector's step from a host value: frequencies in 3, slopes in 5. */
    static int stepFromHostValue (int index, float value) noexcept;

    /** The position names of a selector index, empty for other indices. */
    static juce::StringArray selectorNames (int index);

    /** Pushes the whole record to the tone stage. Caller holds stageLock. */
    void applyAllSettings();

    void applyHighBoost();
    void applyLowBoost();
    void applyLowPass();
    void applyHighPass();

    DornSettings settings;
    std::array<DornSettings, trivanta::numFactoryPrograms> programs;

    xvk::XVKHum hum;
    VantorDornFilters filters;
    xvk::VantorDornTransfo transformer;

    xvk::Relaxed<float> level { 0.0f };
    xvk::Relaxed<float> levelCoefficient { 0.1f };

    xvk::AnalogNoise noise;
    xvk::Relaxed<bool> plainForm { false };

    // Keeps prepare/release (which rebuild the stages' channel states) apart
    // from the setters' coefficient updates. Never taken by processBlock; a
    // spin lock because VST3 hosts may deliver automation on the audio thread.
    juce::SpinLock stageLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Dorn500AudioProcessor)
};

} // namespace VantorDorn
