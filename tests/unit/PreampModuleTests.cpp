#include "ModuleHarness.h"
#include "TestSignals.h"

#include "modules/preamp/Dorn500AudioProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using VantorDorn::Dorn500AudioProcessor;
using P = Dorn500AudioProcessor;

namespace
{
    constexpr double rate = 48000.0;

    void prepare (Dorn500AudioProcessor& module, int channels = 2, double sampleRate = rate, int blockSize = 512)
    {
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
using moduleharness::stateText;
using testsignals::identical;
using testsignals::noiseBuffer;

TEST (PreampModule, GainMappingIsSinglePrecisionDecibels)
{
    Dorn500AudioProcessor module;
    const auto& s = module.getSettings();

    module.setParameter (P::gainIndex, 0.5f);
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
    module.setParameter (P::polIndex, 0.49f);
    EXPECT_EQ (module.getParameter (P::polIndex), 0.0f);
}

TEST (PreampModule, ParameterTable)
{
    Dorn500AudioProcessor module;
    ASSERT_EQ (module.getNumParameters(), 17);

    const char* ids[] { "Gain", "Output", "Link", "HiBoost", "HiFreq", "LowBoost", "LowFreq", "Eq", "Pol",
                        "Analog", "LP", "LPSlope", "LPOn", "HP", "HPSlope", "HPOn", "Bypass" };
    const char* names[] { "Input gain", "Output level", "Link", "Hi boost", "Hi frequency", "Low boost",
                          "Low frequency", "EQ on", "Polarity", "Analog", "Lowpass frequency", "Lowpass slope",
                          "Low filter on", "Highpass frequency", "Highpass slope", "High filter on", "Bypass" };
    const float initial[] { 0.5f, 0.5f, 1, 0, 0.5f, 0, 0.5f, 1, 0, 1, 1, 0.25f, 0, 0, 0.25f, 0, 0 };
    const float defaults[] { 0.5f, 0.5f, 1, 0, 0.5f, 0, 0.5f, 1, 0, 1, 1, 0.25f, 0, 0, 0.25f, 0, 0 };

    for (int i = 0; i < 17; ++i)
    {
        SCOPED_TRACE (ids[i]);
        EXPECT_EQ (module.getParameterIdentifier (i), ids[i]);
        EXPECT_EQ (module.getParameterName (i), names[i]);
        EXPECT_EQ (module.getParameter (i), initial[i]);
        EXPECT_EQ (module.getParameterDefaultValue (i), defaults[i]);
        EXPECT_EQ (module.getParameterText (i), "");
    }

    for (const int outside : { -1, 17 })
    {
        EXPECT_EQ (module.getParameter (outside), 0.0f);
        EXPECT_EQ (module.getParameterDefaultValue (outside), 0.0f);
        EXPECT_EQ (module.getParameterName (outside), "");
        EXPECT_EQ (module.getParameterIdentifier (outside), "");
        module.setParameter (outside, 1.0f);
    }

    EXPECT_EQ (module.getSettings().internalScale.get(), 7.65);
    EXPECT_EQ (module.getName(), "Trivanta");
}

TEST (PreampModule, CleanPathOnlyRoundsTheInternalScale)
{
    Dorn500AudioProcessor module;
    prepare (module);
    makeClean (module);

    const auto input = noiseBuffer (2, 2048, 0.9f);
    auto buffer = input;
    runInBlocks (module, buffer);

    const float in = (float) 7.65, out = (float) (1.0 / 7.65);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (buffer.getSample (ch, i), (input.getSample (ch, i) * in) * out);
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

    EXPECT_NEAR (module.getLevel(), 0.5 / std::sqrt (2.0) / 2.0, 1e-3);

    // A low-pass far below the tone takes the level down with it.
    module.setParameter (P::lpIndex, 0.0f);
    module.setParameter (P::lpSlopeIndex, 1.0f);
    module.setParameter (P::lpOnIndex, 1.0f);
    buffer.copyFrom (0, 0, sine.data(), total);
    runInBlocks (module, buffer);
    EXPECT_LT (module.getLevel(), 1e-4f);
}

TEST (PreampModule, BypassLeavesTheInputAndTheLevelAlone)
{
    Dorn500AudioProcessor module;
    module.setPlayConfigDetails (1, 2, rate, 512);
    module.prepareToPlay (rate, 512);

    auto warmUp = noiseBuffer (2, 4096, 0.5f);
    runInBlocks (module, warmUp);
    const float level = module.getLevel();
    ASSERT_GT (level, 0.0f);

    module.setParameter (P::bypassIndex, 1.0f);
    module.setParameter (P::gainIndex, 1.0f);
    auto buffer = noiseBuffer (2, 2048, 0.5f);
    const auto input = buffer;
    runInBlocks (module, buffer);

    for (int i = 0; i < 2048; ++i)
    {
        ASSERT_EQ (buffer.getSample (0, i), input.getSample (0, i));
        ASSERT_EQ (buffer.getSample (1, i), 0.0f) << "extra outputs are cleared";
    }
    EXPECT_EQ (module.getLevel(), level);
}

TEST (PreampModule, AnalogCharacterIsFaintOnSilenceAndBoundedWhenDriven)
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

        juce::AudioBuffer<float> silence (2, (int) sampleRate);
        silence.clear();
        runInBlocks (module, silence);
        const float floor = silence.getMagnitude (0, silence.getNumSamples());
        EXPECT_GT (floor, 0.0f) << "noise and hum are added";
        EXPECT_LT (floor, 1e-4f);

        auto loud = noiseBuffer (2, (int) sampleRate, 8.0f);
        runInBlocks (module, loud);
        // Unclipped, the low boost alone would reach about 45.
        EXPECT_LT (testsignals::finitePeak (loud.getReadPointer (0), loud.getNumSamples()), 8.0f) << "soft clip at 16 / 7.65 ahead of the transformer";
        EXPECT_TRUE (std::isfinite (testsignals::finitePeak (loud.getReadPointer (1), loud.getNumSamples())));
    }
}

TEST (PreampModule, ProgramsAreClampedAndApplyAtOnce)
{
    Dorn500AudioProcessor module;
    prepare (module, 1);
    EXPECT_EQ (module.getNumPrograms(), 11);
    EXPECT_EQ (module.getProgramName (6), "FX- Compressed Telephone");
    EXPECT_EQ (module.getProgramName (11), "");

    module.setCurrentProgram (12);
    EXPECT_EQ (module.getCurrentProgram(), 10);
    EXPECT_EQ (module.getSettings().gain.get(), (double) 3.2270088f);
    module.setCurrentProgram (-1);
    EXPECT_EQ (module.getCurrentProgram(), 0);

    // The telephone program band-limits to about 580 Hz .. 4 kHz straight away.
    module.setCurrentProgram (6);
    module.setParameter (P::analogIndex, 0.0f);
    EXPECT_EQ (module.getParameter (P::lpSlopeIndex), 0.75f);
    EXPECT_EQ (module.getParameter (P::lpIndex), 0.7690156f);

    const auto through = [&] (float* s, int n)
    {
        juce::AudioBuffer<float> b (&s, 1, n);
        juce::MidiBuffer midi;
        module.processBlock (b, midi);
    };
    const double mid = testsignals::gainDbAt (through, 1500.0, rate);
    EXPECT_LT (testsignals::gainDbAt (through, 100.0, rate) - mid, -40.0);
    EXPECT_LT (testsignals::gainDbAt (through, 16000.0, rate) - mid, -30.0);
}

TEST (PreampModule, FactoryProgramsHoldSinglePrecisionGainsMirroredAroundZeroDecibels)
{
    Dorn500AudioProcessor module;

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

TEST (PreampModule, DefaultStateText)
{
    Dorn500AudioProcessor module;
    EXPECT_EQ (stateText (module),
               "<XVKDORN500SETTINGS Version=\"1.0.5\" Gain=\"0.5\" Output=\"0.5\" Link=\"1\" HiBoost=\"0\""
               " HiFreq=\"0.5\" LowBoost=\"0\" LowFreq=\"0.5\" Eq=\"1\" Pol=\"0\" Analog=\"1\" LP=\"1\""
               " LPSlope=\"0.25\" LPOn=\"0\" HP=\"0\" HPSlope=\"0.25\" HPOn=\"0\" Bypass=\"0\"/>");
}

TEST (PreampModule, StateRestoresEveryParameter)
{
    Dorn500AudioProcessor source;
    const float values[] { 0.3f, 0.8f, 0.0f, 0.6f, 1.0f, 0.25f, 0.0f, 0.0f, 1.0f, 0.0f, 0.42f, 1.0f, 1.0f, 0.17f, 0.5f, 1.0f, 1.0f };
    for (int i = 0; i < 17; ++i)
        source.setParameter (i, values[i]);

    juce::MemoryBlock block;
    source.getStateInformation (block);

    Dorn500AudioProcessor restored;
    restored.setStateInformation (block.getData(), (int) block.getSize());

    for (int i = 0; i < 17; ++i)
        EXPECT_NEAR (restored.getParameter (i), source.getParameter (i), 1e-6f) << restored.getParameterIdentifier (i);

    // Out-of-range values are clamped, other data changes nothing.
    Dorn500AudioProcessor other;
    const juce::String text ("<XVKDORN500SETTINGS Version=\"1.0.5\" HiFreq=\"3\" LP=\"-2\" Unknown=\"1\"/>");
    juce::MemoryBlock data;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (text), data);
    other.setStateInformation (data.getData(), (int) data.getSize());
    EXPECT_EQ (other.getParameter (P::hiFreqIndex), 1.0f);
    EXPECT_EQ (other.getParameter (P::lpIndex), 0.0f);
    EXPECT_EQ (other.getParameter (P::gainIndex), 0.5f);

    const char junk[] = "not a state";
    other.setStateInformation (junk, (int) sizeof (junk));
    EXPECT_EQ (other.getParameter (P::hiFreqIndex), 1.0f);
}

TEST (PreampModule, ReleaseKeepsTheStagesOnlyUnderVST3)
{
    for (const bool vst3 : { false, true })
    {
        SCOPED_TRACE (vst3);
        juce::AudioProcessor::setTypeOfNextNewPlugin (vst3 ? juce::AudioProcessor::wrapperType_VST3
                                                           : juce::AudioProcessor::wrapperType_Undefined);
        Dorn500AudioProcessor module;
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

        prepare (module, 1);
        makeClean (module);
        module.setParameter (P::gainIndex, 0.75f);
        module.releaseResources();

        auto buffer = noiseBuffer (1, 512, 0.1f);
        const auto input = buffer;
        runInBlocks (module, buffer);

        // Released stages: the audio passes untouched instead of being processed.
        EXPECT_EQ (identical (buffer, input), ! vst3);
    }
}

TEST (PreampModule, LongBlocksMatchAnnouncedBlocks)
{
    const auto input = noiseBuffer (2, 4096, 0.7f);

    const auto render = [&] (int announced)
    {
        Dorn500AudioProcessor module;
        prepare (module, 2, rate, announced);
        module.setParameter (P::analogIndex, 0.0f);
        module.setParameter (P::lowBoostIndex, 0.7f);
        module.setParameter (P::hiBoostIndex, 0.9f);
        module.setParameter (P::lpOnIndex, 1.0f);
        module.setParameter (P::lpIndex, 0.8f);
        module.setParameter (P::hpOnIndex, 1.0f);
        module.setParameter (P::hpIndex, 0.2f);
        auto buffer = input;
        runInBlocks (module, buffer, 2048);
        return buffer;
    };

    EXPECT_TRUE (identical (render (100), render (2048)));
}

TEST (PreampModule, SettersMayRunWhilePreparing)
{
    Dorn500AudioProcessor module;
    prepare (module);

    std::atomic<bool> done { false };
    std::thread setter ([&]
    {
        for (int i = 0; ! done.load(); ++i)
        {
            const float v = (float) (i % 100) / 100.0f;
            module.setParameter (P::hiBoostIndex, v);
            module.setParameter (P::lowBoostIndex, v);
            module.setParameter (P::lpIndex, v);
            module.setParameter (P::hpSlopeIndex, v);
            module.setCurrentProgram (i % 11);
        }
    });

    for (int i = 0; i < 200; ++i)
    {
        module.prepareToPlay (i % 2 == 0 ? 44100.0 : 96000.0, 256 + i);
        module.releaseResources();
    }

    done = true;
    setter.join();

    // Once the race is over, a program selected afterwards sounds exactly as
    // on a module that never saw it.
    Dorn500AudioProcessor fresh;
    for (auto* m : { &module, &fresh })
    {
        m->setCurrentProgram (5);
        m->setParameter (P::analogIndex, 0.0f); // no noise, so the outputs can match bit for bit
        prepare (*m);
    }

    auto raced = noiseBuffer (2, 4096, 0.5f);
    auto expected = raced;
    runInBlocks (module, raced);
    runInBlocks (fresh, expected);
    EXPECT_TRUE (identical (raced, expected));
    EXPECT_EQ (stateText (module), stateText (fresh));
}
