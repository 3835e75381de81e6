/*
 * Unit tests for the VantorCUVOFilters EQ stage. Each test builds a prepared stage through the Eq
 * helper, which calls prepare and reserveScratch, sets the analog switch and then applies the
 * three band setters. It then runs test signals through processChannel in blocks and checks the
 * result as a gain in dB. Results are compared against fixed figures, a textbook peaking filter,
 * or the same stage fed differently. Setters only take effect on a prepared stage, so the helper
 * calls prepare before them.
 */
#include "StageForms.h"
#include "TestSignals.h"

#include "modules/eq/VantorCUVOFilters.h"

#include <gtest/gtest.h>

#include <complex>

using VantorCUVO::VantorCUVOFilters;

namespace
{
    /** One band set as the module hands it to the stage (module defaults). */
    struct Bands
    {
        // Defaults leave every boost and cut at zero, so only the frequency indices and hiQ are
        // non-zero; the neutral test also zeroes hiQ before expecting a bit-exact pass.
        int hiAttenFreq = 1;
        double hiAtten = 0.0, hiBoost = 0.0;
        int hiFreq = 3;
        double hiQ = 0.5, loBoost = 0.0;
        int loFreq = 1;
        double loAtten = 0.0;
    };

    /** A prepared one-channel stage with the given bands. */
    struct Eq
    {
        // prepare must come before the setters: LowBoostGainFollowsTheControls shows that setting
        // a band on a stage with no channel states leaves its gain at 0.
        explicit Eq (double sampleRate, const Bands& bands = {}, bool analog = false, int scratch = 512, int channels = 1)
        {
            stage.prepare (sampleRate, channels);
            stage.reserveScratch (scratch);
            stage.analog = analog;
            stage.setLowSection (bands.loFreq, bands.loBoost, bands.loAtten);
            stage.setHighBoost (bands.hiFreq, bands.hiBoost, bands.hiQ);
            stage.setHighAttenuation (bands.hiAttenFreq, bands.hiAtten);
        }

        testsignals::MonoProcess process (int channel = 0)
        {
            // Captures this, so the Eq must outlive the returned callable.
            return [this, channel] (float* s, int n) { stage.processChannel (s, n, channel); };
        }

        std::vector<float> run (std::vector<float> signal, int blockSize = 512, int channel = 0)
        {
            // The signal is taken by value and moved on, so the caller's vector is left as it was.
            return testsignals::processInBlocks (process (channel), std::move (signal), blockSize);
        }

        VantorCUVOFilters stage;
    };

    std::vector<float> constant (int numSamples, float value) { return std::vector<float> ((size_t) numSamples, value); }

    // Builds a tone at exactly Nyquist: alternating (4, 0.1f) gives 0.1, -0.1, 0.1, -0.1.
    std::vector<float> alternating (int numSamples, float amplitude)
    {
        std::vector<float> out ((size_t) numSamples);
        for (int i = 0; i < numSamples; ++i)
            out[(size_t) i] = (i % 2 == 0) ? amplitude : -amplitude;
        return out;
    }

    /** Magnitude of the textbook bilinear peaking filter, as a reference for
        the width of the high boost. */
    double referencePeakDb (double sampleRate, double centre, double q, double peakDb, double frequency)
    {
        const double pi = juce::MathConstants<double>::pi;
        // a is the square root of the linear peak gain: peakDb 6 gives a ≈ 1.413, and at frequency
        // == centre num/den reduces to a * a, i.e. +6 dB.
        const double a = std::pow (10.0, peakDb / 40.0);
        const double w0 = 2.0 * pi * centre / sampleRate;
        const double alpha = std::sin (w0) / (2.0 * q);
        // z is the unit phasor e^-jω and takes the place of z^-1, so num and den are the biquad
        // polynomials in z^-1.
        const auto z = std::polar (1.0, -2.0 * pi * frequency / sampleRate);
        const auto num = (1.0 + alpha * a) - 2.0 * std::cos (w0) * z + (1.0 - alpha * a) * z * z;
        const auto den = (1.0 + alpha / a) - 2.0 * std::cos (w0) * z + (1.0 - alpha / a) * z * z;
        return testsignals::toDb (std::abs (num / den));
    }
} // namespace

TEST (EqFilters, NeutralControlsPassTheInput)
{
    const auto input = testsignals::noise (4096, 0.5f);

    Bands zero;
    zero.hiQ = 0.0;
    Eq plain (48000.0, zero);
    // EXPECT_EQ on the vectors demands bit-for-bit equality, not closeness.
    EXPECT_EQ (plain.run (input), input);

    // With the saturator in, silence in the boost path still leaves its tiny offset.
    Eq analog (48000.0, zero, true);
    // The check uses the fixed offset itself, so a change to the saturator's bias breaks this test
    // even when the filters are untouched.
    for (auto s : analog.run (constant (1024, 0.0f)))
        ASSERT_NEAR (s, -2.963e-8, 3e-10);
}

TEST (EqFilters, LowBandOrientationAt48k)
{
    struct Case
    {
        double loBoost, loAtten, frequency, expectedDb, toleranceDb;
    };

    // Frequency 0 is a DC step.
    for (const auto& c : { Case { 1.0, 0.0, 0.0, 15.18, 0.01 },
                           Case { 1.0, 1.0, 0.0, 10.76, 0.01 },
                           Case { 1.0, 1.0, 1000.0, -3.0, 0.5 },
                           Case { 0.0, 1.0, 0.0, -23.8, 0.02 } })
    {
        Bands bands;
        bands.loBoost = c.loBoost;
        bands.loAtten = c.loAtten;
        Eq eq (48000.0, bands);

        // A DC step runs 96000 samples, two seconds at 48 kHz, so the low shelf has settled before
        // the gain is read.
        const double db = c.frequency == 0.0 ? testsignals::settledGainDb (eq.process(), constant (96000, 0.1f))
                                             : testsignals::gainDbAt (eq.process(), c.frequency, 48000.0);
        EXPECT_NEAR (db, c.expectedDb, c.toleranceDb) << "boost " << c.loBoost << " atten " << c.loAtten << " at " << c.frequency;
    }
}

TEST (EqFilters, LowBoostGainFollowsTheControls)
{
    VantorCUVOFilters stage;
    stage.setLowSection (1, 1.0, 0.0);
    EXPECT_EQ (stage.getLowBoostGain(), 0.0) << "no channel states, nothing changes";

    stage.prepare (48000.0, 2);
    stage.setLowSection (1, 1.0, 0.0);
    // The gain depends on both controls: adding full attenuation drops it from about 4.739 to
    // 3.385.
    EXPECT_NEAR (stage.getLowBoostGain(), 4.7394, 1e-4);
    stage.setLowSection (1, 1.0, 1.0);
    EXPECT_NEAR (stage.getLowBoostGain(), 3.3853, 1e-4);

    // After release the setter stops changing the gain, which keeps the last value computed while
    // prepared.
    stage.release();
    stage.setLowSection (1, 0.0, 0.0);
    EXPECT_NEAR (stage.getLowBoostGain(), 3.3853, 1e-4);
}

TEST (EqFilters, LowCutEngagesJustAbove0p0025)
{
    const auto input = testsignals::noise (4096, 0.5f);

    Bands edge;
    edge.loAtten = 0.0025;
    Eq off (48000.0, edge);
    // At 0.0025 the cut is treated as off, so the output is expected to match the input bit for
    // bit.
    EXPECT_EQ (off.run (input), input);

    edge.loAtten = 0.0026;
    Eq on (48000.0, edge);
    const double dcDb = testsignals::settledGainDb (on.process(), constant (48000, 0.1f));
    // 6900/7160 ≈ 0.9637, about -0.32 dB at DC once the cut engages.
    EXPECT_NEAR (dcDb, testsignals::toDb (6900.0 / 7160.0), 0.005);

    // Its corner sits near 2.3 kHz: a few hundred hertz still see the full cut,
    // the top of the band none of it.
    EXPECT_NEAR (testsignals::gainDbAt (on.process(), 200.0, 48000.0), dcDb, 0.02);
    EXPECT_NEAR (testsignals::gainDbAt (on.process(), 16000.0, 48000.0), 0.0, 0.03);
}

struct HighBoostCase
{
    int index;
    double hiQ, centre, peakDb, q;
};

class EqHighBoost : public ::testing::TestWithParam<HighBoostCase> {};

TEST_P (EqHighBoost, PeakGainAndWidth)
{
    // Each row pairs a hiFreq index and hiQ setting with the expected centre, peak gain and the q
    // of the reference filter whose skirt the boost should match.
    const auto c = GetParam();
    constexpr double rate = 48000.0;

    Bands bands;
    bands.hiFreq = c.index;
    bands.hiBoost = 1.0;
    bands.hiQ = c.hiQ;

    Eq eq (rate, bands);
    EXPECT_NEAR (testsignals::gainDbAt (eq.process(), c.centre, rate), c.peakDb, 0.02);

    for (const double ratio : { 0.5, 0.25 })
    {
        // A fresh stage per probe frequency, so filter memory from one measurement cannot leak
        // into the next.
        Eq fresh (rate, bands);
        EXPECT_NEAR (testsignals::gainDbAt (fresh.process(), c.centre * ratio, rate),
                     referencePeakDb (rate, c.centre, c.q, c.peakDb, c.centre * ratio), 0.03)
            << "width at " << c.centre * ratio << " Hz";
    }

    // Half the control moves the gain halfway in linear terms.
    bands.hiBoost = 0.5;
    Eq half (rate, bands);
    const double full = std::pow (10.0, c.peakDb / 20.0);
    // With peakDb 6.5, full ≈ 2.113, so half the control expects 1 + 0.5 × 1.113 ≈ 1.557, about
    // +3.84 dB rather than +3.25 dB.
    EXPECT_NEAR (testsignals::gainDbAt (half.process(), c.centre, rate), testsignals::toDb (1.0 + 0.5 * (full - 1.0)), 0.02);
}

// Index 9 is expected to give exactly what index 0 gives, and hiQ 1 at index 6 lowers the peak
// from 11.26 to 6.5 dB while widening the reference q.
INSTANTIATE_TEST_SUITE_P (EqFilters, EqHighBoost,
                          ::testing::Values (HighBoostCase { 6, 0.0, 16000.0, 11.26, 0.87 },
                                             HighBoostCase { 6, 1.0, 16000.0, 6.5, 0.43 * 1.16 },
                                             HighBoostCase { 0, 0.0, 3000.0, 11.99, 0.75 * 1.005625 },
                                             HighBoostCase { 3, 1.0, 6000.0, 6.5, 0.43 * 1.0225 },
                                             HighBoostCase { 9, 0.0, 3000.0, 11.99, 0.75 * 1.005625 }));

TEST (EqFilters, SaturatorSoftensOnlyLargeBoosts)
{
    Bands bands;
    bands.hiFreq = 6;
    bands.hiBoost = 1.0;
    bands.hiQ = 0.0;

    // Builds a new stage per call, so each measurement starts from rest.
    const auto gainAt16k = [&] (bool analog, float amplitude)
    {
        Eq eq (48000.0, bands, analog);
        return testsignals::gainDbAt (eq.process(), 16000.0, 48000.0, 1.0, amplitude);
    };

    // At 0.01 amplitude the analog path stays within 0.01 dB of the clean one, while at amplitude
    // 4 it must lose more than 0.3 dB.
    EXPECT_NEAR (gainAt16k (true, 0.01f), gainAt16k (false, 0.01f), 0.01);
    EXPECT_LT (gainAt16k (true, 4.0f), gainAt16k (false, 4.0f) - 0.3);
}

TEST (EqFilters, HighAttenuationReachesItsCutAtTheTop)
{
    struct Case
    {
        int index;
        double amount, expectedDb;
    };

    // Measured at Nyquist, where a shelf has its full gain.
    for (const auto& c : { Case { 0, 1.0, -15.0 }, Case { 1, 1.0, -12.0 }, Case { 2, 1.0, -5.0 },
                           Case { 0, 0.5, testsignals::toDb (0.5 + 0.5 * std::pow (10.0, -0.75)) },
                           Case { 7, 1.0, -15.0 } })
    {
        Bands bands;
        bands.hiAttenFreq = c.index;
        bands.hiAtten = c.amount;
        Eq eq (96000.0, bands);
        // 9600 samples is 0.1 s at 96 kHz.
        EXPECT_NEAR (testsignals::settledGainDb (eq.process(), alternating (9600, 0.1f)), c.expectedDb, 0.01)
            << "index " << c.index << " amount " << c.amount;

        Eq low (96000.0, bands);
        // A separate stage at 500 Hz checks that the cut stays in the top band and costs under 0.2
        // dB low down.
        EXPECT_GT (testsignals::gainDbAt (low.process(), 500.0, 96000.0), -0.2);
    }
}

TEST (EqFilters, DesignsReachingNyquistStayStable)
{
    Bands bands;
    bands.hiFreq = 6;
    bands.hiBoost = 1.0;
    bands.hiQ = 0.0;
    bands.hiAttenFreq = 2;
    bands.hiAtten = 1.0;
    bands.loFreq = 2;
    bands.loAtten = 0.0026;
    // Every band is engaged near its top setting, and low sample rates push the designs up against
    // Nyquist.
    bands.loBoost = 0.003;

    for (const double rate : { 8000.0, 22050.0, 32000.0 })
    {
        Eq eq (rate, bands, true);
        const auto out = eq.run (testsignals::noise ((int) rate, 0.5f));
        // One second of loud noise must give a finite peak no higher than 20.
        EXPECT_LE (testsignals::finitePeak (out.data(), (int) out.size()), 20.0f) << rate;

        Eq impulse (rate, bands, true);
        const auto response = testsignals::impulseResponse (impulse.process(), (int) rate);
        // Only the last 100 samples of a one-second impulse response are checked, so the filters
        // must have decayed below 1e-5 by then.
        EXPECT_LE (testsignals::finitePeak (response.data() + response.size() - 100, 100), 1e-5f) << rate;
    }
}

TEST (EqFilters, OversizeBlocksRunAsScratchSizedPieces)
{
    Bands bands;
    bands.hiFreq = 2;
    bands.hiBoost = 0.7;
    bands.hiAtten = 0.4;
    bands.loBoost = 0.6;
    bands.loAtten = 0.3;
    const auto input = testsignals::noise (4096, 0.5f);

    Eq oneCall (44100.0, bands, true, 256, 2);
    Eq hostBlocks (44100.0, bands, true, 256, 2);
    const auto reference = hostBlocks.run (input, 256);
    // A 4096-sample call on a 256-sample scratch must give the same bits as 256-sample blocks, so
    // the stage is expected to cut oversize calls into scratch-sized pieces.
    EXPECT_EQ (oneCall.run (input, 4096), reference);

    // Channels keep their own memories but share the settings.
    EXPECT_EQ (oneCall.run (input, 256, 1), reference);

    // Other block sizes differ only where a filter rounds tiny memories to zero.
    Eq smallBlocks (44100.0, bands, true, 256);
    // 37-sample blocks are held to a 1e-6 bound instead of equality.
    EXPECT_LT (testsignals::maxAbsDifference (smallBlocks.run (input, 37), reference), 1e-6f);
}

TEST (EqFilters, PerSampleFormsMatchTheFilterByFilterForm)
{
    // Settings and the saturator change between blocks; the low cut is off
    // (its filter inactive) about half the time.
    const int scratch = 300;
    // Four identically prepared two-channel stages, each with a 300-sample scratch, go to
    // expectFormsMatch along with the seed 31u and a lambda that randomises one stage's settings.
    VantorCUVOFilters stages[4];
    for (auto& stage : stages)
    {
        stage.prepare (48000.0, 2);
        stage.reserveScratch (scratch);
    }

    stageforms::expectFormsMatch (stages, scratch, 31u, [] (juce::Random& random, VantorCUVOFilters& stage)
    {
        // juce::Random::nextInt (n) returns 0 to n - 1, so hiAttenFreq is 1 or 2, hiFreq 0 to 6
        // and loFreq 0 to 3.
        const int hiAttenFreq = 1 + random.nextInt (2), hiFreq = random.nextInt (7), loFreq = random.nextInt (4);
        // No cut or boost now and then: flat filters are skipped while at rest.
        const double hiAtten = random.nextBool() ? 0.0 : random.nextDouble(), hiBoost = random.nextBool() ? 0.0 : random.nextDouble();
        const double hiQ = random.nextDouble();
        const double loBoost = random.nextDouble(), loAtten = random.nextBool() ? 0.0 : random.nextDouble();
        stage.analog = random.nextBool();
        stage.setLowSection (loFreq, loBoost, loAtten);
        stage.setHighBoost (hiFreq, hiBoost, hiQ);
        stage.setHighAttenuation (hiAttenFreq, hiAtten);
    });
}
