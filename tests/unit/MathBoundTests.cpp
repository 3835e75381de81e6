// The vector math against the library calls it replaces: the preamp's output
// within a millionth of full scale of its plain form over long programme of
// every kind, at three rates, mono and stereo, in every factory program; and
// the same bits whatever the block size.

#include "ModuleHarness.h"
#include "StageForms.h"
#include "TestSignals.h"

#include "dsp/TransformerStages.h"
#include "dsp/VectorMath.h"
#include "modules/preamp/Dorn500AudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

using VantorDorn::Dorn500AudioProcessor;

namespace
{
    /** -120 dBFS: how far the quicker forms may stray from the plain ones. */
    constexpr float bound = 1.0e-6f;

    /** Programme of every kind, one second each; the right channel runs
        another seed. */
    juce::AudioBuffer<float> programmeBuffer (double rate, int channels)
    {
        const int part = (int) rate;
        juce::AudioBuffer<float> buffer (channels, 6 * part);

        for (int c = 0; c < channels; ++c)
        {
            const auto signal = testsignals::programme (rate, part, 1 + (unsigned) c);
            buffer.copyFrom (c, 0, signal.data(), (int) signal.size());
        }
        return buffer;
    }

    template <typename Module>
    void setUp (Module& module, double rate, int channels, int program, bool plain, int blockSize = 512)
    {
        module.setPlayConfigDetails (channels, channels, rate, blockSize);
        module.prepareToPlay (rate, blockSize);
        module.setCurrentProgram (program);
        module.seedAnalogNoise (77);
        module.useReferenceMath (plain);
    }

    /** The largest difference between the quick and the plain module over
        every program, rate and channel count (each case must keep the bound). */
    template <typename Module>
    float largestDifferenceFromPlainForms()
    {
        float largest = 0.0f;

        for (const double rate : { 44100.0, 48000.0, 96000.0 })
            for (const int channels : { 1, 2 })
            {
                const auto input = programmeBuffer (rate, channels);

                for (int program = 0; program < trivanta::numFactoryPrograms; ++program)
                {
                    Module quick, plain;
                    setUp (quick, rate, channels, program, false);
                    setUp (plain, rate, channels, program, true);

                    juce::AudioBuffer<float> viaQuick (input), viaPlain (input);
                    moduleharness::runInBlocks (quick, viaQuick);
                    moduleharness::runInBlocks (plain, viaPlain);

                    const float difference = testsignals::maxDifference (viaQuick, viaPlain);
                    EXPECT_LE (difference, bound) << "program " << program << " at " << rate << ", " << channels << " channels";
                    EXPECT_GT (testsignals::finitePeak (viaPlain.getReadPointer (0), viaPlain.getNumSamples()), 0.01f);
                    largest = std::max (largest, difference);
                }
            }

        return largest;
    }
} // namespace

namespace
{
    using Tanh = void (*) (double*, int) noexcept;

    /** The dispatched form and the SSE2 baseline. */
    const Tanh vectorForms[] { xvk::vectormath::tanhInPlace, xvk::vectormath::baseline::tanhInPlace };
} // namespace

TEST (VectorMath, TanhKeepsToDoubleRounding)
{
    std::vector<double> input;
    for (double x = 1.0e-12; x < 40.0; x *= 1.001)
    {
        input.push_back (x);
        input.push_back (-x);
    }
    input.push_back (0.0);
    input.push_back (1.0e300);
    input.push_back (-1.0e300);

    for (const auto tanh : vectorForms)
    {
        auto quick = input, inPieces = input;
        tanh (quick.data(), (int) quick.size());

        for (size_t i = 0; i < input.size(); ++i)
            ASSERT_NEAR (quick[i], std::tanh (input[i]), 4.0e-16 * std::abs (std::tanh (input[i]))) << input[i];

        // Each value's result is its own: pieces of any length and offset give the same bits.
        size_t start = 0;
        for (const int n : stageforms::blockSizes ((int) input.size(), 13, 4))
        {
            tanh (inPieces.data() + start, n);
            start += (size_t) n;
        }
        EXPECT_EQ (inPieces, quick);
    }
}

TEST (MathBounds, PreampKeepsWithinAMillionthOfThePlainForms)
{
    std::printf ("preamp: largest difference from the plain forms %g (%s)\n",
                 (double) largestDifferenceFromPlainForms<Dorn500AudioProcessor>(), xvk::vectormath::instructionSetName());
}

TEST (MathBounds, TransformerVectorPassKeepsTheBoundInAnyBlocks)
{
    // The vector pass starts afresh in every block; blocks of 512 and of 1 to
    // 1500 samples, mono and stereo, loud noise and a sweep driving the curve.
    const double rate = 48000.0;
    const int total = 3 * 48000;
    const std::vector<float> signals[2] { testsignals::noise (total, 12.0f, 31), testsignals::sweep (20.0, std::min (20000.0, 0.45 * rate), rate, total, 14.0f) };

    for (const int channels : { 1, 2 })
        for (const int scheme : { 0, 1 })
        {
            std::vector<float> results[2][2]; // [plain][channel]

            for (const bool plain : { false, true })
            {
                xvk::VantorDornTransfo stage;
                stage.prepare (rate, channels);
                stage.useReferenceMath (plain);

                auto& out = results[plain];
                out[0] = signals[0];
                out[1] = signals[1];

                const auto sizes = scheme == 0 ? std::vector<int> ((size_t) total / 512, 512) : stageforms::blockSizes (total, 1500, 8);
                int start = 0;
                for (const int n : sizes)
                {
                    float* blocks[] { out[0].data(), out[1].data() };
                    stage.processEachChannel (blocks, channels, start, n);
                    start += n;
                }
            }

            // The stage's internal scale: 7.65 times the outside level.
            for (int c = 0; c < channels; ++c)
                EXPECT_LE (testsignals::maxAbsDifference (results[0][c], results[1][c]), 7.65f * bound)
                    << "scheme " << scheme << ", channel " << c << " of " << channels;
        }
}
