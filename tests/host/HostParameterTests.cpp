#include "HostFixture.h"

#include <algorithm>
#include <thread>

using namespace hosttest;
using trivanta::hosting::isFormatParameter;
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

    /** JUCE's LV2 host hands parameter changes to the plug-in while processing
        and takes the plug-in's reports from the next block, so a host keeps
        processing: two blocks with the message loop running after each. */
    void processOneBlock (juce::AudioPluginInstance& plugin)
    {
        plugin.prepareToPlay (48000.0, 256);
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;

        for (int block = 0; block < 2; ++block)
        {
            buffer.clear();
            plugin.processBlock (buffer, midi);

            // Let the host pick up what the plug-in reported (VST3 hosts re-read
            // parameter values on the message thread; the plug-in announces
            // program changes from its message thread).
            juce::MessageManager::getInstance()->runDispatchLoopUntil (120);
        }
    }

    /** Program changes within 500 ms of a state restore are ignored, and a
        host may restore a state while it loads a plug-in. */
    void waitOutProgramGuard() { std::this_thread::sleep_for (std::chrono::milliseconds (520)); }

    /** The strip's state element inside whatever the host wrapped it in
        (VST2 bank chunk, VST3 state XML, LV2 preset text, base64 on the way). */
    std::unique_ptr<juce::XmlElement> findStripElement (const juce::MemoryBlock& data, int depth = 0)
    {
        // Binary wrappers hold zero bytes, so search the bytes, not a text.
        const std::string bytes (static_cast<const char*> (data.getData()), data.getSize());
        const auto start = bytes.find ("<TRIVANTASETTINGS");

        if (start != std::string::npos)
            return juce::parseXML (juce::String (bytes.substr (start, bytes.find ("/>", start) + 2 - start)));

        // The textual wrappers, with binary bytes blanked out.
        auto printable = bytes;
        std::replace_if (printable.begin(), printable.end(), [] (char c) { return c <= 0; }, ' ');
        const auto text = juce::String (printable.c_str());

        if (depth >= 3)
            return {};

        // Base64 runs: JUCE's own encoding ("size.data") or the standard one.
        juce::StringArray tokens;
        tokens.addTokens (text, " \t\r\n\"<>;", "");

        for (const auto& token : tokens)
        {
            if (token.length() < 64)
                continue;

            juce::MemoryBlock decoded;
            if (decoded.fromBase64Encoding (token))
                if (auto element = findStripElement (decoded, depth + 1))
                    return element;

            juce::MemoryOutputStream out;
            if (juce::Base64::convertFromBase64 (out, token))
                if (auto element = findStripElement (out.getMemoryBlock(), depth + 1))
                    return element;
        }

        return {};
    }

    /** The plug-in's own values in global order, read from its saved state
        (the state holds one attribute per parameter, in index order). */
    std::vector<std::pair<juce::String, float>> ownValues (juce::AudioPluginInstance& plugin)
    {
        std::vector<std::pair<juce::String, float>> values;
        const auto element = findStripElement (saveState (plugin));

        if (element == nullptr)
        {
            ADD_FAILURE() << "no state element";
            return values;
        }

        for (int i = 1; i <= numParameters && i < element->getNumAttributes(); ++i) // after Version
            values.emplace_back (element->getAttributeName (i), (float) element->getAttributeValue (i).getDoubleValue());

        return values;
    }

    /** Checks that every value the host holds is the plug-in's own. LV2 hosts
        list parameters in their own order and name them by identifier. */
    void expectHostShowsOwnValues (juce::AudioPluginInstance& plugin, Format format)
    {
        const auto own = ownValues (plugin);
        const auto params = stripParameters (plugin);
        ASSERT_EQ (own.size(), (size_t) numParameters);
        ASSERT_EQ (params.size(), numParameters);

        for (int i = 0; i < numParameters; ++i)
        {
            auto* param = params[i];
            float expected = own[(size_t) i].second;

            if (format == Format::lv2)
            {
                auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (param);
                ASSERT_NE (hosted, nullptr);
                const auto id = hosted->getParameterID();
                const auto identifier = id.substring (juce::jmax (id.lastIndexOfChar (':'), id.lastIndexOfChar ('#'), id.lastIndexOfChar ('/')) + 1);
                const auto it = std::find_if (own.begin(), own.end(), [&] (const auto& v) { return v.first == identifier; });
                ASSERT_NE (it, own.end()) << id;
                expected = it->second;
            }

            EXPECT_NEAR (param->getValue(), expected, 1.0e-6f) << param->getName (64);
        }
    }

    /** Records what reaches the host from the plug-in. */
    struct HostSide : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { changed.add (index); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { gestures.add (index); }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { gestures.add (index); }
        juce::Array<int> changed, gestures;
    };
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
        { 31, "Pre. Hi atten. freq." }, { 60, "Pre. On" }, { 61, "Module order" },
    };

    for (const auto& [index, name] : names)
    {
        if (GetParam() == Format::lv2)
            byName (params, name);
        else
            EXPECT_EQ (params[index]->getName (128).trimEnd(), juce::String (name).trimEnd()) << index;
    }

    if (GetParam() == Format::vst3) // VST2 has no defaults; LV2 rounds them
    {
        EXPECT_FLOAT_EQ (params[0]->getDefaultValue(), 0.5f);
        EXPECT_FLOAT_EQ (params[17]->getDefaultValue(), 0.075f);
        EXPECT_FLOAT_EQ (params[11]->getDefaultValue(), 0.25f) << "the slope a new instance has";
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
    auto* order = byName (params, "Module order");
    order->setValueNotifyingHost (0.6f);
    processOneBlock (*plugin);

    waitOutProgramGuard();
    plugin->setCurrentProgram (kickMetallic);
    processOneBlock (*plugin);
    EXPECT_EQ (plugin->getCurrentProgram(), kickMetallic);

    // The host shows the program's values, not the ones it held before.
    expectHostShowsOwnValues (*plugin, GetParam());
    EXPECT_FLOAT_EQ (byName (params, "Module order")->getValue(), 0.0f) << "a program resets the order";
    EXPECT_FLOAT_EQ (byName (params, "Comp. Mix")->getValue(), 0.856f);
    EXPECT_FLOAT_EQ (byName (params, "EQ Highpass frequency")->getValue(), 0.120000005f);
    EXPECT_FLOAT_EQ (byName (params, "Pre. Hi boost")->getValue(), 1.0f);
}

TEST_P (HostParameters, ProgramChangeIsNotEditedBackToTheHost)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    processOneBlock (*plugin);
    waitOutProgramGuard();

    // The host's own change reaches its listeners at once; what the plug-in
    // sends back arrives while the change is delivered.
    plugin->setCurrentProgram (6);
    HostSide host;
    plugin->addListener (&host);
    processOneBlock (*plugin);
    plugin->removeListener (&host);

    EXPECT_TRUE (host.gestures.isEmpty()) << "a program change is no user edit";

    for (const int index : host.changed)
    {
        auto* param = plugin->getParameters()[index];
        const bool isProgramParameter = isFormatParameter (*plugin, *param) && param != plugin->getBypassParameter();
        EXPECT_FALSE (isProgramParameter) << "echo of " << param->getName (64);
    }

    expectHostShowsOwnValues (*plugin, GetParam());
}

TEST_P (HostParameters, FreshInstanceShowsItsValues)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    processOneBlock (*plugin);
    expectHostShowsOwnValues (*plugin, GetParam());
}

TEST_P (HostParameters, TextsStepsAndSwitches)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    const auto params = stripParameters (*plugin);
    ASSERT_EQ (params.size(), numParameters);

    const std::tuple<const char*, float, const char*> texts[] { // name, host value, text
        { "EQ Input gain", 0.625f, "+6.0 dB" }, { "EQ Lowpass frequency", 0.5f, "632 Hz" },
        { "EQ Lowpass slope", 0.25f, "12 dB/oct" }, { "EQ Polarity", 1.0f, "On" },
        { "Comp. Ratio", 0.5f, "12:1" }, { "Comp. High pass filter", 0.5f, "100 Hz" },
        { "Comp. Attack", 0.5f, "4.9 ms" }, { "Comp. Mix", 0.25f, "25%" },
        { "Pre. Active channel", 0.5f, "Mid" }, { "Pre. Pad", 0.5f, "-10.0 dB" },
        { "Pre. Hi frequency", 1.0f, "16 kHz" }, { "Pre. Analog", 0.0f, "Off" },
        { "Module order", 0.6f, "COMP > EQ > PRE" },
    };

    for (const auto& [name, value, text] : texts)
    {
        auto* param = byName (params, name);

        if (GetParam() == Format::vst3)
        {
            EXPECT_EQ (param->getText (value, 64), text) << name;
            EXPECT_EQ (param->getText (param->getValueForText (text), 64), text) << name;
            EXPECT_NEAR (param->getValueForText (text), value, 1.0e-4f) << name;
        }
        else if (GetParam() == Format::vst2) // VST2 shows the current value only
        {
            param->setValueNotifyingHost (value);
            EXPECT_EQ (param->getCurrentValueAsText(), text) << name;
        }
        else if (param->isDiscrete()) // LV2 names the positions of selectors
        {
            EXPECT_EQ (param->getText (value, 64), text) << name;
        }
    }

    if (GetParam() == Format::vst2) // VST2 has no steps
        return;

    const std::tuple<const char*, int, bool> steps[] { // name, positions (0 continuous), switch
        { "EQ Input gain", 0, false }, { "EQ Analog", 2, true }, { "EQ Bypass", 2, true },
        { "EQ Lowpass slope", 5, false }, { "EQ Hi frequency", 3, false }, { "Comp. Ratio", 3, false },
        { "Comp. Link ON", 2, true }, { "Pre. Hi frequency", 7, false }, { "Pre. Active channel", 3, false },
        { "Pre. Hi boost", 0, false }, { "Module order", 6, false },
    };

    for (const auto& [name, count, isSwitch] : steps)
    {
        auto* param = byName (params, name);
        EXPECT_EQ (param->isDiscrete(), count > 0) << name;

        if (GetParam() == Format::lv2) // VST3 knows a switch as a parameter of two steps
        {
            EXPECT_EQ (param->isBoolean(), isSwitch) << name;
        }

        if (count > 0)
        {
            EXPECT_EQ (param->getNumSteps(), count) << name;
        }
    }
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
    byName (params, "Module order")->setValueNotifyingHost (0.8f);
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

    expectHostShowsOwnValues (*first, GetParam());
    expectHostShowsOwnValues (*second, GetParam());

    const auto firstParams = stripParameters (*first), secondParams = stripParameters (*second);
    ASSERT_EQ (firstParams.size(), numParameters);
    ASSERT_EQ (secondParams.size(), numParameters);

    for (int i = 0; i < numParameters; ++i)
    {
        EXPECT_EQ (firstParams[i]->getValue(), secondParams[i]->getValue()) << i;
        EXPECT_NEAR (firstParams[i]->getValue(), params[i]->getValue(), 0.5f) << i; // stepped values snap
    }

    EXPECT_FLOAT_EQ (byName (firstParams, "Module order")->getValue(), 0.8f);
}

INSTANTIATE_TEST_SUITE_P (Formats, HostParameters, testing::Values (Format::vst2, Format::vst3, Format::lv2), formatTestName);
