/*
 * Checks three transformer stages, Dorn, Pelk and CUVO, through the shared TransformerStage
 * interface, with makeStage building each one. The tests cover rate-dependent constants, gain at
 * half the rate, silence in and silence out, and a quiet-signal match against a separate chain of
 * JUCE IIR filters. They also cover odd harmonics under loud bass, reset on a new prepare,
 * independence of channels and block sizes, bounded output at extreme rates, and the end points of
 * the interpolated level filter. runStage feeds a whole signal to one channel in fixed blocks. A
 * stage must be prepared before it processes anything.
 */
#include "TestSignals.h"

#include "dsp/StageHelpers.h"
#include "dsp/TransformerStages.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

using namespace xvk;

namespace
{
    enum class Variant { dorn, pelk, cuvo };

    const char* nameOf (Variant v)
    {
        return v == Variant::dorn ? "Dorn" : (v == Variant::pelk ? "Pelk" : "CUVO");
    }

    // CUVO breaks out of the switch into the final return, so every path returns a stage.
    std::unique_ptr<TransformerStage> makeStage (Variant v)
    {
        switch (v)
        {
            case Variant::dorn: return std::make_unique<VantorDornTransfo>();
            case Variant::pelk: return std::make_unique<VantorPelkTransfo>();
            case Variant::cuvo: break;
        }
        return std::make_unique<VantorCUVOTransfo>();
    }

    // 20 log10 of 10 to the x is 20x dB. So tenTo (0.02) is +0.4 dB, 0.05 is +1 dB, 0.075 is +1.5
    // dB and -0.15 is -3 dB.
    float tenTo (double exponent) { return (float) std::pow (10.0, exponent); }

    /** The linear filters a quiet signal sees, built independently of the stage. */
    struct LinearChain
    {
        // Filters run in the order they were added, then the trim multiplies. Each filter is a
        // separate object with its own state.
        std::vector<std::unique_ptr<juce::IIRFilter>> filters;
        float trim = 1.0f;

        void add (const juce::IIRCoefficients& c)
        {
            filters.push_back (std::make_unique<juce::IIRFilter>());
            filters.back()->setCoefficients (c);
        }

        void process (float* s, int n)
        {
            for (auto& f : filters)
                f->processSamples (s, n);
            juce::FloatVectorOperations::multiply (s, trim, n);
        }
    };

    std::unique_ptr<LinearChain> quietChain (Variant v, double rate)
    {
        auto chain = std::make_unique<LinearChain>();
        // The shelf's gain in dB is the square of rate over reference, with the corner at 0.45 of
        // the rate. Dorn at 44100 Hz gives (44100 / 42000)^2 = 1.1025 dB.
        const auto shelf = [rate] (double reference)
        {
            const double dB = (rate / reference) * (rate / reference);
            return makeHighShelfWithSlope (rate, 0.45 * rate, 0.1, (float) juce::Decibels::decibelsToGain (dB));
        };

        switch (v)
        {
            // Dorn has a 42 Hz high-pass with Q 1, a +1 dB peak at 15 kHz, a +1.5 dB peak at 200
            // Hz and the top shelf.
            case Variant::dorn:
                chain->add (makeHighPassWithQ (rate, 1.0, 42.0));
                chain->add (juce::IIRCoefficients::makePeakFilter (rate, 15000.0, 0.5, tenTo (0.05)));
                chain->add (juce::IIRCoefficients::makePeakFilter (rate, 200.0, 0.5, tenTo (0.075)));
                chain->add (shelf (42000.0));
                break;
            // Pelk has no shelf, matching its zero top-shelf gain, just the Q 2.9 high-pass and
            // the +0.4 dB trim.
            case Variant::pelk:
                chain->add (makeHighPassWithQ (rate, 2.9, 42.0));
                chain->trim = tenTo (0.02);
                break;
            // CUVO has a low shelf at 18 Hz that cuts 3 dB, a top shelf set against 50 kHz, and
            // the same +0.4 dB trim.
            case Variant::cuvo:
                chain->add (makeLowShelfWithSlope (rate, 18.0, 1.0, tenTo (-0.15)));
                chain->add (shelf (50000.0));
                chain->trim = tenTo (0.02);
                break;
        }
        return chain;
    }

    testsignals::MonoProcess through (XVKEffect& stage)
    {
        // The lambda holds the stage by reference, so the stage must outlive the function that is
        // returned.
        return [&stage] (float* s, int n) { stage.processChannel (s, n, 0); };
    }

    // The signal is taken by value and moved on, so the caller's vector is left unchanged.
    std::vector<float> runStage (XVKEffect& stage, std::vector<float> signal, int blockSize, int channel = 0)
    {
        return testsignals::processInBlocks ([&stage, channel] (float* s, int n) { stage.processChannel (s, n, channel); },
                                             std::move (signal), blockSize);
    }

    /** A loud, busy test signal inside the +-16 headroom the modules clip to. */
    std::vector<float> loudSignal (double rate, int numSamples)
    {
        // Noise of amplitude 6 plus a 35 Hz sine of amplitude 9 gives both broadband content and
        // heavy bass.
        auto signal = testsignals::noise (numSamples, 6.0f, 7);
        const auto bass = testsignals::sine (35.0, rate, numSamples, 9.0f);
        for (size_t i = 0; i < signal.size(); ++i)
            signal[i] += bass[i];
        return signal;
    }

    const Variant allVariants[] { Variant::dorn, Variant::pelk, Variant::cuvo };
} // namespace

//==============================================================================
TEST (DspTransformer, ConstantsFollowTheRate)
{
    // The shelf columns follow the quietChain rule. At 48000 Hz, (48000 / 42000)^2 = 1.3061 for
    // Dorn and (48000 / 50000)^2 = 0.9216 for CUVO.
    struct Row { double rate, p, p5, k, dornShelfDb, cuvoShelfDb; };
    const Row rows[] {
        { 44100.0, 0.99097, 0.99548, 0.0068027, 1.1025, 0.7779 },
        { 48000.0, 0.99170, 0.99584, 0.00625,   1.3061, 0.9216 },
        { 96000.0, 0.99584, 0.99792, 0.003125,  5.2245, 3.6864 },
    };

    for (const auto& row : rows)
    {
        VantorDornTransfo dorn;
        VantorPelkTransfo pelk;
        VantorCUVOTransfo cuvo;
        dorn.prepare (row.rate, 1);
        pelk.prepare (row.rate, 1);
        cuvo.prepare (row.rate, 1);

        // SCOPED_TRACE tags every failure that follows with the rate.
        SCOPED_TRACE (row.rate);
        EXPECT_NEAR (dorn.getFluxPole(), row.p, 5e-6);
        EXPECT_NEAR (dorn.getEnvelopePole(), row.p5, 5e-6);
        EXPECT_NEAR (dorn.getCoreScale(), row.k, 5e-8);
        EXPECT_NEAR (dorn.getTopShelfDecibels (row.rate), row.dornShelfDb, 5e-5);
        EXPECT_NEAR (cuvo.getTopShelfDecibels (row.rate), row.cuvoShelfDb, 5e-5);
        EXPECT_EQ (pelk.getTopShelfDecibels (row.rate), 0.0);
        EXPECT_EQ (pelk.getFluxPole(), dorn.getFluxPole());
    }
}

TEST (DspTransformer, GainAtNyquistIsTheTopShelfPlusTrim)
{
    // Every other filter is unity at half the rate and the core is linear for
    // small signals, so an alternating input measures the shelf and trim alone.
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const auto v : allVariants)
        {
            auto stage = makeStage (v);
            stage->prepare (rate, 1);

            // Alternating ±1e-3 is a tone at exactly half the rate. It runs for one second and is
            // measured over the second half, after the filters have settled.
            const int n = (int) rate;
            std::vector<float> signal ((size_t) n);
            for (int i = 0; i < n; ++i)
                signal[(size_t) i] = (i % 2 == 0) ? 1.0e-3f : -1.0e-3f;

            const auto out = runStage (*stage, signal, 512);
            const double measured = testsignals::toDb (testsignals::rms (out.data() + n / 2, n / 2) / 1.0e-3);
            // Pelk and CUVO add the +0.4 dB trim, and Dorn adds none.
            const double trimDb = v == Variant::dorn ? 0.0 : 0.4;

            SCOPED_TRACE (std::string (nameOf (v)) + " at " + std::to_string (rate));
            EXPECT_NEAR (measured, stage->getTopShelfDecibels (rate) + trimDb, 0.01);
        }
    }
}

TEST (DspTransformer, SilenceStaysSilent)
{
    for (const double rate : { 22050.0, 48000.0, 192000.0 })
    {
        for (const auto v : allVariants)
        {
            auto stage = makeStage (v);
            stage->prepare (rate, 2);
            // Runs channel 1 of 2 in 256-sample blocks. Each output sample must be exactly zero,
            // not merely small.
            const auto out = runStage (*stage, std::vector<float> (4096, 0.0f), 256, 1);

            for (const float s : out)
                ASSERT_EQ (s, 0.0f) << nameOf (v) << " at " << rate;
        }
    }
}

TEST (DspTransformer, QuietSignalSeesOnlyTheLinearFilters)
{
    // At 1e-4 the level filter has barely left its quiet end. Much lower levels
    // do not make a better test: the level filter zeroes outputs within 1e-8,
    // and its resonance near 42 Hz builds that into audible error below ~1e-5.
    const double frequencies[] { 25.0, 42.0, 100.0, 200.0, 1000.0, 8000.0, 15000.0, 19000.0 };

    for (const double rate : { 44100.0, 96000.0 })
    {
        for (const auto v : allVariants)
        {
            for (const double f : frequencies)
            {
                // A fresh stage and chain for each frequency keep every measurement free of the
                // state left by the last one.
                auto stage = makeStage (v);
                stage->prepare (rate, 1);
                auto chain = quietChain (v, rate);

                const double viaStage = testsignals::gainDbAt (through (*stage), f, rate, 1.0, 1.0e-4f);
                const double viaChain = testsignals::gainDbAt ([&] (float* s, int n) { chain->process (s, n); },
                                                               f, rate, 1.0, 1.0e-4f);

                EXPECT_NEAR (viaStage, viaChain, 0.1) << nameOf (v) << " at " << f << " Hz, rate " << rate;
            }
        }
    }
}

TEST (DspTransformer, QuietCompressorTransformerResonatesNear42Hz)
{
    // Q 2.9 high-pass: about +9.2 dB at its corner, plus the +0.4 dB trim.
    VantorPelkTransfo stage;
    stage.prepare (48000.0, 1);
    const double atCorner = testsignals::gainDbAt (through (stage), 42.0, 48000.0, 1.5, 1.0e-4f);
    // 20 log10 (2.9) is about 9.25 dB, so with the trim the target is about 9.65 dB, allowed 0.3
    // dB either way.
    EXPECT_NEAR (atCorner, 20.0 * std::log10 (2.9) + 0.4, 0.3);
}

TEST (DspTransformer, LoudBassGainsOddHarmonicsWhileTrebleStaysClean)
{
    const double rate = 48000.0;
    // At 48000 Hz the 48000-sample window holds 40 and 2000 whole cycles, and so whole periods of
    // every harmonic measured.
    const int n = 96000, window = 48000; // the last second holds whole periods of every tone

    /** Levels of harmonics 1 to 5 of a steady sine through the preamp transformer,
        the first against the input and the others against the first, in dB. */
    const auto harmonics = [&] (double f, float amplitude)
    {
        VantorDornTransfo stage;
        stage.prepare (rate, 1);
        const auto out = runStage (stage, testsignals::sine (f, rate, n, amplitude), 512);
        const float* tail = out.data() + n - window;

        // Index 0 is left unused so that dB[h] reads as harmonic h.
        std::array<double, 6> dB {};
        const double fundamental = testsignals::amplitudeAt (tail, window, f, rate);
        dB[1] = testsignals::toDb (fundamental / amplitude);
        for (int h = 2; h <= 5; ++h)
            dB[(size_t) h] = testsignals::toDb (testsignals::amplitudeAt (tail, window, h * f, rate) / fundamental);
        return dB;
    };

    // 8 is about full scale inside the modules.
    const auto quietBass = harmonics (40.0, 0.005f);
    const auto loudBass = harmonics (40.0, 8.0f);
    const auto loudTreble = harmonics (2000.0, 8.0f);

    // Loud bass must show third and fifth harmonics above fixed floors and at least 30 dB above
    // the quiet case.
    EXPECT_GT (loudBass[3], -30.0);
    EXPECT_GT (loudBass[5], -35.0);
    EXPECT_GT (loudBass[3], quietBass[3] + 30.0);
    EXPECT_GT (loudBass[5], quietBass[5] + 30.0);
    EXPECT_GT (loudBass[1], 1.5) << "the curve's steeper slope lifts driven bass";

    // A 2 kHz tone at the same amplitude keeps its third harmonic 15 dB below the bass's, and its
    // fundamental stays within 0.3 dB of unity.
    EXPECT_LT (loudTreble[3], loudBass[3] - 15.0);
    EXPECT_LT (loudTreble[5], -80.0);
    EXPECT_NEAR (loudTreble[1], 0.0, 0.3);

    for (const auto* levels : { &quietBass, &loudBass, &loudTreble })
    {
        EXPECT_LT ((*levels)[2], -70.0) << "a symmetric curve makes no even harmonics";
        EXPECT_LT ((*levels)[4], -70.0);
    }
}

TEST (DspTransformer, PreparingAgainStartsFromSilence)
{
    const auto probe = testsignals::noise (6000, 2.0f, 3);

    for (const auto v : allVariants)
    {
        auto used = makeStage (v);
        used->prepare (48000.0, 2);
        // The used stage runs loud audio at two rates and channel counts, then is prepared at
        // 48000 Hz with 2 channels again. Its output must then match a fresh stage's bit for bit.
        runStage (*used, loudSignal (48000.0, 20000), 512, 1);
        used->prepare (96000.0, 1);
        runStage (*used, loudSignal (96000.0, 20000), 512, 0);
        used->prepare (48000.0, 2);

        auto fresh = makeStage (v);
        fresh->prepare (48000.0, 2);

        EXPECT_EQ (runStage (*used, probe, 512, 1), runStage (*fresh, probe, 512, 1)) << nameOf (v);
    }
}

TEST (DspTransformer, ChannelsAndBlockSizesAreIndependent)
{
    const auto signal = loudSignal (48000.0, 20000);

    for (const auto v : allVariants)
    {
        auto a = makeStage (v);
        auto b = makeStage (v);
        a->prepare (48000.0, 2);
        b->prepare (48000.0, 2);

        // Channel 0 of a gets other audio first; channel 1 must not notice.
        runStage (*a, testsignals::noise (5000, 10.0f, 9), 512, 0);

        // 4096-sample blocks against 61-sample blocks must give the same result, while channel 0's
        // earlier run must leave channel 1 untouched.
        EXPECT_EQ (runStage (*a, signal, 4096, 1), runStage (*b, signal, 61, 1)) << nameOf (v);
    }
}

TEST (DspTransformer, FiniteAndBoundedAtExtremeRates)
{
    for (const double rate : { 22050.0, 192000.0 })
    {
        for (const auto v : allVariants)
        {
            auto stage = makeStage (v);
            stage->prepare (rate, 1);

            auto signal = loudSignal (rate, (int) (2.0 * rate));
            // Clipping here and again after the tone is added keeps every input sample within ±16.
            juce::FloatVectorOperations::clip (signal.data(), signal.data(), -16.0f, 16.0f, (int) signal.size());

            // A sine at 15 kHz (or as close to it as the rate allows) excites the air peak.
            const auto air = testsignals::sine (std::min (15000.0, 0.49 * rate), rate, (int) signal.size(), 4.0f);
            // At 22050 Hz the tone sits at 0.49 * 22050 = 10804.5 Hz rather than at 15 kHz.
            for (size_t i = 0; i < signal.size(); ++i)
                signal[i] = juce::jlimit (-16.0f, 16.0f, signal[i] + air[i]);

            const auto out = runStage (*stage, signal, 512);

            // finitePeak is compared with 200, so every output must be finite and stay below that
            // peak.
            EXPECT_LT (testsignals::finitePeak (out.data(), (int) out.size()), 200.0f) << nameOf (v) << " at " << rate;
        }
    }
}

TEST (DspTransformer, LevelFilterEndsAreTheTwoDesigns)
{
    const auto quiet = makeHighPassWithQ (48000.0, 2.9, 42.0);
    const auto loud = makeHighPassWithQ (48000.0, 2.2, 18.0);
    const auto signal = testsignals::noise (2000, 1.0f, 5);

    // Position 0 must reproduce the quiet design (Q 2.9 at 42 Hz), and position 1 the loud one (Q
    // 2.2 at 18 Hz).
    for (const double position : { 0.0, 1.0 })
    {
        InterpolatedIIRFilter moving;
        moving.setCoefficientRange (quiet, loud);

        juce::IIRFilter plain;
        plain.setCoefficients (position == 0.0 ? quiet : loud);

        for (const float x : signal)
        {
            const float expected = plain.processSingleSampleRaw (x);
            const float actual = moving.processSample (x, position);

            // The quiet end must match bit for bit, while the loud end may differ by up to 1e-5.
            if (position == 0.0)
                ASSERT_EQ (actual, expected);
            else
                ASSERT_NEAR (actual, expected, 1.0e-5f);
        }
    }
}
