#pragma once

#include "VantorPelkCompression.h"

#include "dsp/AnalogNoise.h"
#include "dsp/Relaxed.h"
#include "dsp/TransformerStages.h"
#include "dsp/XVKHum.h"
#include "modules/FactoryPrograms.h"
#include "modules/ModuleProcessor.h"

#include <array>

namespace VantorPelk
{

/** The compressor's settings: one field per parameter, then two that only
    programs carry. The panel reads them directly while the audio thread
    uses them, hence the atomics. */
struct PelkSettings
{
    xvk::Relaxed<double> input;
    xvk::Relaxed<double> output;
    xvk::Relaxed<int> attackStep;
    xvk::Relaxed<int> releaseStep;
    xvk::Relaxed<double> mix;
    xvk::Relaxed<int> ratioStep;
    xvk::Relaxed<int> hpfStep;
    xvk::Relaxed<double> contAttack;
    xvk::Relaxed<double> contRelease;
    xvk::Relaxed<double> stereoLink;
    xvk::Relaxed<bool> bypass;
    xvk::Relaxed<bool> contOn;
    xvk::Relaxed<bool> linkOn;
    xvk::Relaxed<bool> analogOn;

    /** Scales the engine's bias and rest voltage; not a parameter. */
    xvk::Relaxed<double> biasTrim;

    /** Level of the signal inside the module; not a parameter. */
    xvk::Relaxed<double> internalScale;
};

/** The compressor module of the channel strip: a feedback compressor engine
    with stepped or continuous timing, side-chain high-pass, stereo link and
    dry/wet mix, inside an optional analog stage (noise, hum, clipping and the
    compressor transformer), plus a gain-reduction meter for the panel.
*/
class PelkAudioProcessor : public trivanta::ModuleProcessor
{
public:
    enum ParameterIndex
    {
        inputParam, outputParam, attackParam, releaseParam, mixParam, ratioParam, hpfParam,
        contAttackParam, contReleaseParam, stereoLinkParam, bypassParam, contOnParam, linkOnParam, analogOnParam,
        numParameters
    };

    PelkAudioProcessor();
    ~PelkAudioProcessor() override;

    //==============================================================================
    float getParameter (int index) override;
    void setParameter (int index, float value) override;
    juce::String getStateTag() const override { return "XVKPELK500SETTINGS"; }
    xvk::XVKHum& getHum() noexcept override { return hum; }
    juce::String getParameterValueText (int index, float value) const override;
    float getParameterValueForText (int index, const juce::String& text) const override;

    //==============================================================================
    void prepareToPlay (double sampleRate, int estimatedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using trivanta::ModuleProcessor::processBlock;
    using trivanta::ModuleProcessor::processBlockBypassed;

    //==============================================================================
    /** The live settings, for the panel. */
    const PelkSettings& getSettings() const noexcept { return settings; }

    /** Gain reduction shown by the meter, in dB (0 or below). */
    double getMeterDb() const noexcept { return meterDb; }

    /** A factory program's record (index limited to 0..10). */
    const PelkSettings& getProgram (int index) const noexcept { return programs[(size_t) trivanta::clampProgramIndex (index)]; }

    const VantorPelkCompression& getEngine() const noexcept { return engine; }
    VantorPelkCompression& getEngine() noexcept { return engine; }

    /** Restarts the analog noise from a seed, so two runs can repeat each other. */
    void seedAnalogNoise (std::uint64_t seed) noexcept { noise = xvk::AnalogNoise (seed); }

    /** True: every stage runs its plain form (the noise a draw at a time,
        the engine's plain bisection, the hum as first written, the
        transformer's plain curve) instead of the quicker ones. For checking
        them; set it before processing. */
    void setPlainForm (bool shouldBePlain) noexcept
    {
        plainForm = shouldBePlain;
        engine.setPlainForm (shouldBePlain);
        hum.setPlainForm (shouldBePlain);
        transformer.setPlainForm (shouldBePlain);
    }

    /** Attack and release resistances of the stepped switch positions. */
    static constexpr std::array<double, 3> steppedAttackResistances { 467.73, 22467.07, 97000.0 };
    static constexpr std::array<double, 3> steppedReleaseResistances { 255000.0, 942517.99, 4590000.0 };

    /** Attack and release resistances of the continuous controls (0..1). */
    static double continuousAttackResistance (double position) noexcept;
    static double continuousReleaseResistance (double position) noexcept;

private:
    void loadProgram (int index) override;

    // The programs' bias trim is no parameter: states record the program.
    bool programsCarryMoreThanParameters() const noexcept override { return true; }

    /** A potentiometer whose turned-in part lies in parallel with a fixed
        resistor, in series with the rest of its track (1/0 counts as infinite). */
    static double trimmedPotResistance (double position, double track, double parallelConductance) noexcept;

    /** The switches are on above 0.5. */
    static bool switchFromHostValue (float value) noexcept { return value > 0.5f; }

    /** The position names of a selector index, empty for other indices. */
    static juce::StringArray selectorNames (int index);

    /** Pushes the settings into the engine. */
    void applySettings();

    PelkSettings settings;
    const std::array<PelkSettings, trivanta::numFactoryPrograms> programs;

    VantorPelkCompression engine;
    xvk::VantorPelkTransfo transformer;
    xvk::XVKHum hum;
    xvk::AnalogNoise noise;
    xvk::Relaxed<bool> plainForm { false };

    double meterCoefficient = 0.0;
    xvk::Relaxed<double> meterDb { 0.0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PelkAudioProcessor)
};

} // namespace VantorPelk
