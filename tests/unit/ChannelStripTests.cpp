#include "TestSignals.h"

#include "shell/ChannelStripAudioProcessor.h"

#include <gtest/gtest.h>

using namespace trivanta;

TEST (ModuleOrder, CodesAreTheSixPermutationsInLexicographicOrder)
{
    const ModuleOrder expected[] { { 0, 1, 2 }, { 0, 2, 1 }, { 1, 0, 2 }, { 1, 2, 0 }, { 2, 0, 1 }, { 2, 1, 0 } };

    for (int code = 0; code < numOrderCodes; ++code)
    {
        EXPECT_EQ (decodeOrder (code), expected[code]);
        EXPECT_EQ (encodeOrder (expected[code]), code);
        EXPECT_EQ (orderCodeToValue (code), (float) code / 5.0f);
    }
}

TEST (ModuleOrder, HostValuesSnapToTheNearestCode)
{
    const std::pair<float, int> cases[] {
        { 0.0f, 0 }, { 0.09f, 0 }, { 0.1f, 1 }, { 0.5f, 3 }, { 0.6f, 3 }, { 1.0f, 5 },
        { -0.29f, 0 }, { 1.09f, 5 }, { -0.3f, -1 }, { -0.5f, -1 }, { 1.1f, -1 }, { 1.2f, -1 },
    };

    for (const auto& [value, code] : cases)
        EXPECT_EQ (orderValueToCode (value), code) << value;
}

TEST (ChannelStrip, FreshInstance)
{
    ChannelStripAudioProcessor strip;
    EXPECT_EQ (strip.getName(), "Trivanta");
    EXPECT_EQ (strip.getModuleOrder(), (ModuleOrder { 0, 1, 2 }));
    EXPECT_EQ (strip.getInputChannelName (0), "1");
    EXPECT_EQ (strip.getOutputChannelName (1), "2");
    EXPECT_TRUE (strip.isOutputChannelStereoPair (5));
    EXPECT_TRUE (strip.isInputChannelStereoPair (0));
    EXPECT_EQ (strip.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (strip.acceptsMidi());
    EXPECT_FALSE (strip.producesMidi());
    EXPECT_FALSE (strip.silenceInProducesSilenceOut());
    EXPECT_TRUE (strip.hasEditor());
}

TEST (ChannelStrip, InvalidOrderCodesAreNotApplied)
{
    ChannelStripAudioProcessor strip;
    strip.setModuleOrderCode (4);
    strip.setModuleOrderCode (6);
    strip.setModuleOrderCode (-1);
    EXPECT_EQ (strip.getModuleOrderCode(), 4);
}

TEST (ChannelStrip, OnlyStereoToStereoAndMonoToMono)
{
    ChannelStripAudioProcessor strip;
    const auto layout = [] (int ins, int outs)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (ins));
        l.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (outs));
        return l;
    };

    EXPECT_TRUE (strip.checkBusesLayoutSupported (layout (2, 2)));
    EXPECT_TRUE (strip.checkBusesLayoutSupported (layout (1, 1)));
    EXPECT_FALSE (strip.checkBusesLayoutSupported (layout (1, 2)));
    EXPECT_FALSE (strip.checkBusesLayoutSupported (layout (2, 1)));
    EXPECT_FALSE (strip.checkBusesLayoutSupported (layout (6, 6)));
}

TEST (ChannelStrip, ChannelCountsReachTheModules)
{
    ChannelStripAudioProcessor strip;
    strip.setPlayConfigDetails (1, 1, 44100.0, 256);

    for (int slot = 0; slot < 3; ++slot)
    {
        EXPECT_EQ (strip.getModule (slot).getTotalNumInputChannels(), 1);
        EXPECT_EQ (strip.getModule (slot).getTotalNumOutputChannels(), 1);
    }

    strip.setPlayConfigDetails (2, 2, 48000.0, 512);

    for (int slot = 0; slot < 3; ++slot)
        EXPECT_EQ (strip.getModule (slot).getTotalNumInputChannels(), 2);
}
