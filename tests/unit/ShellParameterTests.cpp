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
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { changes.push_back ({ index, value }); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        std::vector<std::pair<int, float>> changes;
    };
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
        { 61, "Pre. ", "Pre" },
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
        EXPECT_EQ (strip.getParameters()[i]->getCurrentValueAsText(), "") << i;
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

TEST (ChannelStripPrograms, HostProgramChangesWaitOutTheGuard)
{
    ChannelStripAudioProcessor strip;
    strip.setParameterValue (61, 1.0f);
    strip.setCurrentProgram (3);
    EXPECT_EQ (strip.getCurrentProgram(), 0) << "ignored right after creation";
    EXPECT_EQ (strip.getModuleOrderCode(), 5);

    std::this_thread::sleep_for (std::chrono::milliseconds (510));
    strip.setCurrentProgram (3);
    EXPECT_EQ (strip.getCurrentProgram(), 3);
    EXPECT_EQ (strip.getModuleOrderCode(), 0);
}
