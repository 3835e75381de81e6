/*
 * Tests the preamp filter stage on one prepared channel: the high-boost peak, the parallel
 * low-boost path, the low-pass and high-pass cascades, and the optional saturator. Gains are
 * measured with sine probes and corners are read from the decay of impulse responses. Some results
 * are compared bit for bit with cascades built by hand from juce::IIRFilter and
 * xvk::OnePoleFilter. Most tests build a fresh Stage, set sections through the setters and on/off
 * flags, then run samples through processChannel on channel 0. Before prepare, the setters only
 * store orders and the low-boost gain stays 0. The last test passes four stages to
 * stageforms::expectFormsMatch with random settings.
 */
#include "StageForms.h"
#include "TestSignals.h"

#include "modules/preamp/VantorDornFilters.h"

#include <gtest/gtest.h>

using VantorDorn::VantorDornFilters;

namespace
{
    // Default rate of every Stage and of the hand-built reference designs; the expected gains and
    // corners in the tables below are for 48 kHz.
    constexpr double rate = 48000.0;

    /** A prepared one-channel stage with every section off. */
    struct Stage
    {
        // The rate argument lets the Nyquist tests build stages at 6000 Hz or 22050 Hz.
        explicit Stage (double sampleRate = rate)
        {
            filters.prepare (sampleRate, 1);
            // The saturator is switched off, so tests that enable a section compare against linear
            // designs; tests that want it set analog back to true.
            filters.analog = false;
        }

        testsignals::MonoProcess process()
        {
            // The lambda captures this, so the Stage must outlive the callable handed to the
            // testsignals helpers.
            return [this] (float* s, int n) { filters.processChannel (s, n, 0); };
        }

        // Uses the rate the filters were prepared with, so probes follow the constructor argument,
        // not the file's rate.
        double gainDbAt (double frequency) { return testsignals::gainDbAt (process(), frequency, filters.getSampleRate()); }

        // The low-boost table passes 1 << 16 samples so the sum of h includes the slow decay of a
        // 69 Hz corner.
        std::vector<float> impulse (int numSamples = 2048) { return testsignals::impulseResponse (process(), numSamples); }

        VantorDornFilters filters;
    };

    /** The corner of the one-pole inside the low-boost path, read from the decay
        of the impulse response (h[n] = 1 + g c0 at n = 0, g c0 c1^n after). */
    double lowBoostCorner (const std::vector<float>& h, double sampleRate)
    {
        // h[0] holds the direct path as well, so the ratio starts at n = 1; h[2] / h[1] = c1. For
        // a 69.2 Hz corner at 48 kHz, c1 = exp(-2π·69.2/48000) ≈ 0.99098.
        const double c1 = (double) h[2] / (double) h[1];
        // Inverts c1 = exp(-2π fc / rate) to give fc = -ln(c1)·rate / 2π.
        return -std::log (c1) * sampleRate / (2.0 * juce::MathConstants<double>::pi);
    }

    double sum (const std::vector<float>& h)
    {
        // The sum of a long impulse response is the gain at DC; with 65536 samples, even the 69 Hz
        // tail has decayed to nothing.
        double s = 0.0;
        for (auto v : h)
            s += v;
        return s;
    }
} // namespace

// Every section is given settings but eqOn, lowPassOn and highPassOn stay off, so the output must
// equal the input bit for bit, even with the saturator on.
TEST (PreampFilters, EverythingOffIsANullPath)
{
    for (const bool analog : { false, true })
    {
        Stage stage;
        stage.filters.analog = analog;
        stage.filters.setHighBoost (1, 0.7);
        stage.filters.setLowBoost (0, 0.6);
        stage.filters.setLowPass (2000.0, 6);
        stage.filters.setHighPass (200.0, 3);

        const auto input = testsignals::noise (4096, 0.8f);
        auto output = input;
        stage.process() (output.data(), (int) output.size());
        EXPECT_EQ (output, input);
    }
}

TEST (PreampFilters, EqWithoutBoostIsTransparentUpToTheSaturatorOffset)
{
    Stage stage;
    stage.filters.setHighBoost (1, 0.0);
    stage.filters.setLowBoost (1, 0.0);
    stage.filters.eqOn = true;
    // A zero boost gives a low-boost gain of exactly 0, and the EQ path must then pass noise
    // through unchanged.
    EXPECT_EQ (stage.filters.getLowBoostGain(), 0.0);

    const auto input = testsignals::noise (4096, 0.5f);
    auto output = input;
    stage.process() (output.data(), (int) output.size());
    EXPECT_EQ (output, input);

    // The asymmetric saturator leaves a tiny constant on silence.
    stage.filters.analog = true;
    // With zero boosts, the constant can come from the saturator alone; in the reference model of
    // the saturated-boost test, d = 0 leaves 0.1·(rationalTanh(0.01) − 0.01).
    std::vector<float> silence (512, 0.0f);
    stage.process() (silence.data(), (int) silence.size());
    for (auto v : silence)
        EXPECT_NEAR (v, -2.96e-8, 0.02e-8);
}

TEST (PreampFilters, LowBoostGainAndCornerFollowTheCircuit)
{
    struct Case
    {
        double boost;
        int index;
        double gain, cornerHz;
    };

    // Gain depends only on boost, while the corner depends on both boost and index. At each boost
    // the corners keep the same ratios across indices: 101.6/69.2 ≈ 135.5/92.3 ≈ 1.468 and
    // 217/69.2 ≈ 289.4/92.3 ≈ 3.14. Index 7 repeats index 0's corner.
    const Case cases[] {
        { 1.0, 0, 4.73941, 69.2 },  { 1.0, 1, 4.73941, 101.6 },  { 1.0, 2, 4.73941, 217.0 },
        { 0.5, 0, 3.34918, 92.3 },  { 0.5, 1, 3.34918, 135.5 },  { 0.5, 2, 3.34918, 289.4 },
        { 0.0250001, 0, 0.2757, 969.0 }, { 0.0250001, 1, 0.2757, 1422.0 }, { 0.0250001, 2, 0.2757, 3038.0 },
        { 1.0, 7, 4.73941, 69.2 }, // outside the table: the largest capacitor
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "boost " << c.boost << ", index " << c.index);
        Stage stage;
        stage.filters.eqOn = true;
        stage.filters.setHighBoost (1, 0.0);
        stage.filters.setLowBoost (c.index, c.boost);

        EXPECT_NEAR (stage.filters.getLowBoostGain(), c.gain, 2e-4);

        // This is a long response so that sum(h) reaches the full DC rise of the lowest corners.
        const auto h = stage.impulse (1 << 16);
        EXPECT_NEAR (lowBoostCorner (h, rate), c.cornerHz, c.cornerHz * 1.5e-3);
        // At DC the direct path adds 1 to the low path's g; for full boost, 1 + 4.73941 = 5.739,
        // about 15.18 dB.
        EXPECT_NEAR (testsignals::toDb (sum (h)), testsignals::toDb (1.0 + c.gain), 0.01) << "rise of the lowest frequencies";
    }
}

TEST (PreampFilters, LowBoostIsFlatUpToTwoAndAHalfPercent)
{
    Stage stage;
    stage.filters.eqOn = true;
    stage.filters.setHighBoost (1, 0.0);

    // At 2.5% the low path is flat rather than a shelf: 20·log10(1 + 0.2757) ≈ 2.11 dB at every
    // probe frequency.
    stage.filters.setLowBoost (0, 0.025);
    EXPECT_NEAR (stage.filters.getLowBoostGain(), 0.2757, 1e-4);

    for (const double f : { 30.0, 1000.0, 15000.0 })
        EXPECT_NEAR (stage.gainDbAt (f), 2.11, 0.01) << f;

    // One step further the path becomes a shelf.
    stage.filters.setLowBoost (0, 0.026);
    // At 30 Hz the shelf reaches its full 1 + g; at 15 kHz it is nearly back to 0 dB.
    EXPECT_NEAR (stage.gainDbAt (30.0), testsignals::toDb (1.0 + stage.filters.getLowBoostGain()), 0.02);
    EXPECT_LT (stage.gainDbAt (15000.0), 0.3);

    // Uses a stage that has not run the sine probes above, so the impulse response starts from
    // rest.
    Stage fresh;
    fresh.filters.eqOn = true;
    fresh.filters.setHighBoost (1, 0.0);
    fresh.filters.setLowBoost (0, 0.026);
    // 933 Hz lies just below the 969 Hz of 0.0250001: the corner keeps falling as the boost rises.
    EXPECT_NEAR (lowBoostCorner (fresh.impulse(), rate), 933.0, 2.0);
}

TEST (PreampFilters, LowBoostCornerIsHeldBelowHalfTheRate)
{
    // 0.49 · 6000 = 2940 Hz, below the 3038 Hz that index 2 asks for at this boost, so the
    // measured corner must equal the held value to within 0.01 Hz.
    const double lowRate = 6000.0; // the 3038 Hz corner lies above 0.49 * 6000
    Stage stage (lowRate);
    stage.filters.eqOn = true;
    stage.filters.setHighBoost (1, 0.0);
    stage.filters.setLowBoost (2, 0.0250001);
    EXPECT_NEAR (lowBoostCorner (stage.impulse(), lowRate), 0.49 * lowRate, 0.01);
}

TEST (PreampFilters, HighBoostRaisesTheCentreLinearlyInGainAndNeverCuts)
{
    const double centres[] { 6000.0, 10000.0, 16000.0 };

    // Indices 0, 1 and 2 put the peak at 6, 10 and 16 kHz. Full boost gives 20·log10(2.113489) ≈
    // 6.5 dB. Half boost scales the gain linearly: 1 + 0.5·1.113489 ≈ 1.557, about 3.84 dB.
    for (int index = 0; index < 3; ++index)
    {
        SCOPED_TRACE (index);
        Stage full;
        full.filters.eqOn = true;
        full.filters.setLowBoost (1, 0.0);
        full.filters.setHighBoost (index, 1.0);
        EXPECT_NEAR (full.gainDbAt (centres[index]), 6.5, 0.02);

        Stage half;
        half.filters.eqOn = true;
        half.filters.setLowBoost (1, 0.0);
        half.filters.setHighBoost (index, 0.5);
        EXPECT_NEAR (half.gainDbAt (centres[index]), testsignals::toDb (1.0 + 0.5 * (2.113489039836647 - 1.0)), 0.02);

        for (const double f : { 20.0, 200.0, 2000.0, 20000.0 })
            EXPECT_GT (full.gainDbAt (f), -0.01) << f;
    }

    // Q 0.44 is broad: at a third of the 6 kHz centre the boost is still above 2 dB.
    Stage broad;
    broad.filters.eqOn = true;
    broad.filters.setLowBoost (1, 0.0);
    broad.filters.setHighBoost (0, 1.0);
    EXPECT_NEAR (broad.gainDbAt (2000.0), 2.6, 0.3);

    // Index outside the table: 6 kHz.
    Stage fallback;
    fallback.filters.eqOn = true;
    fallback.filters.setLowBoost (1, 0.0);
    // A negative index falls back to 6 kHz, just as an index past the end does.
    fallback.filters.setHighBoost (-3, 1.0);
    EXPECT_NEAR (fallback.gainDbAt (6000.0), 6.5, 0.02);
}

TEST (PreampFilters, LowPassAttenuatesAboutThreeDecibelsPerPoleAtTheCorner)
{
    struct Case
    {
        int order;
        double atCorner, slopePerOctave;
    };

    // Orders 1..4 are identical one-poles; 6 is a Butterworth triple.
    const Case cases[] { { 1, -3.0, 6.0 }, { 2, -6.0, 12.0 }, { 3, -9.0, 18.0 }, { 4, -12.0, 24.0 }, { 6, -3.01, 36.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.order);
        Stage stage;
        // The order must read back unchanged, including 6.
        stage.filters.setLowPass (1000.0, c.order);
        stage.filters.lowPassOn = true;
        EXPECT_EQ (stage.filters.getLowPassOrder(), c.order);
        EXPECT_NEAR (stage.gainDbAt (1000.0), c.atCorner, 0.1);

        Stage slope;
        slope.filters.setLowPass (250.0, c.order);
        slope.filters.lowPassOn = true;
        // The corner is at 250 Hz, so 1 and 2 kHz lie two and three octaves above it, where each
        // pole adds about 6 dB per octave.
        EXPECT_NEAR (slope.gainDbAt (1000.0) - slope.gainDbAt (2000.0), c.slopePerOctave, 1.5);
    }
}

TEST (PreampFilters, HighPassSlopes)
{
    const std::pair<int, double> cases[] { { 1, 6.0 }, { 2, 12.0 }, { 3, 18.0 }, { 4, 24.0 }, { 6, 36.0 } };

    for (const auto& [order, slopePerOctave] : cases)
    {
        SCOPED_TRACE (order);
        Stage stage;
        // Slopes are measured at 125 and 250 Hz, two and three octaves below the 1 kHz corner; the
        // pass band is probed at 10 kHz.
        stage.filters.setHighPass (1000.0, order);
        stage.filters.highPassOn = true;
        EXPECT_EQ (stage.filters.getHighPassOrder(), order);

        // The odd orders end in the exponential one-pole, slightly below -3 dB.
        EXPECT_NEAR (stage.gainDbAt (1000.0), order % 2 == 1 ? -3.6 : -3.01, 0.1);
        EXPECT_NEAR (stage.gainDbAt (250.0) - stage.gainDbAt (125.0), slopePerOctave, 1.0);
        const double passBand = stage.gainDbAt (10000.0);
        // The lower bound is looser for odd orders, whose one-pole still takes a little at 10 kHz.
        EXPECT_GT (passBand, order % 2 == 1 ? -0.7 : -0.1);
        EXPECT_LT (passBand, 0.1);
    }
}

TEST (PreampFilters, CascadesAreBuiltFromTheSharedSections)
{
    // Order 3 high-pass: one Q 1.0 biquad, then the first-order pole.
    Stage hp;
    hp.filters.setHighPass (300.0, 3);
    hp.filters.highPassOn = true;

    juce::IIRFilter biquad;
    // EXPECT_EQ needs the same sections in the same order: a biquad with Q 1.0, then the one-pole
    // high-pass, both at 300 Hz.
    biquad.setCoefficients (xvk::makeHighPassWithQ (rate, 1.0, 300.0));
    xvk::OnePoleFilter pole;
    pole.setCorner (300.0, rate);
    const auto expectedHp = testsignals::impulseResponse ([&] (float* s, int n)
    {
        biquad.processSamples (s, n);
        pole.processHighPass (s, n);
    }, 2048);
    EXPECT_EQ (hp.impulse(), expectedHp);

    // Order 4 low-pass: four identical one-poles.
    Stage lp;
    lp.filters.setLowPass (3000.0, 4);
    lp.filters.lowPassOn = true;

    // The four poles run in series, each on the previous one's output.
    std::array<xvk::OnePoleFilter, 4> poles;
    for (auto& p : poles)
        p.setCorner (3000.0, rate);
    const auto expectedLp = testsignals::impulseResponse ([&] (float* s, int n)
    {
        for (auto& p : poles)
            p.processLowPass (s, n);
    }, 2048);
    EXPECT_EQ (lp.impulse(), expectedLp);
}

TEST (PreampFilters, UnknownHighPassOrdersKeepThePreviousFilter)
{
    Stage reference;
    reference.filters.setHighPass (100.0, 4);
    reference.filters.highPassOn = true;
    const auto expected = reference.impulse();

    for (const int order : { 5, 0 })
    {
        Stage stage;
        stage.filters.setHighPass (100.0, 4);
        // An order outside the known set is stored, and getHighPassOrder reports it. The filter
        // keeps the earlier 100 Hz, order-4 design, and even ignores the new 3000 Hz corner.
        stage.filters.setHighPass (3000.0, order);
        stage.filters.highPassOn = true;
        EXPECT_EQ (stage.filters.getHighPassOrder(), order);
        EXPECT_EQ (stage.impulse(), expected) << order;
    }

    // Order 5 on the low-pass means four active poles.
    Stage four, five;
    // On the low-pass, order 5 behaves bit for bit like order 4.
    four.filters.setLowPass (500.0, 4);
    five.filters.setLowPass (500.0, 5);
    four.filters.lowPassOn = five.filters.lowPassOn = true;
    EXPECT_EQ (four.impulse(), five.impulse());
}

TEST (PreampFilters, SettersWithoutChannelStatesOnlyStoreTheOrders)
{
    VantorDornFilters filters;
    filters.setLowBoost (0, 1.0);
    filters.setLowPass (1000.0, 4);
    filters.setHighPass (1000.0, 6);
    // Before prepare there are no channel states, so the low-boost gain stays 0; the orders are
    // still kept. prepare builds one state per channel and release drops them all.
    EXPECT_EQ (filters.getLowBoostGain(), 0.0);
    EXPECT_EQ (filters.getLowPassOrder(), 4);
    EXPECT_EQ (filters.getHighPassOrder(), 6);

    filters.prepare (rate, 2);
    EXPECT_EQ (filters.getNumChannelStates(), 2);
    filters.release();
    EXPECT_EQ (filters.getNumChannelStates(), 0);
}

TEST (PreampFilters, SettingsAtOrAboveNyquistStayStable)
{
    // At 22050 Hz, Nyquist is 11025 Hz, so the 20 kHz corners and the 16 kHz peak all lie above
    // it; output must stay finite and below 8 for noise of 0.5.
    const double lowRate = 22050.0;

    for (const int order : { 1, 2, 3, 4, 6 })
    {
        SCOPED_TRACE (order);
        Stage stage (lowRate);
        stage.filters.analog = true;
        stage.filters.eqOn = stage.filters.lowPassOn = stage.filters.highPassOn = true;
        stage.filters.setHighBoost (2, 1.0);      // 16 kHz peak
        stage.filters.setLowBoost (2, 0.03);
        stage.filters.setLowPass (20000.0, order);
        stage.filters.setHighPass (20000.0, order);

        auto signal = testsignals::noise ((int) lowRate * 2, 0.5f);
        stage.process() (signal.data(), (int) signal.size());

        EXPECT_LT (testsignals::finitePeak (signal.data(), (int) signal.size()), 8.0f);
    }

    // At Nyquist and above, the design lands where 0.49 * rate would put it.
    Stage clamped (lowRate), explicitCorner (lowRate);
    // The corner is held at 0.49·rate: 11025 Hz gives exactly the same design as 10804.5 Hz.
    clamped.filters.setLowPass (lowRate * 0.5, 6);
    explicitCorner.filters.setLowPass (lowRate * 0.49, 6);
    clamped.filters.lowPassOn = explicitCorner.filters.lowPassOn = true;
    EXPECT_EQ (clamped.impulse(), explicitCorner.impulse());

    // Just below Nyquist the frequency is used unchanged.
    Stage below (lowRate), atLimit (lowRate);
    // 0.495·rate = 10914.75 Hz is above 0.49·rate but below Nyquist. It must give a different
    // design, so the hold applies only from 0.5·rate up.
    below.filters.setHighPass (lowRate * 0.495, 2);
    atLimit.filters.setHighPass (lowRate * 0.49, 2);
    below.filters.highPassOn = atLimit.filters.highPassOn = true;
    EXPECT_NE (below.impulse(), atLimit.impulse());
}

TEST (PreampFilters, LongBlocksMatchBlocksWithinTheScratchSize)
{
    const auto input = testsignals::noise (5000, 0.9f);

    const auto run = [&] (int scratch, int blockSize)
    {
        VantorDornFilters filters;
        // Scratch sizes of 64 and 1 are far smaller than the 1000-sample blocks; the bits must
        // equal those of a stage whose scratch holds each block whole.
        filters.reserveScratch (scratch);
        filters.prepare (rate, 1);
        filters.eqOn = filters.lowPassOn = filters.highPassOn = true;
        filters.analog = true;
        filters.setHighBoost (0, 0.8);
        filters.setLowBoost (1, 0.7);
        filters.setLowPass (6000.0, 6);
        filters.setHighPass (80.0, 3);

        return testsignals::processInBlocks ([&filters] (float* s, int n) { filters.processChannel (s, n, 0); }, input, blockSize);
    };

    EXPECT_EQ (run (64, 1000), run (1000, 1000));
    EXPECT_EQ (run (1, 1000), run (1000, 1000));
}

TEST (PreampFilters, SaturatedHighBoostThenParallelLowBoost)
{
    // Loud enough for the saturator to bend and to reach its +-1 limit.
    const auto input = testsignals::noise (4096, 40.0f);

    Stage stage;
    stage.filters.analog = true;
    stage.filters.eqOn = true;
    stage.filters.setHighBoost (2, 1.0);
    stage.filters.setLowBoost (0, 0.4);
    auto output = input;
    stage.process() (output.data(), (int) output.size());

    juce::IIRFilter peak;
    // This is the reference model of the EQ. The 16 kHz peak (Q 0.44, gain 2.1135) feeds the
    // saturator. The one-pole low path then takes the saturated result, and its output is added
    // back scaled by the stage's low-boost gain.
    peak.setCoefficients (juce::IIRCoefficients::makePeakFilter (rate, 16000.0, 0.44, (float) 2.113489039836647));
    xvk::OnePoleFilter lowpass;
    const double R = 4000.0, C = 6.9e-7;
    // With R = 4000 and C = 6.9e-7 the terms are about 57.7 Hz and 46.1 Hz, a corner near 103.8 Hz
    // for this 0.4 boost.
    lowpass.setCorner (1.0 / (2.0 * juce::MathConstants<double>::pi * R * C) + 1.0 / (C * 31415.926535897932), rate);
    const auto gain = (float) stage.filters.getLowBoostGain();

    auto expected = input;
    auto boost = input;
    peak.processSamples (boost.data(), (int) boost.size());
    for (size_t i = 0; i < boost.size(); ++i)
    {
        // Only what the peak adds is saturated: 90% passes linearly and 10% goes through
        // rationalTanh, with a 0.01 bias added before and removed after.
        float d = boost[i] - input[i];
        d = 0.9f * d + 0.1f * (xvk::rationalTanh (d + 0.01f) - 0.01f);
        expected[i] = input[i] + d;
    }
    // The low path is fed the saturated peak output, not the raw input.
    auto low = expected;
    lowpass.processLowPass (low.data(), (int) low.size());
    for (size_t i = 0; i < low.size(); ++i)
        expected[i] += low[i] * gain;

    EXPECT_EQ (output, expected);
}

TEST (PreampFilters, PerSampleFormsMatchTheFilterByFilterForm)
{
    // Settings, the saturator and the sections change between blocks.
    const int scratch = 300;
    // Four stages with two channels each and 300 samples of scratch go to expectFormsMatch with
    // seed 41; the lambda sets new random settings on a stage.
    VantorDornFilters stages[4];
    for (auto& stage : stages)
    {
        stage.prepare (rate, 2);
        stage.reserveScratch (scratch);
    }

    stageforms::expectFormsMatch (stages, scratch, 41u, [] (juce::Random& random, VantorDornFilters& stage)
    {
        const int orders[] { 1, 2, 3, 4, 6 };
        // Frequency indices are drawn from 0..2, inside both tables.
        const int hiFreq = random.nextInt (3), lowFreq = random.nextInt (3);
        // No boost now and then: the flat peak is skipped while at rest.
        const double hiBoost = random.nextBool() ? 0.0 : random.nextDouble(), lowBoost = random.nextBool() ? 0.0 : random.nextDouble();
        // Low-pass corners lie between 2 and 17 kHz and high-pass corners between 20 and 320 Hz,
        // all below Nyquist at 48 kHz.
        const double lowPass = 2000.0 + 15000.0 * random.nextDouble(), highPass = 20.0 + 300.0 * random.nextDouble();
        const int lowOrder = orders[random.nextInt (5)], highOrder = orders[random.nextInt (5)];
        stage.setHighBoost (hiFreq, hiBoost);
        stage.setLowBoost (lowFreq, lowBoost);
        stage.setLowPass (lowPass, lowOrder);
        stage.setHighPass (highPass, highOrder);
        stage.analog = random.nextBool();
        // The EQ is on three times in four; each other flag is on about half the time.
        stage.eqOn = random.nextInt (4) != 0;
        stage.lowPassOn = random.nextBool();
        stage.highPassOn = random.nextBool();
    });
}
