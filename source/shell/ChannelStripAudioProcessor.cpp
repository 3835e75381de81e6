#include "ChannelStripAudioProcessor.h"

#include "PluginIdentity.h"

namespace trivanta
{

ChannelStripAudioProcessor::ChannelStripAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

ChannelStripAudioProcessor::~ChannelStripAudioProcessor() = default;

const juce::String ChannelStripAudioProcessor::getName() const
{
    return pluginName;
}

void ChannelStripAudioProcessor::prepareToPlay (double sampleRate, int estimatedSamplesPerBlock)
{
    // Fixed storage order, not the run order.
    preamp.prepareToPlay (sampleRate, estimatedSamplesPerBlock);
    compressor.prepareToPlay (sampleRate, estimatedSamplesPerBlock);
    eq.prepareToPlay (sampleRate, estimatedSamplesPerBlock);
}

void ChannelStripAudioProcessor::releaseResources()
{
    preamp.releaseResources();
    compressor.releaseResources();
    eq.releaseResources();
}

ModuleProcessor& ChannelStripAudioProcessor::getModule (int slot) noexcept
{
    jassert (slot >= 0 && slot < 3);
    if (slot == compressorSlot) return compressor;
    if (slot == eqSlot) return eq;
    return preamp;
}

template <typename Fn>
void ChannelStripAudioProcessor::forEachModuleInOrder (Fn&& fn)
{
    const auto order = getModuleOrder();

    for (const int slot : order)
        if (slot >= 0 && slot < 3)
            fn (getModule (slot));
}

void ChannelStripAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    forEachModuleInOrder ([&] (ModuleProcessor& module) { module.processBlock (buffer, midiMessages); });
}

void ChannelStripAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    forEachModuleInOrder ([&] (ModuleProcessor& module) { module.processBlockBypassed (buffer, midiMessages); });
}

bool ChannelStripAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();

    // Stereo to stereo or mono to mono only.
    return in == out && (in == juce::AudioChannelSet::stereo() || in == juce::AudioChannelSet::mono());
}

const juce::String ChannelStripAudioProcessor::getInputChannelName (int channelIndex) const
{
    return juce::String (channelIndex + 1);
}

const juce::String ChannelStripAudioProcessor::getOutputChannelName (int channelIndex) const
{
    return juce::String (channelIndex + 1);
}

juce::AudioProcessorEditor* ChannelStripAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

void ChannelStripAudioProcessor::numChannelsChanged()
{
    // The modules learn the channel counts before the host's next prepareToPlay.
    const int ins = getTotalNumInputChannels();
    const int outs = getTotalNumOutputChannels();

    preamp.setPlayConfigDetails (ins, outs, getSampleRate(), getBlockSize());
    compressor.setPlayConfigDetails (ins, outs, getSampleRate(), getBlockSize());
    eq.setPlayConfigDetails (ins, outs, getSampleRate(), getBlockSize());
}

void ChannelStripAudioProcessor::setModuleOrderCode (int code) noexcept
{
    if (isValidOrderCode (code))
        moduleOrderCode.store (code, std::memory_order_relaxed);
}

} // namespace trivanta

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new trivanta::ChannelStripAudioProcessor();
}
