#include "HostFixture.h"
#include "ModuleHarness.h"

#include <thread>

using namespace hosttest;
using trivanta::hosting::saveState;
using trivanta::hosting::stripParameters;

namespace
{
    constexpr int numParameters = 62;

    /** The strip's own parameters: VST3 hosts also see the wrapper's bypass and
        program-change parameters after them. */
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
    {
        for (auto* p : params)
            EXPECT_EQ (p->getCurrentValueAsText(), "") << p->getName (64);
    }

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
        // VST2 program names are cut to 24 characters.
        for (int i = 0; i < 11; ++i)
            EXPECT_EQ (names[i], GetParam() == Format::vst2 ? expectedNames[i].substring (0, 24).trimEnd() : expectedNames[i]);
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

    const auto saved = saveState (*plugin);

    if (GetParam() == Format::lv2)
    {
        // JUCE's LV2 host learns values only from the plug-in's announcements,
        // which a program change does not send: read the plug-in's own state
        // out of the host's preset text instead.
        const auto text = saved.toString();
        const auto encoded = text.fromFirstOccurrenceOf (":StateString> \"", false, false).upToFirstOccurrenceOf ("\"", false, false);
        juce::MemoryBlock blob;
        ASSERT_TRUE (blob.fromBase64Encoding (encoded));
        ASSERT_GT (blob.getSize(), 9u);
        const auto element = juce::parseXML (juce::String (moduleharness::stateText (blob)));
        ASSERT_NE (element, nullptr);
        EXPECT_EQ (element->getStringAttribute ("Pre"), "0") << "a program resets the order";
        EXPECT_FLOAT_EQ ((float) element->getDoubleAttribute ("CompMix"), 0.856f);
        EXPECT_FLOAT_EQ ((float) element->getDoubleAttribute ("EQHP"), 0.120000005f);
        EXPECT_FLOAT_EQ ((float) element->getDoubleAttribute ("PreHiBoost"), 1.0f);
        return;
    }

    // Hosts cache parameter values and a program change announces none, so read
    // what the plug-in holds through its saved state.
    auto reloaded = load();
    ASSERT_NE (reloaded, nullptr);
    reloaded->setStateInformation (saved.getData(), (int) saved.getSize());
    processOneBlock (*reloaded);
    const auto reloadedParams = stripParameters (*reloaded);

    EXPECT_FLOAT_EQ (byName (reloadedParams, "Pre. ")->getValue(), 0.0f) << "a program resets the order";
    EXPECT_FLOAT_EQ (byName (reloadedParams, "Comp. Mix")->getValue(), 0.856f);
    EXPECT_FLOAT_EQ (byName (reloadedParams, "EQ Highpass frequency")->getValue(), 0.120000005f);
    EXPECT_FLOAT_EQ (byName (reloadedParams, "Pre. Hi boost")->getValue(), 1.0f);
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

    // The host's own copies hold what it set; the plug-in quantises stepped
    // values, so compare instances that both read what the plug-in holds.
    const auto saved = saveState (*source);
    auto first = load(), second = load();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    first->setStateInformation (saved.getData(), (int) saved.getSize());
    processOneBlock (*first);
    const auto resaved = saveState (*first);
    second->setStateInformation (resaved.getData(), (int) resaved.getSize());
    processOneBlock (*second);

    EXPECT_EQ (resaved, saved) << "re-saving gives the same bytes";

    if (GetParam() == Format::lv2) // the host's copies are not refreshed by a restore
        return;

    const auto firstParams = stripParameters (*first), secondParams = stripParameters (*second);
    ASSERT_EQ (firstParams.size(), numParameters);
    ASSERT_EQ (secondParams.size(), numParameters);

    for (int i = 0; i < numParameters; ++i)
    {
        EXPECT_EQ (firstParams[i]->getValue(), secondParams[i]->getValue()) << i;
        EXPECT_NEAR (firstParams[i]->getValue(), params[i]->getValue(), 0.5f) << i; // stepped values snap
    }

    EXPECT_FLOAT_EQ (byName (firstParams, "Pre. ")->getValue(), 0.8f);
}

INSTANTIATE_TEST_SUITE_P (Formats, HostParameters, testing::Values (Format::vst2, Format::vst3, Format::lv2), formatTestName);
