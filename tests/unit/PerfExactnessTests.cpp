// The cheaper forms of the hot paths against the plain forms they replace:
// each test runs the stage's plain form (the ...Plain() entry beside the
// quicker one) against the stage over long, varied signals and block sizes.
// A stage switched to its plain form gives exactly the plain form's bits; a
// quicker form (the vector tanh, the one-division knee) stays within a
// millionth of full scale of it.

#include "StageForms.h"

#include "dsp/CoefficientGlide.h"
#include "dsp/TransformerStages.h"
#include "dsp/XVKHum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace xvk;

namespace
{
    /** A millionth of full scale outside the modules, in the stages' internal
        scale (the modules run their stages at 7.65 times the outside level). */
    constexpr float internalBound = 1.0e-6f * 7.65f;

    /** Exactly equal for a plain form (bound 0), within the bound otherwise. */
    void expectWithin (const std::vector<float>& actual, const std::vector<float>& expected, float bound, const std::string& what)
    {
        if (bound == 0.0f)
            EXPECT_EQ (actual, expected) << what;
        else
            EXPECT_LE (testsignals::maxAbsDifference (actual, expected), bound) << what;
    }
} // namespace

TEST (PerfExactness, SquareWrapMatchesFloor)
{
    for (const double rate : { 8000.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        double phase = 0.0, reference = 0.0;
        std::vector<float> square (200000);
        XVKHum::generateSquare (phase, 1.0 / rate, square.data(), (int) square.size());

        for (size_t i = 0; i < square.size(); ++i)
            ASSERT_EQ (square[i], XVKHum::nextSquareSamplePlain (reference, XVKHum::frequency * (1.0 / rate))) << rate << " " << i;
        EXPECT_EQ (phase, reference) << rate;
    }

    for (const double phase : { 0.0, 0.25, 0.999999, 1.0, 1.5, 1.9999999, 2.0, 7.25 })
        EXPECT_EQ (XVKHum::wrapPhase (phase), phase - std::floor (phase)) << phase;
}

TEST (PerfExactness, HumFormsMatchTheReferenceOverLongVariedBlocks)
{
    // Quiet programme keeps the flush of tiny filter memories in play.
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        const int total = (int) rate * 6, scratchSize = 512;
        const auto sizes = stageforms::blockSizes (total, 3 * scratchSize, (unsigned) rate);

        XVKHum perChannel, each, shared, switched;
        for (auto* hum : { &perChannel, &each, &shared, &switched })
        {
            hum->prepare (rate, 2);
            hum->reserveScratch (scratchSize);
        }
        switched.setPlainForm (true);
        // The plain form's channels 0 and 1 for left and right, 2 for the one
        // hum processChannels() adds to both; its default scratch holds every
        // block whole.
        XVKHum reference;
        reference.prepare (rate, 3);

        auto expectedLeft = testsignals::noise (total, 1.0e-6f, 5), expectedRight = testsignals::noise (total, 1.0e-6f, 6);
        auto expectedShared = expectedLeft;
        auto viaChannel = expectedLeft, viaChannelRight = expectedRight;
        auto viaEach = expectedLeft, viaEachRight = expectedRight;
        auto viaShared = expectedLeft, viaSharedRight = expectedLeft;
        auto viaSwitched = expectedLeft, viaSwitchedRight = expectedRight;

        int start = 0;
        for (size_t b = 0; b < sizes.size(); ++b)
        {
            const int n = sizes[b];
            reference.processChannelPlain (expectedLeft.data() + start, n, 0);
            reference.processChannelPlain (expectedRight.data() + start, n, 1);
            reference.processChannelPlain (expectedShared.data() + start, n, 2);

            perChannel.processChannel (viaChannel.data() + start, n, 0);
            perChannel.processChannel (viaChannelRight.data() + start, n, 1);

            float* eachChannels[] { viaEach.data(), viaEachRight.data() };
            each.processEachChannel (eachChannels, 2, start, n);

            float* switchedChannels[] { viaSwitched.data(), viaSwitchedRight.data() };
            switched.processEachChannel (switchedChannels, 2, start, n);

            float* sharedChannels[] { viaShared.data() + start, viaSharedRight.data() + start };
            shared.processChannels (sharedChannels, n);
            start += n;
        }

        EXPECT_EQ (viaChannel, expectedLeft) << rate;
        EXPECT_EQ (viaChannelRight, expectedRight) << rate;
        EXPECT_EQ (viaEach, expectedLeft) << rate;
        EXPECT_EQ (viaEachRight, expectedRight) << rate;
        EXPECT_EQ (viaShared, expectedShared) << rate;
        EXPECT_EQ (viaSharedRight, expectedShared) << rate;
        EXPECT_EQ (viaSwitched, expectedLeft) << rate;
        EXPECT_EQ (viaSwitchedRight, expectedRight) << rate;
    }
}

TEST (PerfExactness, HumStatesThatFallOutOfStepStayTheirOwn)
{
    // Blocks run on the left channel alone put the channels out of phase for good.
    const double rate = 48000.0;
    XVKHum hum;
    hum.prepare (rate, 2);
    hum.reserveScratch (256);
    XVKHum reference;
    reference.prepare (rate, 2);

    const auto sizes = stageforms::blockSizes (4 * 48000, 700, 11);
    std::vector<float> l (700), r (700), expectedL (700), expectedR (700);

    for (size_t b = 0; b < sizes.size(); ++b)
    {
        const int n = sizes[b];
        std::fill (l.begin(), l.end(), 0.0f);
        std::fill (r.begin(), r.end(), 0.0f);
        expectedL = l;
        expectedR = r;

        reference.processChannelPlain (expectedL.data(), n, 0);
        if (b % 5 == 2)
        {
            hum.processChannel (l.data(), n, 0);
        }
        else
        {
            reference.processChannelPlain (expectedR.data(), n, 1);
            float* channels[] { l.data(), r.data() };
            hum.processEachChannel (channels, 2, 0, n);
        }

        ASSERT_EQ (l, expectedL) << b;
        ASSERT_EQ (r, expectedR) << b;
    }
}

namespace
{
    /** Runs a level filter as the stage does, outside the filter in a Glide of
        one or two lanes (the channels given), and hands the state back. */
    template <typename Double, typename Float>
    void runGlide (InterpolatedIIRFilter* const* filters, float* const* samples, double* envelopes,
                   int numSamples, double pole)
    {
        using Glide = CoefficientGlide<Double, Float>;
        using Lanes = typename Glide::Lanes;

        Glide glide;
        auto memories = glide.start (filters);
        Double envelope = Lanes::doubles ([&] (int c) { return envelopes[c]; });

        for (int i = 0; i < numSamples; ++i)
        {
            const Float in = Lanes::load (samples, i);
            envelope = absolute (toDouble (in)) * (1.0 - pole) + pole * envelope;
            Lanes::store (samples, i, glide.process (in, envelope, memories));
        }

        glide.finish (filters, memories);
        for (int c = 0; c < Lanes::size; ++c)
            envelopes[c] = lane (envelope, c);
    }

    /** Runs a level filter the plain way, installing each sample's coefficients. */
    void runPlain (InterpolatedIIRFilter& filter, float* samples, int numSamples, double& envelope, double pole)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            envelope = std::abs ((double) samples[i]) * (1.0 - pole) + pole * envelope;
            samples[i] = filter.processSample (samples[i], rationalTanh (5.0 * envelope));
        }
    }
} // namespace

TEST (PerfExactness, LevelFilterGlideMatchesPerSampleForm)
{
    // The three transformers' level filters, fed as the stage feeds them: a
    // 5 ms envelope through rationalTanh. Loud, quiet, silent (positions that
    // repeat), tiny (memories flushed) and noise-floor stretches (envelopes
    // rippling across coefficient roundings) alternate; the second channel of
    // a pair runs another signal.
    const double rate = 48000.0;
    VantorDornTransfo dorn;
    VantorPelkTransfo pelk;
    VantorCUVOTransfo cuvo;
    dorn.prepare (rate, 1);
    const std::pair<juce::IIRCoefficients, juce::IIRCoefficients> designs[] {
        { dorn.getDesign().quietLevelFilter (rate), dorn.getDesign().loudLevelFilter (rate) },
        { pelk.getDesign().quietLevelFilter (rate), pelk.getDesign().loudLevelFilter (rate) },
        { cuvo.getDesign().quietLevelFilter (rate), cuvo.getDesign().loudLevelFilter (rate) },
    };

    const int total = 10 * 48000;
    const std::vector<float> levels { 3.0f, 0.2f, 0.0f, 1.0e-7f, 30.0f, 3.5e-5f, 1.4e-4f };
    const std::vector<float> signals[2] { stageforms::stretches (total, 9, 20000, levels), stageforms::stretches (total, 10, 7000, levels) };

    const double pole = dorn.getEnvelopePole();
    const auto sizes = stageforms::blockSizes (total, 2000, 3);

    for (const auto& [quiet, loud] : designs)
    {
        InterpolatedIIRFilter perSample[2], single[2], paired[2];
        for (auto* set : { perSample, single, paired })
            for (int c = 0; c < 2; ++c)
                set[c].setCoefficientRange (quiet, loud);

        std::vector<float> expected[2] { signals[0], signals[1] }, viaSingle[2] { signals[0], signals[1] },
                           viaPair[2] { signals[0], signals[1] };

        for (int c = 0; c < 2; ++c)
        {
            double envelope = 0.0;
            runPlain (perSample[c], expected[c].data(), (int) expected[c].size(), envelope, pole);
        }

        double singleEnvelopes[2] {}, pairEnvelopes[2] {};
        int start = 0, blockIndex = 0;
        for (const int n : sizes)
        {
            // Now and then a block installs its coefficients the plain way:
            // what the glide learnt of the set it left installed is then stale.
            if (++blockIndex % 4 == 0)
            {
                for (int c = 0; c < 2; ++c)
                {
                    runPlain (single[c], viaSingle[c].data() + start, n, singleEnvelopes[c], pole);
                    runPlain (paired[c], viaPair[c].data() + start, n, pairEnvelopes[c], pole);
                }

                start += n;
                continue;
            }

            for (int c = 0; c < 2; ++c)
            {
                InterpolatedIIRFilter* filter[] { &single[c] };
                float* block[] { viaSingle[c].data() + start };
                runGlide<double, float> (filter, block, singleEnvelopes + c, n, pole);
            }

            InterpolatedIIRFilter* filters[] { &paired[0], &paired[1] };
            float* blocks[] { viaPair[0].data() + start, viaPair[1].data() + start };
            runGlide<DoublePair, FloatPair> (filters, blocks, pairEnvelopes, n, pole);
            start += n;
        }

        for (int c = 0; c < 2; ++c)
        {
            ASSERT_EQ (viaSingle[c], expected[c]) << c;
            ASSERT_EQ (viaPair[c], expected[c]) << c;

            // All leave the JUCE filter in the same state for later calls.
            std::vector<float> tail (100, 0.25f), tailSingle (tail), tailPair (tail);
            perSample[c].processSamples (tail.data(), 100);
            single[c].processSamples (tailSingle.data(), 100);
            paired[c].processSamples (tailPair.data(), 100);
            EXPECT_EQ (tailSingle, tail);
            EXPECT_EQ (tailPair, tail);
        }
    }
}

namespace
{
    template <typename Stage>
    void expectStageMatchesPlainForm (int kind, bool plain)
    {
        // Three channels: a pair runs side by side and the third on its own.
        constexpr int numChannels = 3;

        for (const double rate : { 44100.0, 48000.0, 96000.0 })
        {
            Stage reference, single, together;
            for (auto* stage : { &reference, &single, &together })
                stage->prepare (rate, numChannels);
            single.setPlainForm (plain);
            together.setPlainForm (plain);

            const int total = (int) rate * 4;
            std::vector<float> expected[numChannels], viaSingle[numChannels], viaTogether[numChannels];

            for (int c = 0; c < numChannels; ++c)
            {
                const int stretch = 15000 - 4000 * c;
                auto signal = stageforms::stretches (total, 21 + (unsigned) c, stretch, { 2.0f, 0.05f, 0.0f, 1.0e-7f, 16.0f });
                for (int i = 0; i < total; ++i) // a loud tone on top of the loudest stretch
                    signal[(size_t) i] += (i / stretch) % 5 == 4 ? 12.0f * (float) std::sin (i * 0.003) : 0.0f;

                expected[c] = viaSingle[c] = viaTogether[c] = signal;
            }

            int start = 0;
            for (const int n : stageforms::blockSizes (total, 1500, (unsigned) kind + 7))
            {
                float* blocks[numChannels];
                for (int c = 0; c < numChannels; ++c)
                {
                    reference.processChannelPlain (expected[c].data() + start, n, c);
                    single.processChannel (viaSingle[c].data() + start, n, c);
                    blocks[c] = viaTogether[c].data() + start;
                }

                together.processChannels (blocks, n);
                start += n;
            }

            // The chain with its plain curves gives the plain form's bits; the
            // quicker curves (the vector tanh, the one-division knee) keep to
            // the bound.
            const float bound = plain ? 0.0f : internalBound;

            for (int c = 0; c < numChannels; ++c)
            {
                const auto what = std::to_string (kind) + " at " + std::to_string (rate) + ", channel " + std::to_string (c);
                expectWithin (viaSingle[c], expected[c], bound, what);
                expectWithin (viaTogether[c], expected[c], bound, what + " run with the others");
                EXPECT_EQ (viaTogether[c], viaSingle[c]) << what << ": two lanes or one, the same bits";
            }
        }
    }
} // namespace

TEST (PerfExactness, TransformerStagesMatchTheBlockByBlockChain)
{
    for (const bool plain : { true, false })
    {
        expectStageMatchesPlainForm<VantorDornTransfo> (0, plain);
        expectStageMatchesPlainForm<VantorPelkTransfo> (1, plain);
        expectStageMatchesPlainForm<VantorCUVOTransfo> (2, plain);
    }
}
