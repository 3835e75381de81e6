/*
 * Tests the whole VantorCuvoAudioProcessor module through its flat parameter interface. Band
 * parameters are addressed by set and parameter, where set 0 is stereo, 1 mid and 2 side. Module
 * sets the play configuration and the analog switch before prepareToPlay. Its stereo helper feeds
 * correlated (sign +1) or anti-correlated (sign -1) material, so one call probes the mid set alone
 * or the side set alone. The tests cover mid/side routing, how values are stepped on readback, the
 * pad law, programs, state restore, and how a one-channel instance refuses mid/side until the host
 * re-prepares it.
 */
#include "ModuleHarness.h"
#include "TestSignals.h"

#include "modules/eq/VantorCuvoAudioProcessor.h"

#include <gtest/gtest.h>

using VantorCUVO::VantorCuvoAudioProcessor;
using P = VantorCuvoAudioProcessor;

namespace
{
    constexpr double rate = 48000.0;

    /** Parameter index of a band parameter in the stereo (0), mid (1) or side (2) set. */
    constexpr int in (int set, int parameter) { return set * P::parametersPerSet + parameter; }

    /** A prepared module with the given channel count. */
    struct Module
    {
        explicit Module (int channels, int blockSize = 512, bool analog = false, int outputs = -1)
        {
            // A negative outputs count means as many outputs as inputs.
            eq.setPlayConfigDetails (channels, outputs < 0 ? channels : outputs, rate, blockSize);
            // The analog switch is set before prepareToPlay, so the prepare already sees it.
            eq.setParameter (P::analogParam, analog ? 1.0f : 0.0f);
            eq.prepareToPlay (rate, blockSize);
        }

        /** Feeds a mono signal as L = s, R = sign * s and hands back the left output. */
        testsignals::MonoProcess stereo (float sign)
        {
            return [this, sign] (float* s, int n)
            {
                // Sign +1 gives pure mid (R = L) and sign -1 pure side with zero mid, so the left
                // output shows one set's curve alone.
                juce::AudioBuffer<float> buffer (2, n);
                for (int i = 0; i < n; ++i)
                {
                    buffer.setSample (0, i, s[i]);
                    buffer.setSample (1, i, sign * s[i]);
                }
                // The whole chunk handed in by the measuring code goes through the module as one
                // block.
                moduleharness::runInBlocks (eq, buffer, n);
                std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + n, s);
            };
        }

        VantorCuvoAudioProcessor eq;
    };

    /** A non-neutral mid and side setting, to see both sets at work. */
    void shapeMidAndSide (VantorCuvoAudioProcessor& eq)
    {
        eq.setParameter (in (1, P::hiBoostParam), 0.8f);
        eq.setParameter (in (1, P::loAttenParam), 0.4f);
        eq.setParameter (in (1, P::padParam), 0.7f);
        eq.setParameter (in (2, P::loBoostParam), 0.6f);
        eq.setParameter (in (2, P::hiAttenParam), 0.9f);
        eq.setParameter (in (2, P::hiFreqParam), 1.0f);
    }
} // namespace

using moduleharness::runInBlocks;
using testsignals::identical;
using testsignals::maxDifference;
using testsignals::noiseBuffer;

TEST (EqModule, MidSideWithNeutralBandsReturnsLeftAndRight)
{
    Module m (2);
    // 0.5 maps to activeChannel 1, one of the two mid/side selectors.
    m.eq.setParameter (P::activeChannelParam, 0.5f);
    EXPECT_EQ (m.eq.getSettings().activeChannel.get(), 1);

    const auto input = noiseBuffer (2, 2048, 0.5f);
    auto buffer = input;
    runInBlocks (m.eq, buffer);
    // With all bands neutral, encoding to mid/side and back only adds rounding, held below 3e-7.
    EXPECT_LT (maxDifference (buffer, input), 3e-7f);
}

TEST (EqModule, MidAndSideSetsShapeOnlyTheirOwnSignal)
{
    Module m (2);
    m.eq.setParameter (P::activeChannelParam, 1.0f);

    // Boost 6 kHz in the side set only: a centred signal is untouched, a
    // pure side signal gets the boost.
    m.eq.setParameter (in (2, P::hiBoostParam), 1.0f);
    m.eq.setParameter (in (2, P::hiQParam), 1.0f);
    EXPECT_NEAR (testsignals::gainDbAt (m.stereo (1.0f), 6000.0, rate), 0.0, 1e-4);
    // Only the side set is boosted, so only the anti-correlated feed shows the 6.5 dB peak.
    EXPECT_NEAR (testsignals::gainDbAt (m.stereo (-1.0f), 6000.0, rate), 6.5, 0.02);

    // The stereo set does nothing in mid/side mode.
    m.eq.setParameter (in (0, P::padParam), 0.0f);
    EXPECT_NEAR (testsignals::gainDbAt (m.stereo (1.0f), 6000.0, rate), 0.0, 1e-4);
}

TEST (EqModule, BothMidSideSelectorsSoundTheSame)
{
    juce::AudioBuffer<float> outputs[2];

    for (int shown = 1; shown <= 2; ++shown)
    {
        Module m (2);
        shapeMidAndSide (m.eq);
        // shown 1 and 2 give activeChannel values 0.5 and 1.0.
        m.eq.setParameter (P::activeChannelParam, (float) shown * 0.5f);
        outputs[shown - 1] = noiseBuffer (2, 4096, 0.5f);
        runInBlocks (m.eq, outputs[shown - 1]);
    }

    EXPECT_TRUE (identical (outputs[0], outputs[1]));
    // Compares against a freshly made noise buffer, which the identical-output check above relies
    // on being the same input both times.
    EXPECT_GT (maxDifference (outputs[0], noiseBuffer (2, 4096, 0.5f)), 0.01f) << "the sets must be doing something";
}

TEST (EqModule, SteppedAndPadValuesReadBack)
{
    struct Case
    {
        int parameter;
        float value, expected;
    };

    Module m (2);

    for (const int set : { 0, 1, 2 })
    {
        for (const auto& c : { Case { P::padParam, 0.0f, 0.0f }, Case { P::padParam, 0.5f, 0.5f },
                               Case { P::padParam, 1.0f, 1.0f }, Case { P::hiFreqParam, 0.5f, 0.5f },
                               Case { P::hiFreqParam, 0.58f, 0.5f }, Case { P::hiFreqParam, 0.59f, 4.0f / 6.0f },
                               Case { P::hiAttenFreqParam, 0.74f, 0.5f }, Case { P::hiAttenFreqParam, 0.75f, 1.0f },
                               Case { P::loFreqParam, 0.24f, 0.0f }, Case { P::hiQParam, 0.3f, 0.3f } })
        {
            // hiFreq reads back in steps of 1/6: 0.58 × 6 = 3.48 rounds to step 3 (0.5), 0.59 × 6
            // = 3.54 to step 4 (4/6). hiAttenFreq steps by 1/2, so 0.74 reads 0.5 and 0.75 reads
            // 1.0.
            m.eq.setParameter (in (set, c.parameter), c.value);
            EXPECT_FLOAT_EQ (m.eq.getParameter (in (set, c.parameter)), c.expected)
                << "set " << set << ", parameter " << c.parameter << " = " << c.value;
        }
    }

    for (const auto& c : { Case { P::analogParam, 0.49f, 0.0f }, Case { P::analogParam, 0.5f, 1.0f },
                           Case { P::onParam, 0.2f, 0.0f }, Case { P::activeChannelParam, 0.3f, 0.5f },
                           Case { P::activeChannelParam, 0.8f, 1.0f }, Case { 30, 1.0f, 0.0f }, Case { -1, 1.0f, 0.0f } })
    {
        // The analog switch flips at 0.5, and indices 30 and -1 read back 0 even after being set
        // to 1.
        m.eq.setParameter (c.parameter, c.value);
        EXPECT_FLOAT_EQ (m.eq.getParameter (c.parameter), c.expected) << c.parameter << " = " << c.value;
    }
}

TEST (EqModule, PadSetsTheInputLevel)
{
    for (const auto& [value, db] : { std::pair { 0.0f, -20.0 }, std::pair { 0.5f, -10.0 }, std::pair { 0.9f, -2.0 } })
    {
        Module m (2);
        m.eq.setParameter (in (0, P::padParam), value);
        // Pad follows -20 × (1 - value) dB: 0.9 gives -2 dB. The right channel is fed at 0.3 times
        // the left, which in stereo mode leaves the left output alone.
        EXPECT_NEAR (testsignals::gainDbAt (m.stereo (0.3f), 1000.0, rate), db, 1e-4);
    }
}

TEST (EqModule, OneChannelInstancesStayStereo)
{
    Module m (1);
    m.eq.setParameter (P::activeChannelParam, 1.0f);
    // On one channel the selector is held at 0 whatever is set, and neither program 7 nor a
    // restored state overrides this.
    EXPECT_EQ (m.eq.getParameter (P::activeChannelParam), 0.0f);

    m.eq.setCurrentProgram (7);
    EXPECT_EQ (m.eq.getParameter (P::activeChannelParam), 0.0f);

    // Restoring a mid/side state keeps it stereo too.
    Module stereo (2);
    stereo.eq.setCurrentProgram (7);
    juce::MemoryBlock state;
    stereo.eq.getStateInformation (state);
    m.eq.setCurrentProgram (0);
    m.eq.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (m.eq.getParameter (P::activeChannelParam), 0.0f);
    // The restored side-set bandwidth still comes through even though the mode stays stereo.
    EXPECT_FLOAT_EQ (m.eq.getParameter (in (2, P::hiQParam)), 0.732f);
}

TEST (EqModule, MidSideChangesOnOneChannelWaitForThePrepare)
{
    Module m (1);
    m.eq.setParameter (in (1, P::hiBoostParam), 1.0f);
    m.eq.setParameter (in (1, P::hiQParam), 1.0f);

    // The host turns the instance stereo: until it prepares, the mid stage
    // still has its old curve.
    m.eq.setPlayConfigDetails (2, 2, rate, 512);
    m.eq.setParameter (P::activeChannelParam, 0.5f);
    // Before the prepare, selecting mid on the new stereo layout still yields a flat mid response.
    EXPECT_NEAR (testsignals::gainDbAt (m.stereo (1.0f), 6000.0, rate), 0.0, 1e-4);

    m.eq.prepareToPlay (rate, 512);
    // The selector is set again after prepareToPlay, and only then does the mid boost reach 6.5
    // dB.
    m.eq.setParameter (P::activeChannelParam, 0.5f);
    EXPECT_NEAR (testsignals::gainDbAt (m.stereo (1.0f), 6000.0, rate), 6.5, 0.02);
}

TEST (EqModule, ProgramSevenWidensWithTheSideSet)
{
    Module m (2, 512, false);
    m.eq.setCurrentProgram (7);
    // The analog switch is forced off after loading the program, so the gains below are measured
    // on the linear path.
    m.eq.setParameter (P::analogParam, 0.0f);

    EXPECT_EQ (m.eq.getCurrentProgram(), 7);
    EXPECT_EQ (m.eq.getParameter (P::activeChannelParam), 1.0f);

    struct Case
    {
        int index;
        float expected;
    };

    for (const auto& c : { Case { in (2, P::hiAttenFreqParam), 1.0f }, Case { in (2, P::hiBoostParam), 0.141f },
                           Case { in (2, P::hiFreqParam), 0.0f }, Case { in (2, P::hiQParam), 0.732f },
                           Case { in (2, P::loFreqParam), 1.0f }, Case { in (2, P::padParam), 1.0f - 0.96f / 20.0f },
                           Case { in (1, P::hiAttenFreqParam), 1.0f }, Case { in (1, P::hiBoostParam), 0.0f },
                           Case { in (1, P::padParam), 1.0f }, Case { in (0, P::hiAttenFreqParam), 0.5f },
                           Case { in (0, P::hiQParam), 0.5f } })
        EXPECT_NEAR (m.eq.getParameter (c.index), c.expected, 1e-6f) << c.index;

    // Centred material passes; the sides get the 3 kHz lift less the pad:
    // +1.67 dB - 0.96 dB.
    EXPECT_NEAR (testsignals::gainDbAt (m.stereo (1.0f), 3000.0, rate), 0.0, 1e-4);
    // The side pad is 1 - 0.96/20, which under the -20 × (1 - value) law is -0.96 dB, leaving 1.67
    // - 0.96 = 0.71 dB net.
    EXPECT_NEAR (testsignals::gainDbAt (m.stereo (-1.0f), 3000.0, rate), 0.71, 0.02);
}

TEST (EqModule, TheLastProgramSetsItsOwnBandwidth)
{
    Module m (2);
    m.eq.setCurrentProgram (25);
    EXPECT_NEAR (m.eq.getParameter (in (0, P::hiQParam)), 0.8012656f, 1e-7f);
}

TEST (EqModule, AnalogPathClipsBeforeTheTransformer)
{
    Module m (2, 512, true);
    juce::AudioBuffer<float> buffer (2, 9600);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            buffer.setSample (c, i, 20.0f * (float) std::sin (i * 0.05));
    runInBlocks (m.eq, buffer);

    // +26 dBFS in, at most the headroom (about +6.4 dBFS) plus what the
    // transformer adds out.
    EXPECT_LT (buffer.getMagnitude (0, buffer.getNumSamples()), 4.0f);
    // A 20-amplitude sine is about +26 dBFS, and the output peak must land between 1 and 4.
    EXPECT_GT (buffer.getMagnitude (0, buffer.getNumSamples()), 1.0f);
}

