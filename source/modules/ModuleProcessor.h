#pragma once

#include "dsp/Relaxed.h"
#include "dsp/XVKHum.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace trivanta
{

/** How a control moves, as hosts draw and automate it: continuously, in a
    number of positions (a selector), or as an on/off switch. */
struct ParameterSteps
{
    int count = 0; // positions; 0 for a continuous control
    bool isSwitch = false;
};

inline constexpr ParameterSteps continuous {};
inline constexpr ParameterSteps onOffSwitch { 2, true };
constexpr ParameterSteps positions (int count) noexcept { return { count, false }; }

/** One row of a module's parameter table: the identifier its saved states use,
    the display name, the default reported to hosts (the value a new instance
    has) and how the control moves. */
struct ModuleParameter
{
    const char* identifier;
    const char* name;
    float defaultValue;
    ParameterSteps steps;
};

/** What the channel strip asks of each of its three modules.

    A module is a complete JUCE AudioProcessor that is never shown to a host on
    its own: the strip sets its play configuration, forwards prepare, release
    and block processing, and routes its slice of the host's flat parameter list
    to the module's own indices (starting at 0). Parameters are addressed by
    index through JUCE's index-based calls; the host-facing parameter objects
    live in the strip.

    A module processes the first getTotalNumInputChannels() channels of the
    shared buffer in place and leaves the other channels silent.
*/
class ModuleProcessor : public juce::AudioProcessor
{
public:
    /** The table lists the module's parameters in local index order and must
        outlive the module (a static table). */
    template <size_t numParameters>
    explicit ModuleProcessor (const std::array<ModuleParameter, numParameters>& table)
        : ModuleProcessor (table.data(), (int) numParameters)
    {
    }

    //==============================================================================
    // Parameters, by module-local index. Names, identifiers and defaults come
    // from the table; an index the module does not have gets 0 or an empty text.
    // Texts are always empty: the panels show their own readouts.
    int getNumParameters() final { return parameterCount; }
    float getParameter (int index) override = 0;
    void setParameter (int index, float value) override = 0;
    float getParameterDefaultValue (int index) final;
    const juce::String getParameterName (int index) final;
    const juce::String getParameterText (int) final { return {}; }

    /** The identifier of a local index, used for saved states. */
    juce::String getParameterIdentifier (int index) const;

    /** How the control of a local index moves (continuous for other indices). */
    ParameterSteps getParameterSteps (int index) const noexcept;

    /** What a host shows for a host value of a local index, in the control's
        own unit ("+6.0 dB", "632 Hz", "12:1", "On"), through the same
        conversion setParameter() applies. Empty for other indices. */
    virtual juce::String getParameterValueText (int index, float value) const = 0;

    /** The host value a text stands for (the reverse of
        getParameterValueText()), limited to 0..1; the default for a text
        that means nothing to the control. */
    virtual float getParameterValueForText (int index, const juce::String& text) const = 0;

    /** Tag of this module's own state element. */
    virtual juce::String getStateTag() const = 0;

    /** The module's mains hum generator (the strip lets the three share
        their pieces). */
    virtual xvk::XVKHum& getHum() noexcept = 0;

    /** Selector steps are kept within +-stepLimit, so that any host value,
        however wild, gives a defined step (the stages ignore unknown steps). */
    static constexpr int stepLimit = 1000;

    /** Sets a parameter from a host value, unless the module already reads
        as that value: hosts send back the values they hold, and a program's
        own values are exact doubles that a float cannot carry. */
    void setParameterFromHost (int index, float value);

    /** Sets a parameter and announces it to this module's listeners (the strip
        carries it on to the host under its global index). */
    void setParameterAndNotify (int index, float value);

    /** Brackets a user's edit of a parameter, so a host records one move as
        one step (the strip carries these on under the global index). */
    void beginChangeGesture (int index);
    void endChangeGesture (int index);

    //==============================================================================
    // Factory programs: the same 11 names in every module.
    int getNumPrograms() override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}
    int getCurrentProgram() final { return currentProgram.get(); }

    /** Limits the index to 0..10, remembers it, then loads that program. */
    void setCurrentProgram (int index) final;

    //==============================================================================
    /** Writes the module's element: tag, Version, one attribute per
        parameter, and the current program where programs carry more than the
        parameters. */
    void getStateInformation (juce::MemoryBlock& destData) override;

    /** Restores from the element getStateInformation() writes: the recorded
        program, if any, then the saved values over it (a value the module
        already holds is left as it is, so a program's own values come back
        exactly). Values are clamped to 0..1, unknown attributes ignored and
        missing ones keep their current values; any other data changes
        nothing. */
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    const juce::String getName() const override;
    const juce::String getInputChannelName (int channelIndex) const override;
    const juce::String getOutputChannelName (int channelIndex) const override;
    bool isInputChannelStereoPair (int) const override { return true; }
    bool isOutputChannelStereoPair (int) const override { return true; }
    bool silenceInProducesSilenceOut() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }

    /** The module's panel is built by the strip's editor, never by the module. */
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    using juce::AudioProcessor::processBlock;

    //==============================================================================
    /** Counts a block the strip ran through the module, processed or bypassed
        (audio thread). A panel's meters fall while this count stands still:
        a host that stops calling leaves the last block's reading behind. */
    void noteAudioBlock (int numSamples, double sampleRate) noexcept
    {
        blockSeconds = sampleRate > 0.0 ? numSamples / sampleRate : 0.0;
        blocksSeen = blocksSeen.get() + 1;
    }

    /** Blocks counted so far, and the length of the last one in seconds. */
    unsigned int getAudioBlocksSeen() const noexcept { return blocksSeen.get(); }
    double getLastBlockSeconds() const noexcept { return blockSeconds.get(); }

protected:
    /** True when resources must be kept across release (the VST3 wrapper
        releases and prepares again while a plug-in stays in use). */
    bool keepsResourcesOnRelease() const noexcept { return wrapperType == wrapperType_VST3; }

    /** Clears output channels numInputs..numOutputs-1 unless the buffer is
        already marked clear. */
    static void clearExtraOutputs (juce::AudioBuffer<float>& buffer, int numInputs, int numOutputs) noexcept;

    /** Per-block factor of the panels' meter smoothing: t / (t + 0.25) for a
        block of t seconds. */
    static double meterSmoothingFor (int samplesPerBlock, double sampleRate) noexcept
    {
        const double blockSeconds = samplesPerBlock / sampleRate;
        return blockSeconds / (blockSeconds + 0.25);
    }

    bool isParameterIndex (int index) const noexcept { return index >= 0 && index < parameterCount; }

    /** A stepped selector from a host value already multiplied by the number
        of steps: the integer part of scaled + 0.5, limited to +-stepLimit.
        NaN gives step 0. */
    static int roundedStep (double scaled) noexcept;

    /** Host value of a selector step: step / steps, rounded once to float. */
    static float stepToValue (int step, int steps) noexcept { return (float) (step / (double) steps); }

    static float switchToValue (bool on) noexcept { return on ? 1.0f : 0.0f; }

    /** The default of a local index, for texts that mean nothing. */
    float defaultOf (int index) const noexcept { return isParameterIndex (index) ? parameterRows[index].defaultValue : 0.0f; }

    /** A step limited to 0..count-1, for naming it. */
    static int namedStep (int step, int count) noexcept { return juce::jlimit (0, count - 1, step); }

    /** The host value of a switch text; the default when it is no switch text. */
    float switchValueForText (int index, const juce::String& text) const;

    /** The host value of a selector named by text among names (step i is
        i / (names.size() - 1)); the default when none matches. */
    float selectorValueForText (int index, const juce::String& text, const juce::StringArray& names) const;

    /** Makes factory program index (0..10) the live settings and applies them. */
    virtual void loadProgram (int index) = 0;

    /** True for a module whose programs carry settings that no parameter
        holds: its own state then records the current program too. */
    virtual bool programsCarryMoreThanParameters() const noexcept { return false; }

private:
    ModuleProcessor (const ModuleParameter* table, int count);

    const ModuleParameter* const parameterRows;
    const int parameterCount;
    xvk::Relaxed<int> currentProgram { 0 };
    xvk::Relaxed<unsigned int> blocksSeen { 0 };
    xvk::Relaxed<double> blockSeconds { 0.0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModuleProcessor)
};

} // namespace trivanta
