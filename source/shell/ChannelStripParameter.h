#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace trivanta
{

class ChannelStripAudioProcessor;

/** One entry of the host's flat parameter list. It holds no value: every call
    goes to the channel strip, which routes it to the owning module (or to the
    module order). Texts are empty; the panels show their own readouts.

    Hosts address it by its index (VST2, VST3); formats that name parameters
    (LV2) use the same identifier as the saved state. */
class ChannelStripParameter : public juce::AudioProcessorParameterWithID
{
public:
    ChannelStripParameter (ChannelStripAudioProcessor& owner, int globalIndex, const juce::String& identifier);

    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    juce::String getName (int maximumStringLength) const override;
    juce::String getLabel() const override { return {}; }
    juce::String getText (float, int) const override { return {}; }
    float getValueForText (const juce::String& text) const override { return text.getFloatValue(); }

private:
    ChannelStripAudioProcessor& strip;
    const int index;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelStripParameter)
};

} // namespace trivanta
