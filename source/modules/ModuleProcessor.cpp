#include "ModuleProcessor.h"

#include "FactoryPrograms.h"
#include "ParameterText.h"
#include "StateBlob.h"

#include <cmath>

namespace trivanta
{

ModuleProcessor::ModuleProcessor (const ModuleParameter* table, int count)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameterRows (table),
      parameterCount (count)
{
}

float ModuleProcessor::getParameterDefaultValue (int index)
{
    return defaultOf (index);
}

ParameterSteps ModuleProcessor::getParameterSteps (int index) const noexcept
{
    return isParameterIndex (index) ? parameterRows[index].steps : continuous;
}

float ModuleProcessor::switchValueForText (int index, const juce::String& text) const
{
    const auto on = text::parseOnOff (text);
    return on ? switchToValue (*on) : defaultOf (index);
}

float ModuleProcessor::selectorValueForText (int index, const juce::String& text, const juce::StringArray& names) const
{
    const int step = text::findName (text, names);
    return step >= 0 ? stepToValue (step, names.size() - 1) : defaultOf (index);
}

const juce::String ModuleProcessor::getParameterName (int index)
{
    return isParameterIndex (index) ? juce::String (parameterRows[index].name) : juce::String();
}

juce::String ModuleProcessor::getParameterIdentifier (int index) const
{
    return isParameterIndex (index) ? juce::String (parameterRows[index].identifier) : juce::String();
}

void ModuleProcessor::setParameterFromHost (int index, float value)
{
    if (getParameter (index) != value)
        setParameter (index, value);
}

void ModuleProcessor::setParameterAndNotify (int index, float value)
{
    setParameter (index, value);
    sendParamChangeMessageToListeners (index, value);
}

// A module has no parameter objects, so JUCE's index-based gesture calls go
// straight to its listeners; they are deprecated only for processors that do.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

void ModuleProcessor::beginChangeGesture (int index)
{
    if (isParameterIndex (index))
        beginParameterChangeGesture (index);
}

void ModuleProcessor::endChangeGesture (int index)
{
    if (isParameterIndex (index))
        endParameterChangeGesture (index);
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE

int ModuleProcessor::getNumPrograms()
{
    return numFactoryPrograms;
}

const juce::String ModuleProcessor::getProgramName (int index)
{
    return factoryProgramName (index);
}

void ModuleProcessor::setCurrentProgram (int index)
{
    index = clampProgramIndex (index);
    currentProgram = index;
    loadProgram (index);
}

void ModuleProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto program = programsCarryMoreThanParameters() ? std::optional<int> (getCurrentProgram()) : std::nullopt;
    state::writeParameters (getStateTag(), getNumParameters(), [this] (int i) { return getParameterIdentifier (i); },
                            [this] (int i) { return getParameter (i); }, destData, program);
}

void ModuleProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    state::readParameters (data, sizeInBytes, getStateTag(), getNumParameters(),
                           [this] (int i) { return getParameterIdentifier (i); },
                           [this] (int i, float value) { setParameterFromHost (i, value); },
                           [this] (int program) { setCurrentProgram (program); });
}

const juce::String ModuleProcessor::getName() const
{
    return JucePlugin_Name;
}

const juce::String ModuleProcessor::getInputChannelName (int channelIndex) const
{
    return juce::String (channelIndex + 1);
}

const juce::String ModuleProcessor::getOutputChannelName (int channelIndex) const
{
    return juce::String (channelIndex + 1);
}

int ModuleProcessor::roundedStep (double scaled) noexcept
{
    const double rounded = scaled + 0.5;

    if (std::isnan (rounded))
        return 0;

    if (rounded <= (double) -stepLimit)
        return -stepLimit;

    return rounded < (double) stepLimit ? (int) rounded : stepLimit;
}

void ModuleProcessor::clearExtraOutputs (juce::AudioBuffer<float>& buffer, int numInputs, int numOutputs) noexcept
{
    if (buffer.hasBeenCleared())
        return;

    for (int ch = numInputs; ch < juce::jmin (numOutputs, buffer.getNumChannels()); ++ch)
        buffer.clear (ch, 0, buffer.getNumSamples());
}

} // namespace trivanta
