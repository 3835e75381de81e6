/*
 * Unit tests for the per-channel stage base and the DSP helpers that stages build on. A marking
 * stage shows which channel pointers `processChannels` visits before and after `prepare`. The
 * shelf and biquad makers are checked two ways: by their raw coefficients, and by running them
 * through a `juce::IIRFilter` and measuring gain with the test-signal helpers. `rationalTanh` and
 * `OnePoleFilter` are checked at exact points. `AnalogNoise`'s block form is checked against
 * single draws from a twin generator.
 */
#include "TestSignals.h"

#include "dsp/AnalogNoise.h"
#include "dsp/StageHelpers.h"
#include "dsp/XVKEffect.h"

#include <gtest/gtest.h>

using namespace xvk;

namespace
{
    /** Adds its channel index + 1 to every sample, so a test sees which
        channels a stage touched. */
    struct MarkingStage : XVKEffect
    {
        // Adds channel + 1, so channel 0 gains 1 and channel 1 gains 2. Each buffer then records
        // which channel index processed it and how often.
        void processChannel (float* samples, int numSamples, int channel) override
        {
            for (int i = 0; i < numSamples; ++i)
                samples[i] += (float) (channel + 1);
        }
    };

    // Captures the filter by reference, so the filter must outlive the returned callable. That is
    // why each test keeps its filters as named locals.
    testsignals::MonoProcess through (juce::IIRFilter& filter)
    {
        return [&filter] (float* s, int n) { filter.processSamples (s, n); };
    }

    juce::IIRFilter filterWith (const juce::IIRCoefficients& c)
    {
        juce::IIRFilter f;
        f.setCoefficients (c);
        return f;
    }
} // namespace

TEST (StageBase, ProcessChannelsUsesThePreparedChannelCount)
{
    MarkingStage stage;
    // An unprepared stage starts at 44100 Hz with one channel, and `processChannels` uses that
    // count until `prepare` is called.
    EXPECT_EQ (stage.getSampleRate(), 44100.0);
    EXPECT_EQ (stage.getNumChannels(), 1);

    float a[4] {}, b[4] {}, c[4] {};
    float* channels[] { a, b, c };

    stage.processChannels (channels, 4);
    EXPECT_EQ (a[3], 1.0f);
    // With one channel only `a` was processed: a[3] = 0 + 1.
    EXPECT_EQ (b[3], 0.0f) << "a one-channel stage must not touch the second pointer";

    stage.prepare (48000.0, 2);
    stage.processChannels (channels, 4);
    // After `prepare (48000, 2)`, `a` goes from 1 to 1 + 1 = 2 and `b` from 0 to 0 + 2 = 2. `c`
    // stays at 0 because only two pointers are visited.
    EXPECT_EQ (a[0], 2.0f);
    EXPECT_EQ (b[0], 2.0f);
    EXPECT_EQ (c[0], 0.0f);
}

TEST (StageHelpers, UnityShelvesForAnyFrequencyAndSlope)
{
    for (const double frequency : { 0.0, 18.0, 1000.0, 19000.0 })
    {
        for (const double slope : { 0.1, 0.45, 1.0 })
        {
            // With gain 1.0 the normalised numerator must equal the denominator (b0 = 1, b1 = a1,
            // b2 = a2), so the transfer function is exactly 1. This includes 0 Hz, which the clamp
            // below handles.
            for (const auto& c : { makeLowShelfWithSlope (48000.0, frequency, slope, 1.0f),
                                   makeHighShelfWithSlope (48000.0, frequency, slope, 1.0f) })
            {
                SCOPED_TRACE (testing::Message() << frequency << " Hz, S " << slope);
                EXPECT_FLOAT_EQ (c.coefficients[0], 1.0f);
                EXPECT_FLOAT_EQ (c.coefficients[1], c.coefficients[3]);
                EXPECT_FLOAT_EQ (c.coefficients[2], c.coefficients[4]);
            }
        }
    }
}

TEST (StageHelpers, ShelvesBelowTwoHertzUseTwoHertz)
{
    // Coefficients at 2 Hz are the reference. Passing 0 or 1 Hz must give bit-identical values, so
    // any frequency below 2 Hz is clamped to 2 Hz.
    const auto at2 = makeLowShelfWithSlope (44100.0, 2.0, 1.0, 0.5f);

    for (const double frequency : { 0.0, 1.0 })
    {
        const auto c = makeLowShelfWithSlope (44100.0, frequency, 1.0, 0.5f);
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ (c.coefficients[k], at2.coefficients[k]);
    }
}

TEST (StageHelpers, ZeroOrNegativeShelfGainMutesTheNumerator)
{
    for (const float gain : { 0.0f, -1.0f })
    {
        for (const auto& c : { makeLowShelfWithSlope (48000.0, 100.0, 1.0, gain),
                               makeHighShelfWithSlope (48000.0, 5000.0, 0.5, gain) })
        {
            // A gain of zero or less zeroes all three numerator terms, so the filter outputs
            // silence whatever its denominator.
            EXPECT_EQ (c.coefficients[0], 0.0f);
            EXPECT_EQ (c.coefficients[1], 0.0f);
            EXPECT_EQ (c.coefficients[2], 0.0f);
        }
    }
}

TEST (StageHelpers, ShelvesReachTheirGainAtTheFarEnd)
{
    const double rate = 48000.0;
    auto low = filterWith (makeLowShelfWithSlope (rate, 200.0, 1.0, 0.25f));
    auto high = filterWith (makeHighShelfWithSlope (rate, 2000.0, 1.0, 4.0f));

    // A gain of 0.25 is 20·log10(0.25) = -12.04 dB, reached at 20 Hz, a decade below the 200 Hz
    // corner. A gain of 4 is +12.04 dB at 20 kHz.
    EXPECT_NEAR (testsignals::gainDbAt (through (low), 20.0, rate, 2.0), -12.04, 0.1);
    EXPECT_NEAR (testsignals::gainDbAt (through (high), 20000.0, rate), 12.04, 0.1);
}

TEST (StageHelpers, BiquadsWithQHaveTheirCornersWhereAsked)
{
    const double rate = 48000.0;
    auto hp = filterWith (makeHighPassWithQ (rate, 0.7071, 1000.0));
    auto lp = filterWith (makeLowPassWithQ (rate, 0.7071, 1000.0));
    auto resonantHp = filterWith (makeHighPassWithQ (rate, 2.9, 1000.0));

    // Q 0.7071 is the Butterworth case, -3.01 dB at the corner. For the resonant high pass the
    // corner gain equals Q: 20·log10(2.9) ≈ 9.25 dB.
    EXPECT_NEAR (testsignals::gainDbAt (through (hp), 1000.0, rate), -3.01, 0.05);
    EXPECT_NEAR (testsignals::gainDbAt (through (lp), 1000.0, rate), -3.01, 0.05);
    EXPECT_NEAR (testsignals::gainDbAt (through (resonantHp), 1000.0, rate), testsignals::toDb (2.9), 0.05);

    auto hp2 = filterWith (makeHighPassWithQ (rate, 0.7071, 1000.0));
    auto lp2 = filterWith (makeLowPassWithQ (rate, 0.7071, 1000.0));
    // 100 Hz is a decade below the 1 kHz corner, and a second-order high pass falls 40 dB per
    // decade.
    EXPECT_NEAR (testsignals::gainDbAt (through (hp2), 100.0, rate), -40.0, 0.1);
    EXPECT_LT (testsignals::gainDbAt (through (lp2), 10000.0, rate), -40.0); // bilinear: steeper than analogue
}

TEST (StageHelpers, RationalTanh)
{
    // Expected values fit x(27 + x²)/(27 + 9x²). At x = 1 this gives 28/36, and at x = 3 it gives
    // 108/108 = 1. From there on the output holds at ±1, in both the double and float forms.
    EXPECT_EQ (rationalTanh (3.0), 1.0);
    EXPECT_EQ (rationalTanh (-3.0), -1.0);
    EXPECT_EQ (rationalTanh (1.0), 28.0 / 36.0);
    EXPECT_EQ (rationalTanh (7.0f), 1.0f);
    EXPECT_EQ (rationalTanh (-3.5f), -1.0f);
    EXPECT_EQ (rationalTanh (0.0), 0.0);
}

TEST (StageHelpers, OnePoleFilter)
{
    auto input = testsignals::noise (256, 0.5f);

    OnePoleFilter passThrough;
    // Coefficients (1, 0) make the low pass return its input unchanged and the high pass return
    // exact zeros.
    passThrough.setCoefficients (1.0, 0.0);
    auto low = input;
    passThrough.processLowPass (low.data(), (int) low.size());
    EXPECT_EQ (low, input);

    auto high = input;
    passThrough.processHighPass (high.data(), (int) high.size());
    EXPECT_EQ (testsignals::maxAbsDifference (high, std::vector<float> (high.size(), 0.0f)), 0.0f);

    // Blocks of any size give the same result: the memory is kept in double.
    OnePoleFilter whole, split;
    whole.setCorner (500.0, 48000.0);
    split.setCorner (500.0, 48000.0);
    auto a = input, b = input;
    whole.processLowPass (a.data(), 256);
    // Splitting 256 samples into 100 + 156 must match one whole block bit for bit.
    split.processLowPass (b.data(), 100);
    split.processLowPass (b.data() + 100, 156);
    EXPECT_EQ (a, b);

    // The corner lies where asked: one pole, -3 dB.
    OnePoleFilter corner;
    corner.setCorner (1000.0, 48000.0);
    EXPECT_NEAR (testsignals::gainDbAt ([&] (float* s, int n) { corner.processLowPass (s, n); }, 1000.0, 48000.0), -3.0, 0.3);
}

TEST (AnalogNoise, BlocksAddWhatDrawsOneByOneGive)
{
    // Every possible draw converts as the single-precision division does.
    for (int draw = 0; draw <= 32767; ++draw)
        ASSERT_EQ (AnalogNoise::quickSampleOf (draw), AnalogNoise::sampleOf (draw)) << draw;

    // Blocks of every small length and some long ones, one generator after
    // the other: the interleaved block form continues the same sequence.
    AnalogNoise blocks (12345), draws (12345);
    // Three rounds of every length, including 0, keep both generators in lockstep across calls.
    // Starting from 0.5 checks that `addTo` adds rather than overwrites.
    for (int round = 0; round < 3; ++round)
        for (const int n : { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 64, 511, 512, 1500 })
        {
            std::vector<float> viaBlock ((size_t) n, 0.5f), oneByOne ((size_t) n, 0.5f);
            blocks.addTo (viaBlock.data(), n);
            for (auto& x : oneByOne)
                x += draws.nextSample();
            ASSERT_EQ (viaBlock, oneByOne) << "block of " << n;
        }

    // Both generators must have consumed the same number of draws, so their next integers agree.
    EXPECT_EQ (blocks.nextInt(), draws.nextInt());
}
