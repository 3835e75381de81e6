// Where the plug-in is put together for the format wrappers: the processor
// with its window. The processor's own code never sees the editor; its
// createEditor() is defined here, above both.

#include "editor/ChannelStripAudioProcessorEditor.h"
#include "shell/ChannelStripAudioProcessor.h"

namespace trivanta
{

juce::AudioProcessorEditor* ChannelStripAudioProcessor::createEditor()
{
    return new ChannelStripAudioProcessorEditor (*this);
}

} // namespace trivanta

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new trivanta::ChannelStripAudioProcessor();
}
