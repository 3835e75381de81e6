#include "CompressorRootAudit.h"
#include "ModuleHarness.h"
#include "TestSignals.h"

#include "modules/compressor/PelkAudioProcessor.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>

using VantorPelk::PelkAudioProcessor;
using VantorPelk::VantorPelkCompression;

namespace
{
    constexpr int blockSize = 512;

    /** Several seconds of material one after the other: full-scale noise, a
        sweep, drum hits, clipped full-scale sine, then loud noise that stops
        dead into silence. Channels differ (their own noise, a level offset). */
    juce::AudioBuffer<float> programme (double rate, int numChannels)
    {
        const auto seconds = [rate] (double s) { return (int) (s * rate); };
        juce::AudioBuffer<float> buffer (numChannels, seconds (7.5));

        for (int c = 0; c < numChannels; ++c)
        {
            const float level = c == 0 ? 1.0f : 0.8f;
            const auto seed = (unsigned) (11 + c);
            std::vector<float> parts[] {
                testsignals::noise (seconds (1.0), level, seed),
                testsignals::sweep (20.0, 20000.0, rate, seconds (1.5), level),
                testsignals::drumHits (rate, seconds (1.5), level, seed),
                testsignals::clippedSine (80.0 + 20.0 * c, rate, seconds (1.0), 3.0f),
                testsignals::loudThenSilence (seconds (2.5), seed),
            };

            int start = 0;
            for (const auto& part : parts)
            {
                const int n = juce::jmin ((int) part.size(), buffer.getNumSamples() - start);
                buffer.copyFrom (c, start, part.data(), n);
                start += n;
            }
        }

        return buffer;
    }

    std::unique_ptr<PelkAudioProcessor> makeModule (double rate, int numChannels, int program, bool analog, bool plain)
    {
        auto module = std::make_unique<PelkAudioProcessor>();
        module->setPlayConfigDetails (numChannels, numChannels, rate, blockSize);
        module->setCurrentProgram (program);
        module->setParameter (PelkAudioProcessor::analogOnParam, analog ? 1.0f : 0.0f);
        module->prepareToPlay (rate, blockSize);
        module->seedAnalogNoise (4321);
        module->getEngine().setPlainForm (plain);
        return module;
    }

    /** Runs in blocks of random sizes from 1 to 1500. */
    void runInRandomBlocks (juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer, juce::int64 seed)
    {
        juce::Random random (seed);
        juce::MidiBuffer midi;

        for (int start = 0; start < buffer.getNumSamples();)
        {
            const int n = juce::jmin (1 + random.nextInt (1500), buffer.getNumSamples() - start);
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
            processor.processBlock (block, midi);
            start += n;
        }
    }
} // namespace

/** The module with the fast engine against the module with the plain
    bisection: every factory program, analog off and on (noise seeded), at
    three rates, mono and stereo, over long varied material. The loop's
    answers must stay within 1e-6 relative of the plain ones from the same
    state, the output within 1e-5 of full scale of the plain module's over
    the whole signal, and block sizes must not change a bit of it. */
class CompressorSolveBounds : public testing::TestWithParam<std::tuple<double, int>> {};

TEST_P (CompressorSolveBounds, EveryProgramStaysWithinTheBoundsOfThePlainForm)
{
    const auto [rate, numChannels] = GetParam();
    const auto input = programme (rate, numChannels);
    double worstRoot = 0.0;
    float worstOutput = 0.0f;

    for (int program = 0; program < trivanta::numFactoryPrograms; ++program)
    {
        // Each program runs analog off at one channel count and on at the
        // other, so both are covered at every rate.
        const bool analog = (program + numChannels) % 2 == 0;
        SCOPED_TRACE (testing::Message() << rate << " Hz, " << numChannels << " channels, program " << program
                                         << (analog ? ", analog on" : ", analog off"));

        auto plain = makeModule (rate, numChannels, program, analog, true);
        auto fast = makeModule (rate, numChannels, program, analog, false);

        VantorPelk::RootAudit audit;
        fast->getEngine().setLoopObserver (&audit);

        auto expected = input, actual = input;
        moduleharness::runInBlocks (*plain, expected, blockSize);
        moduleharness::runInBlocks (*fast, actual, blockSize);

        EXPECT_GT (audit.solved, 0);
        EXPECT_LE (audit.largestRelativeError, 1.0e-6);
        EXPECT_EQ (audit.misjudged, 0);

        const float difference = testsignals::maxDifference (actual, expected);
        EXPECT_LE (difference, 1.0e-5f);

        // (With analog on, the stages around the engine do not promise that.)
        if (! analog)
        {
            auto inOtherBlocks = input;
            runInRandomBlocks (*makeModule (rate, numChannels, program, analog, false), inOtherBlocks, program + 1);
            EXPECT_TRUE (testsignals::identical (inOtherBlocks, actual));
        }

        worstRoot = juce::jmax (worstRoot, audit.largestRelativeError);
        worstOutput = juce::jmax (worstOutput, difference);
    }

    RecordProperty ("largestRootError", juce::String (worstRoot, 3, true).toStdString());
    RecordProperty ("largestOutputDifference", juce::String (worstOutput, 3, true).toStdString());
}

INSTANTIATE_TEST_SUITE_P (CompressorModule, CompressorSolveBounds,
                          testing::Combine (testing::Values (44100.0, 48000.0, 96000.0), testing::Values (1, 2)));
