#include "HostFixture.h"

#include <thread>

using namespace hosttest;

namespace
{
    constexpr int numParameters = 62;

    /** The strip's own parameters: VST3 hosts also see the wrapper's bypass and
        program-change parameters after them. */
    juce::Array<juce::AudioProcessorParameter*> stripParameters (juce::AudioPluginInstance& plugin)
    {
        juce::Array<juce::AudioProcessorParameter*> result;
        for (auto* p : plugin.getParameters())
            if (p != plugin.getBypassParameter() && p->getName (64) != "Program")
                result.add (p);
        return result;
    }

    juce::MemoryBlock saveState (juce::AudioPluginInstance& plugin)
    {
        juce::MemoryBlock block;
        plugin.getStateInformation (block);
        return block;
    }

    /** A parameter by its full name (LV2 hosts list parameters in their own
        order, so tests that run in every format look them up by name). */
    juce::AudioProcessorParameter* byName (const juce::Array<juce::AudioProcessorParameter*>& params, const juce::String& name)
    {
        for (auto* p : params) // VST2 hosts trim trailing spaces
            if (p->getName (128).trimEnd() == name.trimEnd())
                return p;
        ADD_FAILURE() << "no parameter named '" << name << "'";
        static juce::AudioParameterFloat dummy ("dummy", "dummy", 0.0f, 1.0f, 0.0f);
        return &dummy;
    }

    /** JUCE's LV2 host hands parameter changes to the plug-in while processing. */
    void processOneBlock (juce::AudioPluginInstance& plugin)
    {
        plugin.prepareToPlay (48000.0, 256);
        juce::AudioBuffer<float> buffer (2, 256);
        buffer.clear();
        juce::MidiBuffer midi;
        plugin.processBlock (buffer, midi);

        // Let the host pick up what the plug-in reported (VST3 hosts re-read
        // parameter values on the message thread).
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    }

    /** Program changes within 500 ms of creating an instance are ignored. */
    void waitOutProgramGuard() { std::this_thread::sleep_for (std::chrono::milliseconds (520)); }
} // namespace

class HostParameters : public HostTest {};

TEST_P (HostParameters, SixtyTwoParametersInGlobalOrder)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    const auto params = stripParameters (*plugin);
    ASSERT_EQ (params.size(), numParameters);

    const std::pair<int, const char*> names[] {
        { 0, "EQ Input gain" }, { 16, "EQ Bypass" }, { 17, "Comp. Input" }, { 30, "Comp. Analog ON" },
        { 31, "Pre. Hi atten. freq." }, { 60, "Pre. On" }, { 61, "Pre. " },
    };

    for (const auto& [index, name] : names)
    {
        if (GetParam() == Format::lv2)
            byName (params, name);
        else
            EXPECT_EQ (params[index]->getName (128).trimEnd(), juce::String (name).trimEnd()) << index;
    }

    if (GetParam() != Format::lv2) // LV2 has no per-value texts
        for (auto* p : params)
            EXPECT_EQ (p->getCurrentValueAsText(), "") << p->getName (64);

    if (GetParam() == Format::vst3) // VST2 has no defaults; LV2 rounds them
    {
        EXPECT_FLOAT_EQ (params[0]->getDefaultValue(), 0.5f);
        EXPECT_FLOAT_EQ (params[17]->getDefaultValue(), 0.075f);
        EXPECT_FLOAT_EQ (params[61]->getDefaultValue(), 0.0f);
        EXPECT_NE (plugin->getBypassParameter(), nullptr);
    }
}

TEST_P (HostParameters, ElevenProgramsAndProgramChange)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    ASSERT_EQ (plugin->getNumPrograms(), 11);

    const juce::StringArray expectedNames { "Default", "BASS- Guitar", "DRUMS- Bus", "DRUMS- Kick Metallic",
                                            "DRUMS- Snare Smack", "DRUMS- Snare", "FX- Compressed Telephone",
                                            "GUITAR- Widening Guitar Bus", "MIX- Mix Bus", "VOCALS- Female",
                                            "VOCALS- Male Rock" };
    juce::StringArray names;
    for (int i = 0; i < 11; ++i)
        names.add (plugin->getProgramName (i));

    if (GetParam() == Format::lv2) // LV2 hosts list presets in their own order
    {
        auto sortedNames = names, sortedExpected = expectedNames;
        sortedNames.sort (false);
        sortedExpected.sort (false);
        EXPECT_EQ (sortedNames, sortedExpected);
    }
    else
    {
        EXPECT_EQ (names, expectedNames);
    }

    const int kickMetallic = names.indexOf ("DRUMS- Kick Metallic");

    const auto params = stripParameters (*plugin);
    ASSERT_EQ (params.size(), numParameters);
    auto* order = byName (params, "Pre. ");
    order->setValueNotifyingHost (0.6f);
    processOneBlock (*plugin);

    waitOutProgramGuard();
    plugin->setCurrentProgram (kickMetallic);
    processOneBlock (*plugin);

    EXPECT_EQ (plugin->getCurrentProgram(), kickMetallic);
    EXPECT_FLOAT_EQ (order->getValue(), 0.0f) << "a program resets the order";
    EXPECT_FLOAT_EQ (byName (params, "Comp. Mix")->getValue(), 0.856f);
    EXPECT_FLOAT_EQ (byName (params, "EQ Highpass frequency")->getValue(), 0.120000005f);
    EXPECT_FLOAT_EQ (byName (params, "Pre. Hi boost")->getValue(), 1.0f);
}

TEST_P (HostParameters, StateRestoresIntoAFreshInstance)
{
    auto source = load();
    ASSERT_NE (source, nullptr);
    auto params = stripParameters (*source);
    ASSERT_EQ (params.size(), numParameters);

    juce::Random random (42);
    for (auto* p : params)
        p->setValueNotifyingHost (random.nextFloat());
    byName (params, "Pre. ")->setValueNotifyingHost (0.8f);
    processOneBlock (*source);

    const auto saved = saveState (*source);

    auto restored = load();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (saved.getData(), (int) saved.getSize());
    processOneBlock (*restored);
    const auto restoredParams = stripParameters (*restored);

    for (int i = 0; i < numParameters; ++i)
        EXPECT_EQ (restoredParams[i]->getValue(), params[i]->getValue()) << i;

    EXPECT_EQ (saveState (*restored), saved);
}

INSTANTIATE_TEST_SUITE_P (Formats, HostParameters, testing::Values (Format::vst2, Format::vst3, Format::lv2), formatTestName);
