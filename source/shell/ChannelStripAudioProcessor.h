#pragma once

#include "ModuleOrder.h"
#include "ModuleProcessor.h"
#include "../modules/compressor/PelkAudioProcessor.h"
#include "../modules/eq/VantorCuvoAudioProcessor.h"
#include "../modules/preamp/Dorn500AudioProcessor.h"

#include <atomic>

namespace trivanta
{

/** The one processor a host sees: three modules run one after another on the
    same buffer in a user-settable order. It does no signal processing of its
    own; every parameter value lives in the module that owns it. */
class ChannelStripAudioProcessor : public juce::AudioProcessor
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

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    void numChannelsChanged() override;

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

private:
    template <typename Fn>
    void forEachModuleInOrder (Fn&& fn);

    // The order travels as one atomic word (its code), so a block on the audio
    // thread always reads a whole permutation.
    std::atomic<int> moduleOrderCode { 0 };

    VantorDorn::Dorn500AudioProcessor preamp;
    VantorPelk::PelkAudioProcessor compressor;
    VantorCUVO::VantorCuvoAudioProcessor eq;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelStripAudioProcessor)
};

} // namespace trivanta
