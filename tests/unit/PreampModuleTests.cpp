/*
 * Tests the preamp module through its parameters and processBlock: how normalised values map to
 * decibel gains, how stepped and boolean parameters round, and how polarity, output level,
 * metering, bypass, soft clipping and factory programs behave. prepare() sets the channel layout
 * before prepareToPlay, and makeClean() switches off the saturator, EQ and both filters so that
 * only linear gains remain. Audio runs through moduleharness::runInBlocks.
 */
#include "ModuleHarness.h"
#include "TestSignals.h"

#include "modules/preamp/Dorn500AudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

using VantorDorn::Dorn500AudioProcessor;
using P = Dorn500AudioProcessor;

namespace
{
    constexpr double rate = 48000.0;

    void prepare (Dorn500AudioProcessor& module, int channels = 2, double sampleRate = rate, int blockSize = 512)
    {
        // The channel layout must be set before prepareToPlay so the module prepares a state for
        // each channel.
        module.setPlayConfigDetails (channels, channels, sampleRate, blockSize);
        module.prepareToPlay (sampleRate, blockSize);
    }

    /** Turns everything off that colours the sound. */
    void makeClean (Dorn500AudioProcessor& module)
    {
        module.setParameter (P::analogIndex, 0.0f);
        module.setParameter (P::eqIndex, 0.0f);
        module.setParameter (P::lpOnIndex, 0.0f);
        module.setParameter (P::hpOnIndex, 0.0f);
    }
} // namespace

using moduleharness::runInBlocks;
using testsignals::noiseBuffer;

TEST (PreampModule, GainMappingIsSinglePrecisionDecibels)
{
    Dorn500AudioProcessor module;
    const auto& s = module.getSettings();

    module.setParameter (P::gainIndex, 0.5f);
    // Normalised values map linearly in decibels over ±24 dB: 0.5 gives exactly 1.0, 0 gives
    // 10^-1.2 ≈ 0.0630957 (-24 dB) and 1 gives 10^1.2 (+24 dB).
    EXPECT_EQ (s.gain.get(), 1.0);
    EXPECT_EQ (module.getParameter (P::gainIndex), 0.5f);

    module.setParameter (P::gainIndex, 0.0f);
    EXPECT_NEAR (s.gain.get(), 0.0630957, 1e-7);

    module.setParameter (P::outputIndex, 1.0f);
    EXPECT_EQ (s.output.get(), (double) 15.848933f) << "10^1.2 taken in float";
    EXPECT_NE (s.output.get(), (double) 15.848932f);
    EXPECT_NEAR (module.getParameter (P::outputIndex), 1.0f, 1e-6f);

    // Below the -100 dB floor the gain is exactly 0; it reads back as the
    // bottom of the range, never as a value a host would reject.
    module.setParameter (P::gainIndex, -2.0f);
    EXPECT_EQ (s.gain.get(), 0.0);
    EXPECT_EQ (module.getParameter (P::gainIndex), 0.0f);
}

TEST (PreampModule, SteppedParametersRoundAtTheHalfStep)
{
    struct Case
    {
        int index;
        float value, reported;
    };

    // Slopes step by 0.25 and frequency indices by 0.5, each rounding at the half step: 0.375 →
    // 0.5 but 0.374 → 0.25. Values below 0 read back as 0, while 2.0 is kept as given.
    const Case cases[] {
        { P::lpSlopeIndex, 0.375f, 0.5f }, { P::lpSlopeIndex, 0.374f, 0.25f }, { P::hpSlopeIndex, 0.375f, 0.5f },
        { P::hpSlopeIndex, 0.374f, 0.25f }, { P::hpSlopeIndex, 1.0f, 1.0f },   { P::hiFreqIndex, 0.25f, 0.5f },
        { P::hiFreqIndex, 0.24f, 0.0f },    { P::lowFreqIndex, 0.75f, 1.0f },  { P::lowFreqIndex, -0.3f, 0.0f },
        { P::hiFreqIndex, 2.0f, 2.0f }, // beyond the range: stored, the stage falls back to 6 kHz
    };

    for (const auto& c : cases)
    {
        Dorn500AudioProcessor module;
        module.setParameter (c.index, c.value);
        EXPECT_EQ (module.getParameter (c.index), c.reported) << c.index << " " << c.value;
    }

    Dorn500AudioProcessor module;
    module.setParameter (P::bypassIndex, 0.01f);
    EXPECT_EQ (module.getParameter (P::bypassIndex), 1.0f) << "bypass is any non-zero value";
    // Polarity rounds at 0.5, so 0.49 reads back as off.
    module.setParameter (P::polIndex, 0.49f);
    EXPECT_EQ (module.getParameter (P::polIndex), 0.0f);
}

TEST (PreampModule, PolarityAndOutputLevel)
{
    Dorn500AudioProcessor module;
    prepare (module, 1);
    makeClean (module);
    module.setParameter (P::polIndex, 1.0f);
    module.setParameter (P::outputIndex, 0.75f);      // +12 dB
    module.setParameter (P::gainIndex, 0.375f);       // -6 dB

    const auto input = noiseBuffer (1, 1024, 0.3f);
    auto buffer = input;
    runInBlocks (module, buffer);

    // Output +12 dB and gain -6 dB give a net +6 dB, inverted: each sample ratio must be
    // -10^(6/20) ≈ -1.995.
    const double expected = -std::pow (10.0, 6.0 / 20.0);
    for (int i = 1; i < 1024; i += 37)
        EXPECT_NEAR (buffer.getSample (0, i) / input.getSample (0, i), expected, 1e-5);
}

TEST (PreampModule, LevelFollowsTheFilteredSignalAveragedOverChannels)
{
    Dorn500AudioProcessor module;
    prepare (module);
    makeClean (module);
    module.setParameter (P::outputIndex, 0.0f); // output gain is not metered

    const int total = (int) rate * 3;
    juce::AudioBuffer<float> buffer (2, total);
    buffer.clear();
    const auto sine = testsignals::sine (1000.0, rate, total, 0.5f);
    buffer.copyFrom (0, 0, sine.data(), total);
    runInBlocks (module, buffer);

    // A 0.5 sine on the left with the right channel silent has an RMS of 0.5/√2 ≈ 0.354; averaged
    // over two channels, that is ≈ 0.177.
    EXPECT_NEAR (module.getLevel(), 0.5 / std::sqrt (2.0) / 2.0, 1e-3);

    // A low-pass far below the tone takes the level down with it.
    module.setParameter (P::lpIndex, 0.0f);
    // The lowest low-pass corner at the top slope setting leaves almost nothing of the 1 kHz tone,
    // so the level drops below 1e-4.
    module.setParameter (P::lpSlopeIndex, 1.0f);
    module.setParameter (P::lpOnIndex, 1.0f);
    buffer.copyFrom (0, 0, sine.data(), total);
    runInBlocks (module, buffer);
    EXPECT_LT (module.getLevel(), 1e-4f);
}

TEST (PreampModule, BypassLeavesTheLevelAlone)
{
    Dorn500AudioProcessor module;
    // One input and two outputs; the level from warm-up must stay exactly as it was while
    // bypassed, even after the gain changes.
    module.setPlayConfigDetails (1, 2, rate, 512);
    module.prepareToPlay (rate, 512);

    auto warmUp = noiseBuffer (2, 4096, 0.5f);
    runInBlocks (module, warmUp);
    const float level = module.getLevel();
    ASSERT_GT (level, 0.0f);

    module.setParameter (P::bypassIndex, 1.0f);
    module.setParameter (P::gainIndex, 1.0f);
    auto buffer = noiseBuffer (2, 2048, 0.5f);
    runInBlocks (module, buffer);
    EXPECT_EQ (module.getLevel(), level);
}

TEST (PreampModule, DrivenHardTheSoftClipBoundsTheOutput)
{
    for (const double sampleRate : { 22050.0, 48000.0 })
    {
        SCOPED_TRACE (sampleRate);
        Dorn500AudioProcessor module;
        prepare (module, 2, sampleRate);

        // Everything on, filters at the top of their range (at or above Nyquist for 22.05 kHz).
        module.setParameter (P::hiBoostIndex, 1.0f);
        module.setParameter (P::hiFreqIndex, 1.0f);
        module.setParameter (P::lowBoostIndex, 1.0f);
        module.setParameter (P::lpSlopeIndex, 1.0f);
        module.setParameter (P::lpOnIndex, 1.0f);
        module.setParameter (P::hpIndex, 0.1f);
        module.setParameter (P::hpOnIndex, 1.0f);

        // Noise of 8 with every boost at full; the 22050 Hz run puts the filter corners at or
        // above Nyquist. Only the left channel is held under 8, and the right channel must stay
        // finite.
        auto loud = noiseBuffer (2, (int) sampleRate, 8.0f);
        runInBlocks (module, loud);
        // Unclipped, the low boost alone would reach about 45.
        EXPECT_LT (testsignals::finitePeak (loud.getReadPointer (0), loud.getNumSamples()), 8.0f) << "soft clip at 16 / 7.65 ahead of the transformer";
        EXPECT_TRUE (std::isfinite (testsignals::finitePeak (loud.getReadPointer (1), loud.getNumSamples())));
    }
}

TEST (PreampModule, ProgramsApplyAtOnce)
{
    Dorn500AudioProcessor module;
    prepare (module, 1);

    // Past the end: the last program, its gain exactly.
    module.setCurrentProgram (12);
    // Program 12 lies past the last program, so the last program is used; its gain is exactly the
    // float constant widened to double.
    EXPECT_EQ (module.getSettings().gain.get(), (double) 3.2270088f);

    // The telephone program band-limits to about 580 Hz .. 4 kHz straight away.
    module.setCurrentProgram (6);
    // The saturator is switched off so that the band-limit measurements are linear.
    module.setParameter (P::analogIndex, 0.0f);
    EXPECT_EQ (module.getParameter (P::lpSlopeIndex), 0.75f);
    EXPECT_EQ (module.getParameter (P::lpIndex), 0.7690156f);

    const auto through = [&] (float* s, int n)
    {
        // This AudioBuffer refers to the caller's samples rather than copying them, so
        // processBlock writes back into s.
        juce::AudioBuffer<float> b (&s, 1, n);
        juce::MidiBuffer midi;
        module.processBlock (b, midi);
    };
    const double mid = testsignals::gainDbAt (through, 1500.0, rate);
    // Rejection is taken relative to 1.5 kHz: more than 40 dB down at 100 Hz and more than 30 dB
    // down at 16 kHz.
    EXPECT_LT (testsignals::gainDbAt (through, 100.0, rate) - mid, -40.0);
    EXPECT_LT (testsignals::gainDbAt (through, 16000.0, rate) - mid, -30.0);
}

TEST (PreampModule, FactoryProgramsHoldSinglePrecisionGainsMirroredAroundZeroDecibels)
{
    Dorn500AudioProcessor module;
    EXPECT_EQ (module.getSettings().internalScale.get(), 7.65) << "a new module too";

    // The eleven factory programs each hold float-exact gains, and their normalised gain and
    // output add up to 1. Since 0.5 is 0 dB, the gain's decibels are the negative of the output's.
    for (int i = 0; i < 11; ++i)
    {
        SCOPED_TRACE (i);
        module.setCurrentProgram (i);
        const auto& s = module.getSettings();

        for (const double g : { s.gain.get(), s.output.get() })
            EXPECT_EQ (g, (double) (float) g);

        EXPECT_NEAR (module.getParameter (P::gainIndex) + module.getParameter (P::outputIndex), 1.0f, 1e-6f);
        EXPECT_TRUE (s.link && s.eq && s.analog && ! s.pol && ! s.bypass);
        EXPECT_EQ (s.internalScale.get(), 7.65);
    }
}

