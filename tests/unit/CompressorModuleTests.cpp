/*
 * Unit tests for the compressor module's parameter handling, programs, saved state, metering and
 * start-up. Each test builds its own processor through makeModule, which sets the bus layout and
 * rate but does not prepare it. Parameter-only tests therefore read the settings and engine fields
 * straight after each setParameter, and tests that process audio call prepareToPlay first.
 * Programs and state are checked to carry the bias trim, which parameter writes leave alone. The
 * meter tests trace its per-block fall while bypassed and its jump to deeper reduction.
 */
#include "ModuleHarness.h"
#include "TestSignals.h"

#include "modules/compressor/PelkAudioProcessor.h"

#include <gtest/gtest.h>

#include <memory>

using VantorPelk::PelkAudioProcessor;

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    // The channel counts and rate are set here, but prepareToPlay is left to each test that
    // processes audio, so engine fields can be read before any preparation.
    std::unique_ptr<PelkAudioProcessor> makeModule (int numIns = 2, int numOuts = 2)
    {
        auto module = std::make_unique<PelkAudioProcessor>();
        module->setPlayConfigDetails (numIns, numOuts, rate, blockSize);
        return module;
    }
} // namespace

using moduleharness::runInBlocks;
using testsignals::identical;
using testsignals::stereo;

//==============================================================================
TEST (CompressorModule, SteppedSwitchesQuantiseTheHostValue)
{
    // Host values are split at 0.5 into three steps: 0.0 and 0.49 give step 0, 0.5 and 0.99 give
    // step 1, and only exactly 1.0 reaches step 2.
    struct Case { float value; int step; double attack; };
    const Case cases[] { { 0.0f, 0, 467.73 }, { 0.49f, 0, 467.73 }, { 0.5f, 1, 22467.07 },
                         { 0.99f, 1, 22467.07 }, { 1.0f, 2, 97000.0 } };

    for (const auto& c : cases)
    {
        auto module = makeModule();
        module->setParameter (PelkAudioProcessor::attackParam, c.value);
        EXPECT_EQ (module->getSettings().attackStep, c.step) << c.value;
        // The parameter reads back quantised, as step times 0.5, so a host value of 0.49 reads
        // back as 0.0 and 0.99 reads back as 0.5.
        EXPECT_EQ (module->getParameter (PelkAudioProcessor::attackParam), (float) c.step * 0.5f);
        EXPECT_EQ (module->getEngine().attackResistance, c.attack) << c.value;

        module->setParameter (PelkAudioProcessor::releaseParam, c.value);
        // The same host value picks the same step index into the stepped release table, so attack
        // and release quantise alike.
        EXPECT_EQ (module->getEngine().releaseResistance, PelkAudioProcessor::steppedReleaseResistances[(size_t) c.step]);

        module->setParameter (PelkAudioProcessor::ratioParam, c.value);
        EXPECT_EQ (module->getEngine().ratioMode, c.step);

        module->setParameter (PelkAudioProcessor::hpfParam, c.value);
        EXPECT_EQ (module->getEngine().hpfMode, c.step);
    }

    // A host value beyond 1 stores its step but leaves the resistance alone.
    auto module = makeModule();
    module->setParameter (PelkAudioProcessor::attackParam, 0.5f);
    module->setParameter (PelkAudioProcessor::attackParam, 1.5f);
    // 1.5 lands on step 3, one past the last table entry, and the engine keeps the 22467.07 left
    // by the earlier 0.5.
    EXPECT_EQ (module->getSettings().attackStep, 3);
    EXPECT_EQ (module->getEngine().attackResistance, 22467.07);
}

TEST (CompressorModule, ContinuousTimingReplacesTheSteps)
{
    auto module = makeModule();
    module->setParameter (PelkAudioProcessor::contOnParam, 1.0f);

    // Each tuple holds one continuous host value with the attack and release resistances it must
    // give, at both ends of the range.
    const std::tuple<float, double, double> cases[] {
        { 0.0f, 100000.0, 5000000.0 }, { 1.0f, 467.80, 256166.98 },
    };

    for (const auto& [value, attack, release] : cases)
    {
        module->setParameter (PelkAudioProcessor::contAttackParam, value);
        module->setParameter (PelkAudioProcessor::contReleaseParam, value);
        EXPECT_NEAR (module->getEngine().attackResistance, attack, 0.005);
        EXPECT_NEAR (module->getEngine().releaseResistance, release, 0.005);
    }

    // Stepped switches do nothing while continuous timing is on, and back.
    module->setParameter (PelkAudioProcessor::attackParam, 0.0f);
    // Moving the stepped attack switch to 0 changes nothing here, because continuous timing is
    // still on.
    EXPECT_NEAR (module->getEngine().attackResistance, 467.80, 0.005);
    module->setParameter (PelkAudioProcessor::contOnParam, 0.0f);
    // Switching continuous timing off brings back the stored stepped value, step 0, at once,
    // without a new switch write.
    EXPECT_EQ (module->getEngine().attackResistance, 467.73);
    module->setParameter (PelkAudioProcessor::contAttackParam, 0.3f);
    // With continuous timing off, continuous attack writes are stored but do not reach the engine.
    EXPECT_EQ (module->getEngine().attackResistance, 467.73);
}

TEST (CompressorModule, LinkOnlyWhileSwitchedOn)
{
    auto module = makeModule();
    module->setParameter (PelkAudioProcessor::stereoLinkParam, 0.8f);
    // The link amount is kept in settings but reaches the engine as 0 until the link switch is on.
    EXPECT_EQ (module->getEngine().link, 0.0);
    module->setParameter (PelkAudioProcessor::linkOnParam, 1.0f);
    EXPECT_EQ (module->getEngine().link, (double) 0.8f);
    // A switch value of 0.5 counts as off, unlike the stepped switches, where 0.5 already selects
    // step 1.
    module->setParameter (PelkAudioProcessor::linkOnParam, 0.5f);
    EXPECT_EQ (module->getEngine().link, 0.0);
}

TEST (CompressorModule, ProgramsCarryTheirBiasTrim)
{
    auto module = makeModule();
    module->setParameter (PelkAudioProcessor::ratioParam, 0.0f);
    // Rest voltage is the bias trim times -3.04735: 0.544 × -3.04735 = -1.6577584 for the default
    // trim.
    EXPECT_DOUBLE_EQ (module->getEngine().restVoltage, -1.6577584);

    for (int p = 1; p < 11; ++p)
    {
        module->setCurrentProgram (p);
        // Programs 1 to 10 all carry the float-rounded 0.528, so the test compares against
        // (double) 0.528f and not 0.528.
        EXPECT_EQ (module->getEngine().biasTrim, (double) 0.528f) << p;
    }

    module->setCurrentProgram (8);
    EXPECT_EQ (module->getSettings().mix, (double) 0.09365626f);
    EXPECT_EQ (module->getSettings().input, (double) 0.042000003f);
    EXPECT_TRUE (module->getSettings().linkOn);
    EXPECT_EQ (module->getEngine().link, 1.0);
    // The rest voltage follows the loaded trim: 0.528f × -3.04735.
    EXPECT_DOUBLE_EQ (module->getEngine().restVoltage, (double) 0.528f * -3.04735);

    module->setParameter (PelkAudioProcessor::inputParam, 0.3f);
    EXPECT_EQ (module->getEngine().biasTrim, (double) 0.528f) << "parameters never touch the trim";

    module->setCurrentProgram (0);
    // Program 0 carries 0.544 and 0.075 as exact doubles, not float-rounded.
    EXPECT_EQ (module->getEngine().biasTrim, 0.544);
    EXPECT_EQ (module->getSettings().input, 0.075);
    EXPECT_DOUBLE_EQ (module->getEngine().bias, -2.255419930770632);
}

TEST (CompressorModule, ALimitedProgramIndexLoadsThatProgramsExactValues)
{
    auto module = makeModule();
    // Out-of-range indices are clamped to the 0 to 10 range of programs: 25 selects 10 and -3
    // selects 0.
    const std::pair<int, int> cases[] { { 25, 10 }, { -3, 0 }, { 4, 4 } };

    for (const auto& [requested, selected] : cases)
    {
        module->setCurrentProgram (requested);
        EXPECT_EQ (module->getSettings().mix, module->getProgram (selected).mix.get()) << requested;
    }
}

TEST (CompressorModule, AStateBringsBackItsProgramWithTheProgramsTrim)
{
    auto source = makeModule();
    // One host value for each of the parameter indices 0 to 13, in index order.
    const float values[] { 0.2f, 0.3f, 0.5f, 1.0f, 0.25f, 1.0f, 0.5f, 0.1f, 0.9f, 0.7f, 0.0f, 1.0f, 1.0f, 0.0f };
    for (int i = 0; i < 14; ++i)
        source->setParameter (i, values[i]);

    juce::MemoryBlock saved;
    source->getStateInformation (saved);

    auto restored = makeModule();
    restored->setCurrentProgram (3);
    restored->setStateInformation (saved.getData(), (int) saved.getSize());

    EXPECT_EQ (restored->getEngine().hpfMode, 1);
    EXPECT_EQ (restored->getEngine().link, (double) 0.7f);
    // The saved state carries its program index, so restoring it replaces program 3 with the
    // source's program 0 and that program's trim.
    EXPECT_EQ (restored->getCurrentProgram(), 0);
    EXPECT_EQ (restored->getEngine().biasTrim, 0.544) << "the program's trim comes back with the program";

    // Missing attributes keep their values, the program too.
    const juce::String partial ("<XVKPELK500SETTINGS Version=\"1.0.5\" Mix=\"3\" Unknown=\"1\"/>");
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (partial), block);
    restored->setCurrentProgram (3);
    restored->setStateInformation (block.getData(), (int) block.getSize());
    // A Mix attribute of 3 reads back as a host value of 1.0, the top of the range.
    EXPECT_EQ (restored->getParameter (PelkAudioProcessor::mixParam), 1.0f);
    EXPECT_EQ (restored->getParameter (PelkAudioProcessor::inputParam), (float) 0.075f);
    EXPECT_EQ (restored->getCurrentProgram(), 3);
    EXPECT_EQ (restored->getEngine().biasTrim, (double) 0.528f);
}

//==============================================================================
TEST (CompressorModule, BypassLetsTheMeterFall)
{
    auto module = makeModule();
    module->prepareToPlay (rate, blockSize);

    auto loud = stereo (testsignals::sine (200.0, rate, 9600, 0.9f), testsignals::sine (300.0, rate, 9600, 0.9f));
    module->setParameter (PelkAudioProcessor::inputParam, 0.5f);
    runInBlocks (*module, loud);
    const double reading = module->getMeterDb();
    ASSERT_LT (reading, -6.0);

    // The meter's per-block keep factor for a 0.25 s time constant. At 512 samples and 48 kHz,
    // 0.010667 / 0.260667 ≈ 0.0409, so keep ≈ 0.959.
    const double keep = 1.0 - (blockSize / rate) / (blockSize / rate + 0.25);

    module->setParameter (PelkAudioProcessor::bypassParam, 1.0f);
    auto audio = stereo (testsignals::noise (blockSize, 0.5f, 1), testsignals::noise (blockSize, 0.5f, 2));
    runInBlocks (*module, audio);
    // One bypassed block multiplies the dB reading by keep, so the meter falls toward 0 dB
    // whatever audio passes through.
    EXPECT_DOUBLE_EQ (module->getMeterDb(), keep * reading);

    juce::MidiBuffer midi;
    module->processBlockBypassed (audio, midi);
    // processBlockBypassed applies the same fall, so two bypassed blocks leave keep² times the
    // reading.
    EXPECT_DOUBLE_EQ (module->getMeterDb(), keep * keep * reading);
}

TEST (CompressorModule, MeterFollowsDeeperReductionAtOnce)
{
    auto module = makeModule();
    module->prepareToPlay (rate, blockSize);
    module->setParameter (PelkAudioProcessor::inputParam, 0.5f);

    auto loud = stereo (testsignals::sine (200.0, rate, blockSize, 0.9f), testsignals::sine (200.0, rate, blockSize, 0.9f));
    juce::MidiBuffer midi;
    module->processBlock (loud, midi);

    EXPECT_LT (module->getMeterDb(), -1.0);
    // Deeper reduction reaches the meter within the same block, unsmoothed, unlike the falling
    // side traced above.
    EXPECT_EQ (module->getMeterDb(), module->getEngine().gainReductionDb());
}

TEST (CompressorModule, OneInputRunsOneChannelOfTheEngine)
{
    auto module = makeModule (1, 2);
    module->prepareToPlay (rate, blockSize);
    // The engine runs as many channels as the module has inputs, not outputs.
    EXPECT_EQ (module->getEngine().getNumChannels(), 1);
}

TEST (CompressorModule, ANewInstanceStartsAtTheRestOfItsSettings)
{
    // A new instance holds "Default" with its exact doubles. Fresh, or with
    // a parameter set before prepare: either way the capacitors start at the
    // rest voltage of "Default"'s bias trim (0.544), and the two play the
    // same bits from the first sample.
    auto fresh = makeModule();
    EXPECT_EQ (fresh->getSettings().input, 0.075);
    EXPECT_EQ (fresh->getSettings().biasTrim, 0.544);
    fresh->prepareToPlay (rate, blockSize);
    // The capacitors of a fresh instance start at 0.544 × -3.04735 once prepared.
    EXPECT_DOUBLE_EQ (fresh->getEngine().getChannelState (0)->holdCapacitor.voltage, -1.6577584);

    auto set = makeModule();
    set->setParameter (PelkAudioProcessor::mixParam, 1.0f);
    set->prepareToPlay (rate, blockSize);
    // Setting a parameter before prepare does not move the starting capacitor voltage away from
    // the default trim's rest value.
    EXPECT_DOUBLE_EQ (set->getEngine().getChannelState (1)->memoryCapacitor.voltage, -1.6577584);

    const auto tone = testsignals::sine (1000.0, rate, (int) rate, 0.25f);
    auto play = [&] (PelkAudioProcessor& module)
    {
        // The same noise seed on both modules keeps the analog noise from making the two outputs
        // differ.
        module.seedAnalogNoise (7);
        auto buffer = stereo (tone, tone);
        runInBlocks (module, buffer);
        return buffer;
    };
    EXPECT_TRUE (identical (play (*fresh), play (*set)));

    // prepare re-installs the side-chain filter of the settings.
    set->setParameter (PelkAudioProcessor::hpfParam, 0.5f);
    // prepare installs the side-chain filter from the stored settings, so the high-pass step set
    // before it holds afterwards.
    set->prepareToPlay (rate, blockSize);
    EXPECT_EQ (set->getEngine().hpfMode, 1);
}
