#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace trivanta
{

class ChannelStripAudioProcessor;

/** One entry of the host's flat parameter list. It holds no value: every call
    goes to the channel strip, which routes it to the owning module (or to the
    module order): value, default, value texts in the control's unit, and
    whether it moves continuously, in steps or as a switch.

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
    juce::String getLabel() const override { return {}; } // the unit is part of the text
    juce::String getText (float value, int maximumStringLength) const override;
    float getValueForText (const juce::String& text) const override;
    int getNumSteps() const override;
    bool isDiscrete() const override;
    bool isBoolean() const override;

private:
    ChannelStripAudioProcessor& strip;
    const int index;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelStripParameter)
};

} // namespace trivanta
