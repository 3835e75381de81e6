// The cheaper forms of the hot paths against the plain forms they replace:
// each test runs a straightforward reference kept here against the stage over
// long, varied signals and block sizes. The stages' plain forms give exactly
// the reference's bits; a quicker form (the vector tanh, the one-division
// knee) stays within a millionth of full scale of it.

#include "StageForms.h"

#include "dsp/CoefficientGlide.h"
#include "dsp/NyquistGuard.h"
#include "dsp/StageHelpers.h"
#include "dsp/TransformerStages.h"
#include "dsp/XVKHum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <random>
#include <type_traits>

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

    /** The hum as first written: floor() wrap, then five whole-block JUCE passes. */
    struct ReferenceHum
    {
        double phase = 0.0, samplePeriod;
        juce::IIRFilter colour[5];

        explicit ReferenceHum (double rate) : samplePeriod (1.0 / rate)
        {
            using C = juce::IIRCoefficients;
            const auto gain = [] (double exponent) { return (float) std::pow (10.0, exponent); };
            colour[0].setCoefficients (C::makeHighPass (rate, 150.0));
            colour[1].setCoefficients (C::makePeakFilter (rate, 200.0, 1.0, gain (0.5)));
            colour[2].setCoefficients (C::makePeakFilter (rate, 600.0, 5.0, gain (0.5)));
            colour[3].setCoefficients (C::makePeakFilter (rate, 1000.0, 5.0, gain (0.45)));
            colour[4].setCoefficients (C::makePeakFilter (rate, 1400.0, 5.0, gain (0.35)));
        }

        void addTo (float* samples, int numSamples)
        {
            std::vector<float> hum ((size_t) numSamples);
            for (auto& h : hum)
            {
                phase = phase + XVKHum::frequency * samplePeriod;
                phase = phase - std::floor (phase);
                h = phase < 0.5 ? (float) XVKHum::level : (float) -XVKHum::level;
            }

            for (auto& filter : colour)
                filter.processSamples (hum.data(), numSamples);

            for (int i = 0; i < numSamples; ++i)
                samples[i] += hum[(size_t) i];
        }
    };
} // namespace

TEST (PerfExactness, SquareWrapMatchesFloor)
{
    for (const double rate : { 8000.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        double phase = 0.0, reference = 0.0;
        std::vector<float> square (200000);
        XVKHum::generateSquare (phase, 1.0 / rate, square.data(), (int) square.size());

        for (size_t i = 0; i < square.size(); ++i)
        {
            reference = reference + XVKHum::frequency * (1.0 / rate);
            reference = reference - std::floor (reference);
            ASSERT_EQ (square[i], reference < 0.5 ? (float) XVKHum::level : (float) -XVKHum::level) << rate << " " << i;
        }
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

        XVKHum perChannel, each, shared;
        for (auto* hum : { &perChannel, &each, &shared })
        {
            hum->prepare (rate, 2);
            hum->reserveScratch (scratchSize);
        }
        ReferenceHum left (rate), right (rate), sharedReference (rate);

        auto expectedLeft = testsignals::noise (total, 1.0e-6f, 5), expectedRight = testsignals::noise (total, 1.0e-6f, 6);
        auto expectedShared = expectedLeft;
        auto viaChannel = expectedLeft, viaChannelRight = expectedRight;
        auto viaEach = expectedLeft, viaEachRight = expectedRight;
        auto viaShared = expectedLeft, viaSharedRight = expectedLeft;

        int start = 0;
        for (size_t b = 0; b < sizes.size(); ++b)
        {
            const int n = sizes[b];
            left.addTo (expectedLeft.data() + start, n);
            right.addTo (expectedRight.data() + start, n);
            sharedReference.addTo (expectedShared.data() + start, n);

            perChannel.processChannel (viaChannel.data() + start, n, 0);
            perChannel.processChannel (viaChannelRight.data() + start, n, 1);

            float* eachChannels[] { viaEach.data(), viaEachRight.data() };
            each.processEachChannel (eachChannels, 2, start, n);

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
    }
}

TEST (PerfExactness, HumStatesThatFallOutOfStepStayTheirOwn)
{
    // Blocks run on the left channel alone put the channels out of phase for good.
    const double rate = 48000.0;
    XVKHum hum;
    hum.prepare (rate, 2);
    hum.reserveScratch (256);
    ReferenceHum left (rate), right (rate);

    const auto sizes = stageforms::blockSizes (4 * 48000, 700, 11);
    std::vector<float> l (700), r (700), expectedL (700), expectedR (700);

    for (size_t b = 0; b < sizes.size(); ++b)
    {
        const int n = sizes[b];
        std::fill (l.begin(), l.end(), 0.0f);
        std::fill (r.begin(), r.end(), 0.0f);
        expectedL = l;
        expectedR = r;

        left.addTo (expectedL.data(), n);
        if (b % 5 == 2)
        {
            hum.processChannel (l.data(), n, 0);
        }
        else
        {
            right.addTo (expectedR.data(), n);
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
    const std::pair<juce::IIRCoefficients, juce::IIRCoefficients> designs[] {
        { makeHighPassWithQ (rate, 1.0, 42.0), makeHighPassWithQ (rate, 0.7071, 18.0) },
        { makeHighPassWithQ (rate, 2.9, 42.0), makeHighPassWithQ (rate, 2.2, 18.0) },
        { makeLowShelfWithSlope (rate, 18.0, 1.0, (float) std::pow (10.0, -0.15)), makeLowShelfWithSlope (rate, 18.0, 1.0, 1.0f) },
    };

    const int total = 10 * 48000;
    const std::vector<float> levels { 3.0f, 0.2f, 0.0f, 1.0e-7f, 30.0f, 3.5e-5f, 1.4e-4f };
    const std::vector<float> signals[2] { stageforms::stretches (total, 9, 20000, levels), stageforms::stretches (total, 10, 7000, levels) };

    const double pole = std::exp (-1.0 / (0.005 * rate));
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
    /** A transformer stage as first written: the level filter sample by sample,
        then each fixed filter and the core as whole-block passes. */
    struct ReferenceTransformer
    {
        bool dorn, peaks, shelf, trim;
        double rate, p, p5, k, outer, bend;
        InterpolatedIIRFilter levelFilter;
        juce::IIRFilter highPeak, lowPeak, topShelf;
        double envelope = 0.0, a = 0.0, y = 0.0, m = 0.0;

        ReferenceTransformer (const TransformerStage& stage, int kind, double sampleRate)
            : dorn (kind == 0), peaks (kind == 0), shelf (kind != 1), trim (kind != 0), rate (sampleRate),
              p (stage.getFluxPole()), p5 (stage.getEnvelopePole()), k (stage.getCoreScale()),
              outer (dorn ? 1.5 : 1.4), bend (dorn ? 0.5 : 0.4)
        {
            const auto power = [] (double e) { return (float) std::pow (10.0, e); };
            if (kind == 0)      levelFilter.setCoefficientRange (makeHighPassWithQ (rate, 1.0, 42.0), makeHighPassWithQ (rate, 0.7071, 18.0));
            else if (kind == 1) levelFilter.setCoefficientRange (makeHighPassWithQ (rate, 2.9, 42.0), makeHighPassWithQ (rate, 2.2, 18.0));
            else                levelFilter.setCoefficientRange (makeLowShelfWithSlope (rate, 18.0, 1.0, power (-0.15)), makeLowShelfWithSlope (rate, 18.0, 1.0, 1.0f));

            highPeak.setCoefficients (juce::IIRCoefficients::makePeakFilter (rate, belowNyquist (15000.0, rate), 0.5, power (0.05)));
            lowPeak.setCoefficients (juce::IIRCoefficients::makePeakFilter (rate, 200.0, 0.5, power (0.075)));
            topShelf.setCoefficients (makeHighShelfWithSlope (rate, 0.45 * rate, 0.1, (float) juce::Decibels::decibelsToGain (stage.getTopShelfDecibels (rate))));
        }

        void process (float* s, int n)
        {
            for (int i = 0; i < n; ++i)
            {
                envelope = std::abs ((double) s[i]) * (1.0 - p5) + p5 * envelope;
                s[i] = levelFilter.processSample (s[i], rationalTanh (5.0 * envelope));
            }

            if (peaks)
            {
                highPeak.processSamples (s, n);
                lowPeak.processSamples (s, n);
            }

            for (int i = 0; i < n; ++i)
            {
                const double x = (double) s[i];
                a = x + p * a;
                double curve;
                if (dorn)
                {
                    curve = outer * a - bend * std::tanh (k * a) / k;
                }
                else
                {
                    m = std::abs (a * (500.0 / rate) + x) * (1.0 - p5) + (1.0 - (1.0 - p5)) * m;
                    const double c = (100.0 / rate) / (m > 0.001 ? m : 0.001);
                    curve = outer * a - bend * rationalTanh (c * a) / c;
                }
                s[i] = (float) (curve - p * y);
                y = curve;
            }

            if (shelf)
                topShelf.processSamples (s, n);

            if (trim)
                juce::FloatVectorOperations::multiply (s, (float) std::pow (10.0, 0.02), n);
        }
    };

    template <typename Stage>
    void expectStageMatchesReference (int kind, bool plain)
    {
        // Three channels: a pair runs side by side and the third on its own.
        constexpr int numChannels = 3;

        for (const double rate : { 44100.0, 48000.0, 96000.0 })
        {
            Stage single, together;
            single.prepare (rate, numChannels);
            together.prepare (rate, numChannels);
            single.useReferenceMath (plain);
            together.useReferenceMath (plain);

            const int total = (int) rate * 4;
            std::vector<float> expected[numChannels], viaSingle[numChannels], viaTogether[numChannels];
            std::vector<std::unique_ptr<ReferenceTransformer>> references;

            for (int c = 0; c < numChannels; ++c)
            {
                const int stretch = 15000 - 4000 * c;
                auto signal = stageforms::stretches (total, 21 + (unsigned) c, stretch, { 2.0f, 0.05f, 0.0f, 1.0e-7f, 16.0f });
                for (int i = 0; i < total; ++i) // a loud tone on top of the loudest stretch
                    signal[(size_t) i] += (i / stretch) % 5 == 4 ? 12.0f * (float) std::sin (i * 0.003) : 0.0f;

                expected[c] = viaSingle[c] = viaTogether[c] = signal;
                references.push_back (std::make_unique<ReferenceTransformer> (single, kind, rate));
            }

            int start = 0;
            for (const int n : stageforms::blockSizes (total, 1500, (unsigned) kind + 7))
            {
                float* blocks[numChannels];
                for (int c = 0; c < numChannels; ++c)
                {
                    references[(size_t) c]->process (expected[c].data() + start, n);
                    single.processChannel (viaSingle[c].data() + start, n, c);
                    blocks[c] = viaTogether[c].data() + start;
                }

                together.processChannels (blocks, n);
                start += n;
            }

            // The plain curves give the reference's bits; the quicker ones
            // (the vector tanh, the one-division knee) keep to the bound.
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
        expectStageMatchesReference<VantorDornTransfo> (0, plain);
        expectStageMatchesReference<VantorPelkTransfo> (1, plain);
        expectStageMatchesReference<VantorCUVOTransfo> (2, plain);
    }
}
