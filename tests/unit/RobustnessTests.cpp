/*
 * Tests that the three modules and the channel strip survive harsh input and odd host behaviour:
 * bursts of NaN, infinity or overflowing samples, unprepared or released processing, random call
 * sequences, and sample rates up to 384 kHz. The helpers in the anonymous namespace pick a unit by
 * enum, build it, switch its analog parameter and prepare it, always in the order
 * setPlayConfigDetails, setAnalog, prepareToPlay. The tests then push audio through
 * moduleharness::runInBlocks or processBlock and check the buffers for non-finite samples,
 * recovery time or gain.
 */
#include "ModuleHarness.h"
#include "TestSignals.h"

#include "dsp/NonFinite.h"
#include "dsp/TransformerStages.h"
#include "shell/ChannelStripAudioProcessor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <random>

using namespace trivanta;

namespace
{
    // strip stands for ChannelStripAudioProcessor, which holds one of each of the other three.
    enum class Unit { preamp, compressor, eq, strip };

    const Unit allUnits[] { Unit::preamp, Unit::compressor, Unit::eq, Unit::strip };
    // Only the three separate modules, for the tests that do not involve the strip.
    const Unit allModules[] { Unit::preamp, Unit::compressor, Unit::eq };

    // Gives the label used in SCOPED_TRACE messages and printed results; any value not listed
    // falls to "strip".
    const char* nameOf (Unit unit)
    {
        switch (unit)
        {
            case Unit::preamp:     return "preamp";
            case Unit::compressor: return "compressor";
            case Unit::eq:         return "eq";
            default:               return "strip";
        }
    }

    // Each call returns a fresh, unprepared instance that the caller owns.
    std::unique_ptr<juce::AudioProcessor> make (Unit unit)
    {
        switch (unit)
        {
            case Unit::preamp:     return std::make_unique<VantorDorn::Dorn500AudioProcessor>();
            case Unit::compressor: return std::make_unique<VantorPelk::PelkAudioProcessor>();
            case Unit::eq:         return std::make_unique<VantorCUVO::VantorCuvoAudioProcessor>();
            default:               return std::make_unique<ChannelStripAudioProcessor>();
        }
    }

    // Writes 1 or 0 to each module's own analog parameter index through
    // ModuleProcessor::setParameter. For the strip it sets all three inner modules, so "analog
    // off" switches the whole chain.
    void setAnalog (juce::AudioProcessor& processor, Unit unit, bool on)
    {
        const float value = on ? 1.0f : 0.0f;
        const auto preamp = [&] (ModuleProcessor& p) { p.setParameter (VantorDorn::Dorn500AudioProcessor::analogIndex, value); };
        const auto compressor = [&] (ModuleProcessor& p) { p.setParameter (VantorPelk::PelkAudioProcessor::analogOnParam, value); };
        const auto eq = [&] (ModuleProcessor& p) { p.setParameter (VantorCUVO::VantorCuvoAudioProcessor::analogParam, value); };
        // The cast is valid only when processor came from make with the same unit, so it is used
        // only in the three module cases.
        const auto module = [&processor]() -> ModuleProcessor& { return static_cast<ModuleProcessor&> (processor); };

        switch (unit)
        {
            case Unit::preamp:     preamp (module()); break;
            case Unit::compressor: compressor (module()); break;
            case Unit::eq:         eq (module()); break;
            default:
            {
                auto& strip = static_cast<ChannelStripAudioProcessor&> (processor);
                preamp (strip.getPreamp());
                compressor (strip.getCompressor());
                eq (strip.getEq());
            }
        }
    }

    // The analog setting goes in after the play configuration and before prepareToPlay, so it is
    // already set when preparation runs.
    std::unique_ptr<juce::AudioProcessor> prepared (Unit unit, int channels, double rate, int block, bool analog = true)
    {
        auto processor = make (unit);
        processor->setPlayConfigDetails (channels, channels, rate, block);
        setAnalog (*processor, unit, analog);
        processor->prepareToPlay (rate, block);
        return processor;
    }

    // A channel counts as non-finite when testsignals::finitePeak reports infinity for it; that is
    // the only signal this helper checks.
    bool allFinite (const juce::AudioBuffer<float>& buffer)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            if (testsignals::finitePeak (buffer.getReadPointer (c), buffer.getNumSamples()) == std::numeric_limits<float>::infinity())
                return false;
        return true;
    }
} // namespace

//==============================================================================
TEST (NonFiniteGuard, FindsOnlyNaNAndInfinity)
{
    // These are edge cases that must not be flagged: both zeros, subnormals, and the largest
    // finite magnitudes.
    const float finite[] { 0.0f, -0.0f, 1.0e-45f, -1.0e-40f, 1.0f, -3.0e38f,
                           std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest() };
    std::vector<float> block (std::begin (finite), std::end (finite));
    // The copy is compared with memcmp rather than float equality, so a sign change of -0.0 or a
    // rewritten subnormal would also fail.
    const auto untouched = block;

    EXPECT_TRUE (xvk::allFinite (block.data(), (int) block.size()));
    // silenceNonFinite reports whether it changed anything, so it must return false on an
    // all-finite block.
    EXPECT_FALSE (xvk::silenceNonFinite (block.data(), (int) block.size()));
    EXPECT_EQ (std::memcmp (block.data(), untouched.data(), block.size() * sizeof (float)), 0);

    // Covers both NaN kinds, a negated NaN, and both infinities.
    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::signaling_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity() })
    {
        // The bad value goes into each position in turn, so the first and last samples are covered
        // too.
        for (size_t at = 0; at < block.size(); ++at)
        {
            auto dirty = untouched;
            dirty[at] = bad;
            EXPECT_FALSE (xvk::allFinite (dirty.data(), (int) dirty.size()));
            EXPECT_TRUE (xvk::silenceNonFinite (dirty.data(), (int) dirty.size()));

            for (size_t i = 0; i < dirty.size(); ++i)
                EXPECT_EQ (dirty[i], i == at ? 0.0f : untouched[i]) << bad << " at " << at;
        }
    }

    // allFiniteValues takes a mix of float and double arguments; one non-finite argument makes it
    // false.
    EXPECT_TRUE (xvk::allFiniteValues (1.0, -2.0f, 1.0e300));
    EXPECT_FALSE (xvk::allFiniteValues (1.0, std::numeric_limits<double>::infinity()));
    EXPECT_FALSE (xvk::allFiniteValues (std::numeric_limits<float>::quiet_NaN(), 0.0));
}

//==============================================================================
namespace
{
    /** How a burst looks: NaN with a few infinities (a faulty plug-in ahead),
        or the largest finite values (which overflow inside the modules). */
    enum class Burst { nonFinite, overflowing };

    /** Noise at -20 dBFS RMS with a 10 ms burst at 0.5 s, or without. */
    juce::AudioBuffer<float> burstSignal (double rate, int numSamples, bool withBurst, Burst kind)
    {
        // A uniform signal with peak 0.1·√3 ≈ 0.173 has an RMS of 0.1, which is -20 dBFS.
        auto buffer = testsignals::noiseBuffer (2, numSamples, 0.1f * std::sqrt (3.0f));

        if (withBurst)
        {
            // At 48 kHz the burst covers samples 24000 to 24479, so it ends at 24480, the burstEnd
            // the recovery test uses.
            const int start = (int) (0.5 * rate), length = (int) (0.01 * rate);

            for (int c = 0; c < 2; ++c)
            {
                for (int i = start; i < start + length; ++i)
                {
                    // One sample in three is negative, so the burst is not all one polarity.
                    const float sign = (i % 3 == 0) ? -1.0f : 1.0f;

                    if (kind == Burst::overflowing)
                        buffer.setSample (c, i, sign * std::numeric_limits<float>::max());
                    else
                        buffer.setSample (c, i, (i - start) % 97 == 5 ? sign * std::numeric_limits<float>::infinity()
                                                                     : std::numeric_limits<float>::quiet_NaN());
                }
            }
        }

        return buffer;
    }

    /** Time after the end of the burst from which every 10 ms window of the
        output is within toleranceDb of the render without the burst. */
    double recoverySeconds (const juce::AudioBuffer<float>& dirty, const juce::AudioBuffer<float>& clean,
                            double rate, int burstEnd, double toleranceDb)
    {
        const int window = (int) (0.01 * rate);
        // Starting at burstEnd means a render that matches everywhere gives 0 seconds.
        int lastBad = burstEnd;

        for (int c = 0; c < clean.getNumChannels(); ++c)
        {
            for (int start = burstEnd; start + window <= clean.getNumSamples(); start += window)
            {
                const double a = testsignals::rms (dirty.getReadPointer (c, start), window);
                const double b = testsignals::rms (clean.getReadPointer (c, start), window);

                // The negated comparison also counts a NaN or infinite ratio as a mismatch, for
                // example when the clean window is silent.
                if (! (std::abs (testsignals::toDb (a / b)) <= toleranceDb))
                    lastBad = std::max (lastBad, start + window);
            }
        }

        // For example, if the last failing window ends at 27360, the result is (27360 − 24480) /
        // 48000 = 0.06 s.
        return (lastBad - burstEnd) / rate;
    }
} // namespace

TEST (NonFiniteInput, ABurstCountsAsSilenceAndEveryModuleRecovers)
{
    // Stated recovery: from 50 ms after the burst of NaN, the level matches a
    // render without it (10 ms windows within 0.5 dB). An overflowing burst is
    // loud content the compressor reacts to, so it is allowed its release
    // time, up to 0.5 s.
    const double rate = 48000.0;
    const int numSamples = (int) (2.0 * rate);
    // This must equal start plus length in burstSignal at this rate (24000 + 480).
    const int burstEnd = (int) (0.51 * rate);

    for (const auto kind : { Burst::nonFinite, Burst::overflowing })
    {
        for (const auto unit : allUnits)
        {
            for (const bool analog : { true, false })
            {
                SCOPED_TRACE (std::string (nameOf (unit)) + (analog ? ", analog on" : ", analog off")
                              + (kind == Burst::nonFinite ? ", NaN burst" : ", overflowing burst"));

                auto clean = burstSignal (rate, numSamples, false, kind);
                auto dirty = burstSignal (rate, numSamples, true, kind);

                // Each render gets its own freshly prepared instance, so no state carries over
                // from one render to the other.
                moduleharness::runInBlocks (*prepared (unit, 2, rate, 512, analog), clean);
                moduleharness::runInBlocks (*prepared (unit, 2, rate, 512, analog), dirty);

                // ASSERT ends the whole test here, because comparing levels of a non-finite output
                // would be meaningless.
                ASSERT_TRUE (allFinite (dirty));

                const double seconds = recoverySeconds (dirty, clean, rate, burstEnd, 0.5);
                // The limit is 50 ms for a NaN burst and 0.5 s for an overflowing one, matching
                // the figures stated above.
                EXPECT_LE (seconds, kind == Burst::nonFinite ? 0.05 : 0.5);
                std::printf ("  recovery %-10s %-10s %-11s %.3f s\n", nameOf (unit), analog ? "analog" : "plain",
                             kind == Burst::nonFinite ? "NaN" : "overflow", seconds);
            }
        }
    }
}

TEST (NonFiniteInput, TheBypassedStripSilencesOnlyNonFiniteSamples)
{
    ChannelStripAudioProcessor strip;
    strip.setPlayConfigDetails (2, 2, 48000.0, 256);
    // Prepared without setAnalog, so the strip runs with its default analog settings.
    strip.prepareToPlay (48000.0, 256);

    auto buffer = testsignals::noiseBuffer (2, 256, 0.5f);
    const auto input = buffer;
    buffer.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
    // One non-finite sample per channel, of different kinds.
    buffer.setSample (1, 200, -std::numeric_limits<float>::infinity());

    juce::MidiBuffer midi;
    strip.processBlockBypassed (buffer, midi);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            EXPECT_EQ (buffer.getSample (c, i), (c == 0 && i == 10) || (c == 1 && i == 200) ? 0.0f : input.getSample (c, i));
}

//==============================================================================
TEST (HostHabits, EveryModulePassesAudioUntouchedWhenNotPrepared)
{
    // Never prepared, and released again after processing: all three alike.
    for (const auto unit : allModules)
    {
        for (const bool wasPrepared : { false, true })
        {
            SCOPED_TRACE (std::string (nameOf (unit)) + (wasPrepared ? " after release" : " never prepared"));
            auto processor = make (unit);
            processor->setPlayConfigDetails (2, 2, 48000.0, 256);

            if (wasPrepared)
            {
                processor->prepareToPlay (48000.0, 256);
                auto warmUp = testsignals::noiseBuffer (2, 1024, 0.3f);
                // The warm-up fills internal state in 256-sample blocks before release, so the
                // test also covers leftover state after release.
                moduleharness::runInBlocks (*processor, warmUp, 256);
                processor->releaseResources();
            }

            auto buffer = testsignals::noiseBuffer (2, 1000, 0.3f);
            const auto input = buffer;
            moduleharness::runInBlocks (*processor, buffer, 256);
            // "Untouched" means bit-identical output, not just close.
            EXPECT_TRUE (testsignals::identical (buffer, input));
        }
    }
}

TEST (HostHabits, OddCallSequencesGiveFiniteOutput)
{
    // Random block sizes (0 and larger than announced), rate changes from
    // 8 kHz to 384 kHz, prepare without release, release without prepare,
    // processing after release, buffers with more channels than the layout,
    // bypass, programs and parameters changing between blocks, now and then
    // a NaN or an infinity in the input.
    const double rates[] { 8000.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 352800.0, 384000.0 };
    const int announcedSizes[] { 1, 32, 512, 4096 };

    for (const int layout : { 1, 2 })
    {
        // Seeding with the layout makes each layout's sequence repeat from run to run, so a
        // failing step can be reproduced.
        std::mt19937 random ((unsigned) layout);
        // Returns a value from 0 to count − 1.
        const auto pick = [&random] (int count) { return (int) (random() % (unsigned) count); };

        ChannelStripAudioProcessor strip;
        strip.setPlayConfigDetails (layout, layout, 44100.0, 512);
        int announced = 512;
        juce::MidiBuffer midi;

        for (int step = 0; step < 400; ++step)
        {
            // About one step in twelve re-prepares, one releases, one changes program and
            // parameter, and the other nine process audio.
            const int action = pick (12);

            if (action == 0)
            {
                const double rate = rates[pick (10)];
                announced = announcedSizes[pick (4)];
                // The rate details are set before prepareToPlay, so the processor's reported rate
                // and block size match what it is prepared for.
                strip.setRateAndBufferSizeDetails (rate, announced);
                strip.prepareToPlay (rate, announced);
            }
            else if (action == 1)
            {
                strip.releaseResources();
            }
            else if (action == 2)
            {
                // Program 0 to 10 and parameter index 0 to 61, with a value from 0 to 1 in steps
                // of 0.001.
                strip.applyProgram (pick (11));
                strip.setParameterValue (pick (62), (float) pick (1001) / 1000.0f);
            }
            else
            {
                // Until the first re-prepare, announced stays 512 and the strip has never been
                // prepared at all.
                const int sizes[] { 0, 1, 7, announced, announced + 1, 3 * announced + 5, pick (5000) };
                const int n = sizes[pick (7)];
                // Between zero and two channels more than the layout.
                const int channels = layout + pick (3);
                // One buffer in four is driven at 4.0, well above full scale.
                auto buffer = testsignals::noiseBuffer (channels, n, pick (4) == 0 ? 4.0f : 0.5f);

                // The n > 0 check matters because pick(0) would take a modulo by zero.
                if (n > 0 && pick (6) == 0)
                    buffer.setSample (pick (channels), pick (n), pick (2) == 0 ? std::numeric_limits<float>::quiet_NaN()
                                                                               : std::numeric_limits<float>::infinity());

                if (pick (5) == 0)
                    strip.processBlockBypassed (buffer, midi);
                else
                    strip.processBlock (buffer, midi);

                // The layout's channels are the output; the host's extra ones pass as they came.
                const juce::AudioBuffer<float> output (buffer.getArrayOfWritePointers(), layout, n);
                // ASSERT stops at the first step with a non-finite output and reports its size and
                // channel count.
                ASSERT_TRUE (allFinite (output)) << "step " << step << ", " << n << " samples, " << channels << " channels";
            }
        }
    }
}

//==============================================================================
namespace
{
    /** Gain in dB of a -20 dBFS sine through a module's analog path. */
    double moduleGainDb (Unit unit, double rate, double frequency)
    {
        // Mono, with the analog path on by default.
        auto processor = prepared (unit, 1, rate, 512);
        const int n = (int) (0.25 * rate);
        const auto signal = testsignals::sine (frequency, rate, n, 0.1f);

        juce::AudioBuffer<float> buffer (1, n);
        buffer.copyFrom (0, 0, signal.data(), n);
        moduleharness::runInBlocks (*processor, buffer);

        // Only the second half of the 0.25 s is measured, so the start-up transient is left out.
        // The result is output RMS over input RMS, in dB.
        return testsignals::toDb (testsignals::rms (buffer.getReadPointer (0, n / 2), n / 2)
                                  / testsignals::rms (signal.data() + n / 2, n / 2));
    }
} // namespace

TEST (HighSampleRates, TheTransformersSoundAsAt48k)
{
    // Below 20 kHz every rate stays within 1 dB of 48 kHz; above it no rate
    // boosts more than 192 kHz does (at the same frequency, and at most: the
    // highest boost sits just below half the rate, 95 kHz at 192 kHz).
    const double rates[] { 44100.0, 48000.0, 96000.0, 192000.0, 352800.0, 384000.0 };
    const double audible[] { 1000.0, 5000.0, 10000.0, 20000.0 };
    const double ultrasonic[] { 25000.0, 40000.0, 60000.0, 80000.0, 95000.0, 120000.0, 150000.0, 170000.0, 190000.0 };

    xvk::VantorDornTransfo dorn;
    // Exact equality means the shelf at 192 kHz must be (192/42)² ≈ 20.9 dB, computed the same way
    // to the last bit.
    EXPECT_EQ (dorn.getTopShelfDecibels (192000.0), (192000.0 / 42000.0) * (192000.0 / 42000.0));
    // Above 192 kHz the shelf stays at its 192 kHz value.
    EXPECT_EQ (dorn.getTopShelfDecibels (384000.0), dorn.getTopShelfDecibels (192000.0));

    for (const auto unit : { Unit::preamp, Unit::eq })
    {
        std::map<double, std::map<double, double>> gain;

        for (const double rate : rates)
        {
            for (const double f : audible)
                gain[rate][f] = moduleGainDb (unit, rate, f);

            for (const double f : ultrasonic)
                if (f < 0.5 * rate)
                    gain[rate][f] = moduleGainDb (unit, rate, f);
        }

        const auto highest = [&] (double rate)
        {
            // The -1000 dB start value remains for rates with no ultrasonic entries, but highest
            // is only called for rates above 48 kHz.
            double top = -1000.0;
            for (const auto& [f, db] : gain[rate])
                if (f > 20000.0)
                    top = std::max (top, db);
            return top;
        };

        for (const double rate : rates)
        {
            SCOPED_TRACE (std::string (nameOf (unit)) + " at " + std::to_string ((int) rate));
            std::printf ("  %-6s %6.1f kHz:", nameOf (unit), rate / 1000.0);

            for (const double f : audible)
            {
                // Each audible gain must stay within 1 dB of the 48 kHz reference.
                EXPECT_NEAR (gain[rate][f], gain[48000.0][f], 1.0) << f;
                std::printf (" %2.0fk %+6.2f", f / 1000.0, gain[rate][f]);
            }

            for (const auto& [f, db] : gain[rate])
                EXPECT_TRUE (f <= 20000.0 || f >= 0.5 * 192000.0 || db <= gain[192000.0][f] + 0.05) << f << " Hz: " << db;

            if (rate > 48000.0)
            {
                EXPECT_LE (highest (rate), highest (192000.0) + 0.05);
                std::printf ("  highest above 20k %+6.2f", highest (rate));
            }

            std::printf ("\n");
        }
    }
}
