#include "ChannelStripParameter.h"

#include "ChannelStripAudioProcessor.h"

namespace trivanta
{

ChannelStripParameter::ChannelStripParameter (ChannelStripAudioProcessor& owner, int globalIndex, const juce::String& identifier)
    : AudioProcessorParameterWithID (juce::ParameterID (identifier, 1), identifier),
      strip (owner),
      index (globalIndex)
{
}

float ChannelStripParameter::getValue() const
{
    return strip.getParameterValue (index);
}

void ChannelStripParameter::setValue (float newValue)
{
    strip.setParameterValue (index, newValue);
}

float ChannelStripParameter::getDefaultValue() const
{
    return strip.getParameterDefault (index);
}

juce::String ChannelStripParameter::getName (int maximumStringLength) const
{
    return strip.getParameterDisplayName (index).substring (0, maximumStringLength);
}

} // namespace trivanta
