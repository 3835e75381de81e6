/*
 * Tests the module-order encoding and ChannelStripAudioProcessor, which holds a preamp, a
 * compressor and an EQ in three slots. Codes 0 to 5 name the six permutations and map to host
 * values in steps of one fifth. The strip is then checked for its fixed properties, the order
 * codes and bus layouts it accepts, and whether its play configuration reaches all three module
 * slots. Two processing tests follow. One compares the strip bit for bit with the same modules run
 * by hand in each decoded order. The other drives every program through uneven block sizes and
 * checks that the output peak stays below 100.
 */
#include "TestSignals.h"

#include "shell/ChannelStripAudioProcessor.h"

#include <gtest/gtest.h>

#include <limits>

using namespace trivanta;

TEST (ModuleOrder, CodesAreTheSixPermutationsInLexicographicOrder)
{
    const ModuleOrder expected[] { { 0, 1, 2 }, { 0, 2, 1 }, { 1, 0, 2 }, { 1, 2, 0 }, { 2, 0, 1 }, { 2, 1, 0 } };

    for (int code = 0; code < numOrderCodes; ++code)
    {
        EXPECT_EQ (decodeOrder (code), expected[code]);
        EXPECT_EQ (encodeOrder (expected[code]), code);
        // Each code sits at code / 5 on the host's 0 to 1 range, so code 3 sits at 0.6.
        EXPECT_EQ (orderCodeToValue (code), (float) code / 5.0f);
    }
}

TEST (ModuleOrder, HostValuesSnapToTheNearestCode)
{
    // Pairs of host value and expected code. In-range values go to the nearest code, so 0.1 gives
    // 1 and 0.5 gives 3. Small overshoots such as -0.29 and 1.09 still land on the end codes,
    // while -0.3, 1.1 and NaN give -1.
    const std::pair<float, int> cases[] {
        { 0.0f, 0 }, { 0.09f, 0 }, { 0.1f, 1 }, { 0.2f, 1 }, { 0.5f, 3 }, { 0.6f, 3 }, { 1.0f, 5 },
        { -0.29f, 0 }, { 1.09f, 5 }, { -0.3f, -1 }, { -0.5f, -1 }, { 1.1f, -1 }, { 1.2f, -1 },
        { std::numeric_limits<float>::quiet_NaN(), -1 },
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
    // Only the first of these three calls passes a code in 0 to 5. Codes 6 and -1 leave the order
    // it set, so the strip still reports 4.
    strip.setModuleOrderCode (4);
    strip.setModuleOrderCode (6);
    strip.setModuleOrderCode (-1);
    EXPECT_EQ (strip.getModuleOrderCode(), 4);
}

TEST (ChannelStrip, OnlyStereoToStereoAndMonoToMono)
{
    ChannelStripAudioProcessor strip;
    // Builds a layout with one input bus and one output bus, each the canonical set for the given
    // channel count.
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
    // Six channels each way is refused, so only matching mono or stereo pairs pass.
    EXPECT_FALSE (strip.checkBusesLayoutSupported (layout (6, 6)));
}

TEST (ChannelStrip, ChannelCountsReachTheModules)
{
    ChannelStripAudioProcessor strip;
    // The call configures only the strip; the loop below checks that all three module slots follow
    // it, first in mono and again after switching to stereo.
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

namespace
{
    /** Settings that make the three modules' order audible: preamp gain and a
        high boost, the compressor working hard, the EQ boosting lows. Analog
        off everywhere, so the noise does not make runs differ. */
    void applyAudibleSettings (ModuleProcessor& preamp, ModuleProcessor& compressor, ModuleProcessor& eq)
    {
        preamp.setParameter (9, 0.0f);  // Analog
        preamp.setParameter (0, 0.8f);  // Gain
        preamp.setParameter (3, 0.7f);  // HiBoost
        compressor.setParameter (13, 0.0f); // AnalogOn
        compressor.setParameter (0, 0.4f);  // Input
        eq.setParameter (28, 0.0f); // Analog
        eq.setParameter (5, 0.8f);  // LoBoost
    }
} // namespace

TEST (ChannelStrip, EveryOrderRunsTheModulesInThatOrderAndKeepsTheirState)
{
    const double rate = 48000.0;
    const int block = 256;

    ChannelStripAudioProcessor strip;
    strip.setPlayConfigDetails (2, 2, rate, block);
    applyAudibleSettings (strip.getPreamp(), strip.getCompressor(), strip.getEq());
    strip.prepareToPlay (rate, block);

    // The same three modules run by hand, never reset.
    VantorDorn::Dorn500AudioProcessor preamp;
    VantorPelk::PelkAudioProcessor compressor;
    VantorCUVO::VantorCuvoAudioProcessor eq;
    // Separate instances of the three module types get the strip's settings and preparation and
    // are never reset. Exact agreement therefore shows the strip keeps each module's state across
    // order changes, and never resets or replaces a module.
    ModuleProcessor* modules[] { &preamp, &compressor, &eq };
    for (auto* m : modules)
        m->setPlayConfigDetails (2, 2, rate, block);
    applyAudibleSettings (preamp, compressor, eq);
    for (auto* m : modules)
        m->prepareToPlay (rate, block);

    // Sixty blocks of input: a 110 Hz sine at 0.5 for the left channel and noise at 0.3 for the
    // right.
    const auto left = testsignals::sine (110.0, rate, block * 60, 0.5f);
    const auto right = testsignals::noise (block * 60, 0.3f);
    juce::AudioBuffer<float> viaStrip (2, block), byHand (2, block);
    juce::MidiBuffer midi;
    std::vector<float> outputs[numOrderCodes];

    // Every order in turn, several blocks each, and back to code 0 at the end.
    for (int b = 0; b < 60; ++b)
    {
        // Five blocks per code: blocks 0 to 29 walk codes 0 to 5 and blocks 30 to 59 walk them
        // again, so there are twelve runs in all.
        const int code = (b / 5) % numOrderCodes;
        strip.setParameterValue (parameters::orderIndex, orderCodeToValue (code));
        ASSERT_EQ (strip.getModuleOrder(), decodeOrder (code));

        // Both paths get identical input, taken from the same block-sized slice of each signal.
        for (auto* buffer : { &viaStrip, &byHand })
        {
            buffer->copyFrom (0, 0, left.data() + b * block, block);
            buffer->copyFrom (1, 0, right.data() + b * block, block);
        }

        // decodeOrder yields slot indices, and the modules array is laid out as preamp,
        // compressor, EQ for slots 0, 1 and 2.
        strip.processBlock (viaStrip, midi);
        for (const int slot : decodeOrder (code))
            modules[slot]->processBlock (byHand, midi);

        // Exact float equality, so any extra reset, smoothing or reordering inside the strip would
        // show here.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                ASSERT_EQ (viaStrip.getSample (ch, i), byHand.getSample (ch, i)) << "block " << b << ", order " << code;

        // Collects the left channel per order: each code runs ten blocks in total, which is 2560
        // samples.
        outputs[code].insert (outputs[code].end(), viaStrip.getReadPointer (0), viaStrip.getReadPointer (0) + block);
    }

    // The orders really differ.
    for (int code = 1; code < numOrderCodes; ++code)
        EXPECT_GT (testsignals::maxAbsDifference (outputs[0], outputs[code]), 1.0e-3f) << code;
}

TEST (ChannelStrip, EveryProgramStaysFiniteAtEveryRateAndBlockSize)
{
    // What a validator does to a plug-in: every program, odd rates, blocks of
    // one sample and blocks longer than announced, hot noise.
    for (const double rate : { 22050.0, 44100.0, 96000.0, 192000.0 })
    {
        for (const int channels : { 1, 2 })
        {
            for (int program = 0; program < 11; ++program)
            {
                SCOPED_TRACE (testing::Message() << rate << " Hz, " << channels << " ch, program " << program);

                ChannelStripAudioProcessor strip;
                strip.setPlayConfigDetails (channels, channels, rate, 256);
                strip.applyProgram (program);
                strip.prepareToPlay (rate, 256);

                // 4096 samples of noise at 1.5, seeded per program; the six blocks below use 1584
                // of them.
                const auto input = testsignals::noise (4096, 1.5f, (unsigned) program + 1);
                juce::AudioBuffer<float> buffer (channels, 1024);
                juce::MidiBuffer midi;
                int position = 0;

                for (const int blockSize : { 1, 64, 256, 1000, 7, 256 })
                {
                    // Wraps the first blockSize samples of the 1024-sample buffer without copying.
                    // The 1000-sample block exceeds the 256 announced to prepareToPlay but still
                    // fits the storage.
                    juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), channels, blockSize);
                    for (int ch = 0; ch < channels; ++ch)
                        block.copyFrom (ch, 0, input.data() + position, blockSize);
                    position += blockSize;

                    strip.processBlock (block, midi);

                    for (int ch = 0; ch < channels; ++ch)
                        ASSERT_LT (testsignals::finitePeak (block.getReadPointer (ch), blockSize), 100.0f)
                            << "block " << blockSize << ", channel " << ch;
                }

                // Released after each run; the next configuration builds a fresh strip.
                strip.releaseResources();
            }
        }
    }
}
