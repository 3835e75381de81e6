#pragma once

#include "ModuleProcessor.h"
#include "../dsp/Relaxed.h"

#include <array>

namespace trivanta
{

/** A module that stores its parameters and passes audio through untouched.
    Holds a slot of the strip until the module proper is built. */
class PassThroughModule : public ModuleProcessor
{
public:
    PassThroughModule (juce::String tag, int numParams) : stateTag (std::move (tag)), numParameters (numParams)
    {
        jassert (numParams <= (int) values.size());
    }

    int getNumParameters() override { return numParameters; }
    float getParameter (int i) override { return isPositiveAndBelow (i) ? values[(size_t) i].get() : 0.0f; }
    void setParameter (int i, float v) override
    {
        if (isPositiveAndBelow (i))
            values[(size_t) i] = v;
    }
    float getParameterDefaultValue (int) override { return 0.0f; }
    const juce::String getParameterName (int i) override { return isPositiveAndBelow (i) ? "Param " + juce::String (i) : juce::String(); }
    juce::String getParameterIdentifier (int i) const override { return isPositiveAndBelow (i) ? "P" + juce::String (i) : juce::String(); }
    juce::String getStateTag() const override { return stateTag; }

    int getCurrentProgram() override { return currentProgram; }
    void setCurrentProgram (int index) override { currentProgram = juce::jlimit (0, 10, index); }

    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        clearExtraOutputs (buffer, getTotalNumInputChannels(), getTotalNumOutputChannels());
    }

private:
    bool isPositiveAndBelow (int i) const noexcept { return i >= 0 && i < numParameters; }

    juce::String stateTag;
    int numParameters;
    std::array<xvk::Relaxed<float>, 32> values {};
    int currentProgram = 0;
};

} // namespace trivanta
