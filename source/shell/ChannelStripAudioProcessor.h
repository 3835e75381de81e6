#pragma once

#include "ModuleOrder.h"
#include "modules/ModuleProcessor.h"
#include "ParameterMap.h"
#include "../modules/compressor/PelkAudioProcessor.h"
#include "../modules/eq/VantorCuvoAudioProcessor.h"
#include "../modules/preamp/Dorn500AudioProcessor.h"

#include <array>
#include <atomic>

namespace trivanta
{

/** The one processor a host sees: three modules run one after another on the
    same buffer in a user-settable order. It does no signal processing of its
    own; every parameter value lives in the module that owns it. */
class ChannelStripAudioProcessor : public juce::AudioProcessor,
                                   private juce::AsyncUpdater
{
public:
    ChannelStripAudioProcessor();
    ~ChannelStripAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int estimatedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    const juce::String getInputChannelName (int channelIndex) const override;
    const juce::String getOutputChannelName (int channelIndex) const override;
    bool isInputChannelStereoPair (int) const override { return true; }
    bool isOutputChannelStereoPair (int) const override { return true; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool silenceInProducesSilenceOut() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    //==============================================================================
    // Programs: the modules' 11 factory programs, selected in all three at once.
    int getNumPrograms() override;
    int getCurrentProgram() override;

    /** A host's program change: ignored within 500 ms of a state restore,
        and after a restore ignored while it names the current program (a
        host re-sending the program it saved with the session); otherwise
        selects the program. The values it changed are announced shortly
        after on the message thread, outside the host's call: wrappers drop
        announcements made inside a host's parameter change, and a VST3 host
        would get edits back from inside its own call. The host knows the
        program already, so no program change is announced back. */
    void setCurrentProgram (int index) override;

    /** Selects a factory program in all three modules and resets the module
        order, without the guard (for tools that select a program on purpose);
        announces the program change, and the changed values as above. */
    void applyProgram (int index);
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    //==============================================================================
    /** Tag of the strip's state element. */
    static constexpr const char* stateTag = "TRIVANTASETTINGS";

    /** Saves every parameter value in one element, then the current program
        (a program also sets what no parameter holds). */
    void getStateInformation (juce::MemoryBlock& destData) override;

    /** Restores what getStateInformation() saved: the program (in every
        module, without resetting the order), then the saved values over it,
        and announces the values that changed (after a program change, again
        shortly after from the message thread); any other data changes
        nothing.
        Host program changes are ignored for 500 ms after it. */
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** A preset's settings (a VST2 host's program chunk): restored as
        setStateInformation() restores, without holding off the host's
        program changes afterwards. Loading a preset is the user choosing
        settings, not a session reopening, and a host may select a program
        right after it (Audacity restores an effect's current settings before
        the factory preset a user or a script chose). */
    void setCurrentProgramStateInformation (const void* data, int sizeInBytes) override;

    /** How long after a state restore host program changes are ignored. */
    static constexpr juce::uint32 programGuardMilliseconds = 500;

    void numChannelsChanged() override;

    //==============================================================================
    // The host's flat parameter list, by global index (0..61). The host sees the
    // same list as ChannelStripParameter objects.
    float getParameterValue (int index);
    void setParameterValue (int index, float value);
    float getParameterDefault (int index);
    juce::String getParameterDisplayName (int index);
    juce::String getParameterIdentifier (int index);

    /** A host value as the host shows it, in the control's unit. */
    juce::String getParameterValueText (int index, float value);
    float getParameterValueForText (int index, const juce::String& text);
    ParameterSteps getParameterSteps (int index);

    /** Name of the module order parameter, and the texts of the six orders
        ("PRE > COMP > EQ", as the panels are labelled). */
    static constexpr const char* orderParameterName = "Module order";
    static juce::String orderText (int code);

    /** Sets a parameter and tells the host, as an edit in the editor does. */
    void setParameterNotifyingHost (int index, float value);

    //==============================================================================
    /** The current run order, always one whole permutation. */
    ModuleOrder getModuleOrder() const noexcept { return decodeOrder (moduleOrderCode.load (std::memory_order_relaxed)); }
    int getModuleOrderCode() const noexcept { return moduleOrderCode.load (std::memory_order_relaxed); }

    /** Applies an order code; codes outside 0..5 are not applied. */
    void setModuleOrderCode (int code) noexcept;

    /** The module in a slot (preampSlot, compressorSlot, eqSlot). */
    ModuleProcessor& getModule (int slot) noexcept;

    VantorDorn::Dorn500AudioProcessor& getPreamp() noexcept { return preamp; }
    VantorPelk::PelkAudioProcessor& getCompressor() noexcept { return compressor; }
    VantorCUVO::VantorCuvoAudioProcessor& getEq() noexcept { return eq; }

    /** True: all three modules run their stages' plain forms (each module's
        setPlainForm()), the reference the quicker forms are checked against.
        Set it before processing. */
    void setPlainForm (bool shouldBePlain) noexcept;

private:
    template <typename Fn>
    void forEachModuleInOrder (Fn&& fn);

    using ParameterValues = std::array<float, (size_t) parameters::count>;
    ParameterValues currentValues();

    /** One bit per global index whose value differs from before. */
    juce::uint64 changedSince (const ParameterValues& before);

    /** Tells the host the current value of every index in the mask, through
        the parameters' listeners (which the format wrappers turn into their own
        notifications). No gestures: these are not user edits. */
    void announce (juce::uint64 indices);

    static constexpr juce::uint64 allParameters = (juce::uint64 (1) << parameters::count) - 1;

    /** Announces the values a program change marked (message thread). */
    void handleAsyncUpdate() override;

    /** Selects a program everywhere, queues the changed values. */
    void loadProgram (int index);

    /** The host-facing parameter of a module's local index, or null. */
    juce::AudioProcessorParameter* hostParameterFor (const juce::AudioProcessor* module, int localIndex) const;

    /** Carries edits announced by a module (from its panel) to the host under
        their global index. */
    struct ModuleAnnouncements : juce::AudioProcessorListener
    {
        explicit ModuleAnnouncements (ChannelStripAudioProcessor& s) : strip (s) {}
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override;
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override;
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override;
        ChannelStripAudioProcessor& strip;
    };

    // The order travels as one atomic word (its code), so a block on the audio
    // thread always reads a whole permutation.
    std::atomic<int> moduleOrderCode { 0 };

    // The modules' hum generators run in step while all are analog; this
    // lets them make each piece once (declared first: it outlives them).
    xvk::XVKHum::SharedPieces humPieces;

    VantorDorn::Dorn500AudioProcessor preamp;
    VantorPelk::PelkAudioProcessor compressor;
    VantorCUVO::VantorCuvoAudioProcessor eq;

    // The modules by slot; loops over it run in storage order.
    const std::array<ModuleProcessor*, 3> modules { { &preamp, &compressor, &eq } };

    /** Restores a saved state; a session's (not a preset's) starts the
        program guard. */
    void restoreState (const void* data, int sizeInBytes, bool guardPrograms);

    /** True while host program changes are ignored after a restore. */
    bool withinProgramGuard() const noexcept;

    // Hosts that reopen a session may send a stale program number right after
    // restoring its state, which would overwrite what was just restored; a
    // program chosen before any restore (a preset picked right after
    // inserting the plug-in) is the user's and applies.
    std::atomic<bool> stateRestored { false };
    std::atomic<juce::uint32> lastRestoreTime { 0 };

    // Set by a restore, cleared when a program is loaded: until then the
    // current program is the one the restored session holds, edits included.
    std::atomic<bool> restoredProgramCurrent { false };

    ModuleAnnouncements announcements { *this };

    // LV2 hosts learn values only from announcements, so the first prepare
    // announces all of them once.
    bool valuesAnnounced = false;

    // One bit per global index whose new value is still to be announced; set
    // by program changes on any thread (the audio thread included) and by
    // restores that follow one.
    std::atomic<juce::uint64> pendingAnnouncements { 0 };

    // Set when a program change queues announcements, cleared by a restore.
    std::atomic<bool> programAnnounced { false };
    static_assert (parameters::count <= 64, "one bit per parameter");

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelStripAudioProcessor)
};

} // namespace trivanta
