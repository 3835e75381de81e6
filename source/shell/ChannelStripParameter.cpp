/*
 * Forwards every host query and change for one entry of the flat list to the channel strip by the
 * global index fixed at construction, so values, texts and step counts come from the owning
 * module; nothing is cached here.
 */
#include "ChannelStripParameter.h"

#include "ChannelStripAudioProcessor.h"

namespace trivanta
{

// The identifier serves both as the parameter ID, at version 1, and as the name given to the base
// class.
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
    // Cut to the host's limit: a limit of 4 keeps the first four characters.
    return strip.getParameterDisplayName (index).substring (0, maximumStringLength);
}

juce::String ChannelStripParameter::getText (float value, int maximumStringLength) const
{
    return strip.getParameterValueText (index, value).substring (0, maximumStringLength);
}

float ChannelStripParameter::getValueForText (const juce::String& text) const
{
    return strip.getParameterValueForText (index, text);
}

int ChannelStripParameter::getNumSteps() const
{
    // A count of zero marks a continuous control, which keeps the base class's step count.
    const int steps = strip.getParameterSteps (index).count;
    return steps > 0 ? steps : AudioProcessorParameter::getNumSteps();
}

bool ChannelStripParameter::isDiscrete() const
{
    // Matches getNumSteps(): discrete exactly when the strip reports a positive count.
    return strip.getParameterSteps (index).count > 0;
}

bool ChannelStripParameter::isBoolean() const
{
    return strip.getParameterSteps (index).isSwitch;
}

} // namespace trivanta
