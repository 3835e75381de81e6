#include "shell/ChannelStripAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

using namespace trivanta;

namespace
{
    struct RecordingListener : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
        {
            if (! deaf)
                changes.push_back ({ index, value });
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override { programChanges += details.programChanged ? 1 : 0; }
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gestures; }
        std::vector<std::pair<int, float>> changes;
        int programChanges = 0, gestures = 0;
        bool deaf = false; // as a VST3 host inside its own call
    };

    /** What a host would read of each parameter, by global index. */
    std::vector<float> hostValues (ChannelStripAudioProcessor& strip)
    {
        std::vector<float> values;
        for (auto* p : strip.getParameters())
            values.push_back (p->getValue());
        return values;
    }

    /** Program changes are announced from the message thread. */
    void deliverAnnouncements() { juce::MessageManager::getInstance()->runDispatchLoopUntil (120); }

    /** A host's copy of the values, kept up to date by announcements only. */
    std::vector<float> replay (std::vector<float> values, const RecordingListener& host)
    {
        for (const auto& [index, value] : host.changes)
            values[(size_t) index] = value;
        return values;
    }
} // namespace

TEST (ChannelStripParameters, CountNamesAndIdentifiers)
{
    ChannelStripAudioProcessor strip;
    ASSERT_EQ (strip.getParameters().size(), 62);

    const std::tuple<int, const char*, const char*> cases[] {
        { 0, "EQ Input gain", "EQGain" },
        { 16, "EQ Bypass", "EQBypass" },
        { 17, "Comp. Input", "CompInput" },
        { 30, "Comp. Analog ON", "CompAnalogOn" },
        { 31, "Pre. Hi atten. freq.", "PreHiAttenFreq" },
        { 60, "Pre. On", "PreOn" },
        { 61, "Module order", "Pre" },
    };

    for (const auto& [index, name, identifier] : cases)
    {
        EXPECT_EQ (strip.getParameterDisplayName (index), name);
        EXPECT_EQ (strip.getParameters()[index]->getName (100), name);
        EXPECT_EQ (strip.getParameterIdentifier (index), identifier);
    }

    juce::StringArray identifiers;
    for (int i = 0; i < 62; ++i)
    {
        identifiers.addIfNotAlreadyThere (strip.getParameterIdentifier (i));
        EXPECT_EQ (strip.getParameters()[i]->getParameterIndex(), i);
    }
    EXPECT_EQ (identifiers.size(), 62) << "identifiers must be distinct";

    EXPECT_EQ (strip.getParameterDefault (61), 0.0f);
    EXPECT_EQ (strip.getParameters()[61]->getDefaultValue(), 0.0f);
}

TEST (ChannelStripParameters, RoutingAtTheRangeEdges)
{
    ChannelStripAudioProcessor strip;
    const std::tuple<int, int, int> cases[] { // global, slot, local
        { 16, preampSlot, 16 }, { 17, compressorSlot, 0 }, { 30, compressorSlot, 13 },
        { 31, eqSlot, 0 }, { 60, eqSlot, 29 },
    };

    for (const auto& [global, slot, local] : cases)
    {
        SCOPED_TRACE (global);
        for (const float value : { 0.0f, 1.0f })
        {
            strip.setParameterValue (global, value);
            EXPECT_EQ (strip.getModule (slot).getParameter (local), strip.getParameterValue (global));
            EXPECT_EQ (strip.getParameterValue (global), value);
        }
        EXPECT_EQ (strip.getParameterDefault (global), strip.getModule (slot).getParameterDefaultValue (local));
    }
}

TEST (ChannelStripParameters, EveryValueReadsBackInsideZeroToOne)
{
    // Values kept as gains in dB come back through a logarithm; at the ends
    // of their range that must not step outside what a host accepts.
    ChannelStripAudioProcessor strip;

    for (int i = 0; i < parameters::count; ++i)
    {
        for (int step = 0; step <= 1000; ++step)
        {
            strip.setParameterValue (i, (float) step / 1000.0f);
            const float value = strip.getParameterValue (i);
            ASSERT_TRUE (value >= 0.0f && value <= 1.0f) << strip.getParameterIdentifier (i) << " at " << step << ": " << value;
        }
    }
}

TEST (ChannelStripParameters, SteppedParametersSurviveWildHostValues)
{
    ChannelStripAudioProcessor strip;
    strip.prepareToPlay (48000.0, 64);

    // Steps beyond the selector are stored (and change nothing) but stay
    // bounded. slot, local index, number of steps:
    const std::tuple<int, int, int> stepped[] {
        { preampSlot, 4, 2 },     // hi frequency
        { preampSlot, 11, 4 },    // low-pass slope
        { compressorSlot, 2, 2 }, // attack
        { eqSlot, 3, 6 },         // hi frequency
    };
    const float wild[] { std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::infinity(), -1.0f, 2.0f, 1e30f };

    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;

    for (const auto& [slot, local, steps] : stepped)
    {
        for (const float value : wild)
        {
            SCOPED_TRACE (juce::String (slot) + "/" + juce::String (local) + " <- " + juce::String (value));
            auto& module = strip.getModule (slot);
            module.setParameter (local, value);
            const float readBack = module.getParameter (local);
            EXPECT_LE (std::abs (readBack), (float) ModuleProcessor::stepLimit / (float) steps);

            buffer.clear();
            buffer.setSample (0, 0, 0.5f);
            strip.processBlock (buffer, midi);
            EXPECT_TRUE (std::isfinite (buffer.getSample (0, 1)));
        }

        strip.getModule (slot).setParameter (local, 0.0f);
    }
}

TEST (ChannelStripParameters, SteppedParametersRoundInRangeValuesAsBefore)
{
    ChannelStripAudioProcessor strip;

    // slot, local index, host value, value read back
    const std::tuple<int, int, float, float> cases[] {
        { preampSlot, 4, -1.0f, -0.5f }, { preampSlot, 4, 2.0f, 2.0f }, { eqSlot, 3, 2.0f, 2.0f },
        { preampSlot, 4, 0.2499f, 0.0f }, { preampSlot, 4, 0.25f, 0.5f }, { preampSlot, 4, 0.75f, 1.0f },
        { preampSlot, 11, 0.125f, 0.25f }, { preampSlot, 11, 0.874f, 0.75f }, { preampSlot, 11, 1.0f, 1.0f },
        { eqSlot, 3, 0.083f, 0.0f }, { eqSlot, 3, 1.0f, 1.0f },
        // 6 v rounds up to 3.5 in single precision, so these reach the next step
        { eqSlot, 3, 0.416666657f, 0.5f }, { eqSlot, 3, 0.583333313f, (float) (4 / 6.0) },
    };

    for (const auto& [slot, local, value, expected] : cases)
    {
        strip.getModule (slot).setParameter (local, value);
        EXPECT_EQ (strip.getModule (slot).getParameter (local), expected) << slot << "/" << local << " <- " << value;
    }
}

TEST (ChannelStripParameters, OrderParameterSnapsToCodes)
{
    // The snapping table is tested on orderValueToCode; here the value must reach the order.
    ChannelStripAudioProcessor strip;
    strip.setParameterValue (61, 0.5f);
    EXPECT_EQ (strip.getModuleOrder(), (ModuleOrder { 1, 2, 0 }));
    EXPECT_EQ (strip.getParameterValue (61), 0.6f);

    strip.setParameterValue (61, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (strip.getModuleOrderCode(), 3) << "NaN is ignored";
}

TEST (ChannelStripParameters, ModuleEditsReachTheHostUnderGlobalIndices)
{
    ChannelStripAudioProcessor strip;
    RecordingListener host;
    strip.addListener (&host);

    strip.getCompressor().setParameterAndNotify (3, 0.5f);
    strip.getPreamp().setParameterAndNotify (0, 0.25f);
    strip.getEq().setParameterAndNotify (29, 0.0f);
    strip.setParameterNotifyingHost (61, 0.8f);
    strip.setParameterValue (5, 0.5f); // a host's own change is not echoed back

    strip.removeListener (&host);

    const std::vector<std::pair<int, float>> expected { { 20, 0.5f }, { 0, 0.25f }, { 60, 0.0f }, { 61, 0.8f } };
    EXPECT_EQ (host.changes, expected);
    EXPECT_EQ (strip.getModuleOrderCode(), 4);
}

TEST (ChannelStripPrograms, ProgramsFanOutAndResetTheOrder)
{
    ChannelStripAudioProcessor strip;
    EXPECT_EQ (strip.getNumPrograms(), 11);
    EXPECT_EQ (strip.getCurrentProgram(), 0);
    EXPECT_EQ (strip.getProgramName (3), "DRUMS- Kick Metallic");
    EXPECT_EQ (strip.getProgramName (11), "");

    strip.setParameterValue (61, 1.0f);
    strip.applyProgram (3);

    EXPECT_EQ (strip.getModuleOrderCode(), 0);
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_EQ (strip.getModule (slot).getCurrentProgram(), 3);
    EXPECT_EQ (strip.getCurrentProgram(), 3);
    EXPECT_FLOAT_EQ (strip.getParameterValue (17 + 4), 0.856f); // compressor mix of program 3

    strip.applyProgram (-4);
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_EQ (strip.getModule (slot).getCurrentProgram(), 0);

    strip.applyProgram (25);
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_EQ (strip.getModule (slot).getCurrentProgram(), 10);

    strip.changeProgramName (0, "Renamed");
    EXPECT_EQ (strip.getProgramName (0), "Default");
}

TEST (ChannelStripPrograms, ProgramChangesAnnounceTheChangedValuesWithoutGestures)
{
    ChannelStripAudioProcessor strip;
    strip.setParameterValue (61, 1.0f);

    const auto before = hostValues (strip);
    RecordingListener host;
    strip.addListener (&host);

    strip.setCurrentProgram (6); // as a host asks: the host knows the program already
    EXPECT_TRUE (host.changes.empty()) << "not from inside the host's call";
    deliverAnnouncements();
    EXPECT_EQ (replay (before, host), hostValues (strip)) << "the host's copy is current";
    EXPECT_GT (host.changes.size(), 20u);
    EXPECT_EQ (host.programChanges, 0);
    EXPECT_EQ (host.gestures, 0);

    host.changes.clear();
    strip.setCurrentProgram (6);
    deliverAnnouncements();
    EXPECT_TRUE (host.changes.empty()) << "nothing changed, nothing announced";

    const auto beforeTool = hostValues (strip);
    strip.applyProgram (2); // a tool's choice: the host learns the program too
    deliverAnnouncements();
    EXPECT_EQ (replay (beforeTool, host), hostValues (strip));
    EXPECT_EQ (host.programChanges, 1);
    EXPECT_EQ (host.gestures, 0);

    strip.removeListener (&host);
}

TEST (ChannelStripState, RestoreAnnouncesTheChangedValues)
{
    ChannelStripAudioProcessor source, target;
    juce::Random random (7);
    for (int i = 0; i < parameters::count; ++i)
        source.setParameterValue (i, random.nextFloat());

    juce::MemoryBlock block;
    source.getStateInformation (block);

    const auto before = hostValues (target);
    RecordingListener host;
    target.addListener (&host);
    target.setStateInformation (block.getData(), (int) block.getSize());
    target.removeListener (&host);

    EXPECT_EQ (hostValues (target), hostValues (source));
    EXPECT_EQ (replay (before, host), hostValues (target));
    EXPECT_EQ (host.gestures, 0);
}

TEST (ChannelStripState, ARestoreRightAfterAProgramChangeIsWhatTheHostKeeps)
{
    // A host reopening a session selects the program saved with it, then
    // restores the state; a VST3 host hears nothing announced inside its
    // restore and sends back what it last heard. Whether the program's own
    // announcements go out before or after the restore, the host ends up
    // with the restored values.
    ChannelStripAudioProcessor source;
    source.setCurrentProgram (2);
    for (const auto& [index, value] : { std::pair { 3, 0.25f }, { 9, 0.0f }, { 17, 0.3f }, { 36, 0.4f } })
        source.setParameterValue (index, value);
    juce::MemoryBlock block;
    source.getStateInformation (block);

    for (const bool programHeardFirst : { true, false })
    {
        SCOPED_TRACE (programHeardFirst ? "program heard before the restore" : "program heard after it");
        ChannelStripAudioProcessor target;
        const auto before = hostValues (target);
        RecordingListener host;
        target.addListener (&host);

        target.setCurrentProgram (2);
        if (programHeardFirst)
            deliverAnnouncements();
        host.deaf = true;
        target.setStateInformation (block.getData(), (int) block.getSize());
        host.deaf = false;
        deliverAnnouncements();
        target.removeListener (&host);

        EXPECT_EQ (hostValues (target), hostValues (source));
        EXPECT_EQ (replay (before, host), hostValues (target));
    }
}

TEST (ChannelStripParameters, DefaultsAreTheValuesOfANewInstance)
{
    ChannelStripAudioProcessor strip;
    for (auto* p : strip.getParameters())
        EXPECT_EQ (p->getDefaultValue(), p->getValue()) << p->getName (64);
}

TEST (ChannelStripParameters, SwitchesAndSelectorsDeclareTheirSteps)
{
    ChannelStripAudioProcessor strip;
    const std::tuple<int, int, bool> cases[] { // global index, steps (0 continuous), switch
        { 0, 0, false }, { 2, 2, true }, { 4, 3, false }, { 6, 3, false }, { 9, 2, true }, { 11, 5, false },
        { 14, 5, false }, { 16, 2, true }, { 17, 0, false }, { 19, 3, false }, { 22, 3, false }, { 23, 3, false },
        { 24, 0, false }, { 27, 2, true }, { 31, 3, false }, { 34, 7, false }, { 39, 0, false }, { 43, 7, false },
        { 52, 7, false }, { 55, 3, false }, { 58, 3, false }, { 59, 2, true }, { 61, 6, false },
    };

    for (const auto& [index, steps, isSwitch] : cases)
    {
        const auto* p = strip.getParameters()[index];
        SCOPED_TRACE (p->getName (64));
        EXPECT_EQ (p->isDiscrete(), steps > 0);
        EXPECT_EQ (p->isBoolean(), isSwitch);
        EXPECT_EQ (p->getNumSteps(), steps > 0 ? steps : juce::AudioProcessor::getDefaultNumParameterSteps());
    }
}

TEST (ChannelStripParameters, ValueTextsInTheControlsUnits)
{
    ChannelStripAudioProcessor strip;
    const std::tuple<int, float, const char*> cases[] { // global index, host value, text
        { 0, 0.5f, "0.0 dB" }, { 0, 0.625f, "+6.0 dB" }, { 1, 0.0f, "-24.0 dB" }, { 2, 1.0f, "On" },
        { 3, 0.25f, "2.5" }, { 4, 0.5f, "10 kHz" }, { 4, 1.0f, "16 kHz" }, { 6, 0.0f, "30 Hz" },
        { 8, 0.0f, "Off" }, { 10, 0.5f, "632 Hz" }, { 10, 0.7f, "2.5 kHz" }, { 13, 1.0f, "20.0 kHz" },
        { 11, 0.0f, "6 dB/oct" }, { 11, 0.25f, "12 dB/oct" }, { 14, 1.0f, "36 dB/oct" }, { 16, 0.1f, "On" },
        { 17, 0.075f, "0.8" }, { 19, 0.0f, "0.10 ms" }, { 19, 0.5f, "4.9 ms" }, { 19, 1.0f, "21 ms" },
        { 20, 0.0f, "56 ms" }, { 20, 1.0f, "1.01 s" }, { 21, 1.0f, "100%" }, { 22, 0.0f, "4:1" },
        { 22, 0.5f, "12:1" }, { 22, 1.0f, "100:1" }, { 23, 0.0f, "Off" }, { 23, 0.5f, "100 Hz" },
        { 24, 0.0f, "22 ms" }, { 24, 1.0f, "0.10 ms" }, { 25, 0.0f, "1.10 s" }, { 26, 0.5f, "50%" },
        { 27, 0.5f, "Off" }, { 30, 1.0f, "On" }, { 31, 0.0f, "10 kHz" }, { 31, 1.0f, "20 kHz" },
        { 32, 0.25f, "2.5" }, { 34, 0.0f, "3 kHz" }, { 34, 0.5f, "6 kHz" }, { 34, 1.0f, "16 kHz" },
        { 37, 1.0f, "100 Hz" }, { 39, 0.5f, "-10.0 dB" }, { 39, 1.0f, "0.0 dB" }, { 57, 0.0f, "-20.0 dB" },
        { 58, 0.5f, "Mid" }, { 58, 1.0f, "Side" }, { 58, 0.0f, "Stereo" }, { 60, 0.0f, "Off" },
        { 61, 0.0f, "PRE > COMP > EQ" }, { 61, 0.6f, "COMP > EQ > PRE" },
    };

    for (const auto& [index, value, text] : cases)
        EXPECT_EQ (strip.getParameters()[index]->getText (value, 64), text) << index << " at " << value;
}

TEST (ChannelStripParameters, ValueTextsParseBack)
{
    ChannelStripAudioProcessor strip;

    // Typed texts: units may be left out or spelled otherwise.
    const std::tuple<int, const char*, float> typed[] { // global index, text, host value
        { 0, "+6 dB", 0.625f }, { 0, "-inf", 0.0f }, { 10, "632 Hz", 0.5f }, { 13, "2k", 0.6666667f },
        { 11, "24 dB/oct", 0.75f }, { 7, "off", 0.0f }, { 22, "12:1", 0.5f }, { 23, "300", 1.0f },
        { 21, "25 %", 0.25f }, { 34, "10k", 5.0f / 6.0f }, { 58, "side", 1.0f }, { 39, "-20 dB", 0.0f },
        { 61, "EQ > PRE > COMP", 0.8f }, { 19, "5 ms", 0.5f }, { 20, "1 s", 1.0f }, { 2, "nonsense", 1.0f },
    };

    for (const auto& [index, text, value] : typed)
        EXPECT_NEAR (strip.getParameters()[index]->getValueForText (text), value, 1.0e-4f) << index << " '" << text << "'";

    // Every text reads back as a value with the same text.
    for (auto* p : strip.getParameters())
    {
        for (int step = 0; step <= 40; ++step)
        {
            const auto text = p->getText ((float) step / 40.0f, 64);
            ASSERT_TRUE (text.isNotEmpty()) << p->getName (64);
            EXPECT_EQ (p->getText (p->getValueForText (text), 64), text) << p->getName (64);
        }
    }
}

TEST (ChannelStripParameters, TextsNameWhatTheModulesStore)
{
    // A text must describe the setting the value gives, not the value itself:
    // the text of a value equals the text of what the parameter then reads back.
    ChannelStripAudioProcessor strip;
    strip.prepareToPlay (48000.0, 64);

    for (auto* p : strip.getParameters())
    {
        for (int step = 0; step <= 100; ++step)
        {
            const float value = (float) step / 100.0f;
            p->setValue (value);
            EXPECT_EQ (p->getText (value, 64), p->getCurrentValueAsText()) << p->getName (64) << " at " << value;
        }
    }
}

TEST (ChannelStripParameters, LV2InstancesReportEveryValueOnce)
{
    // LV2 hosts show only what they were told; the first prepare tells all.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_LV2);
    ChannelStripAudioProcessor strip;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    RecordingListener host;
    strip.addListener (&host);
    strip.prepareToPlay (48000.0, 64);
    EXPECT_EQ (replay (std::vector<float> (62, -1.0f), host), hostValues (strip));
    EXPECT_EQ (host.changes.size(), 62u);

    host.changes.clear();
    strip.prepareToPlay (44100.0, 64);
    EXPECT_TRUE (host.changes.empty());
    strip.removeListener (&host);

    ChannelStripAudioProcessor other; // not LV2: the host reads the values itself
    RecordingListener otherHost;
    other.addListener (&otherHost);
    other.prepareToPlay (48000.0, 64);
    other.removeListener (&otherHost);
    EXPECT_TRUE (otherHost.changes.empty());
}
