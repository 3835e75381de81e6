/*
 * Times the EQ two ways: the filter stage alone on stereo with analog off and on, and the whole
 * processor with mid-side off and on. Both runs use one 512-sample noise block as the source.
 * Because the source is exactly one block long, runFrames resets its position to 0 after every
 * iteration (0 + 512 + 512 > 512), so each iteration processes the same input afresh.
 */
#include "modules/eq/VantorCuvoAudioProcessor.h"

#include "BenchReport.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
    using bench::block;
    using bench::rate;

    /** Programme-like noise, refreshed into the block before every run. */
    juce::AudioBuffer<float> benchInput() { return bench::noise (2, block, 0.5f, 42); }

    /** Every band engaged, so each filter does real work. */
    template <typename SetParameter>
    void engageBands (SetParameter&& set)
    {
        set (1, 0.5f);   // HiAtten
        set (2, 0.6f);   // HiBoost
        set (4, 0.3f);   // HiQ
        set (5, 0.5f);   // LoBoost
        set (7, 0.4f);   // LoAtten
    }

    void stageStereo (benchmark::State& state)
    {
        VantorCUVO::VantorCUVOFilters stage;
        stage.prepare (rate, 2);
        // Scratch space is reserved for the 512 samples that each processChannels call receives.
        stage.reserveScratch (block);
        stage.analog = state.range (0) != 0;
        stage.setLowSection (1, 0.5, 0.4);
        stage.setHighBoost (3, 0.6, 0.3);
        stage.setHighAttenuation (1, 0.5);

        bench::runFrames (state, benchInput(), [&] (juce::AudioBuffer<float>& work)
        {
            float* channels[] { work.getWritePointer (0), work.getWritePointer (1) };
            stage.processChannels (channels, work.getNumSamples());
        });
    }

    void moduleStereo (benchmark::State& state)
    {
        VantorCUVO::VantorCuvoAudioProcessor eq;
        eq.setPlayConfigDetails (2, 2, rate, block);
        eq.prepareToPlay (rate, block);

        const bool midSide = state.range (0) != 0;
        // Each of the three bands' sets holds nine parameters. Set 0 gets indices 1, 2, 4, 5 and
        // 7, set 1 gets 10, 11, 13, 14 and 16, and set 2 gets 19, 20, 22, 23 and 25.
        for (int set = 0; set < 3; ++set)
            engageBands ([&] (int i, float v) { eq.setParameter (set * 9 + i, v); });
        // Index 27 is the first index after the three sets of nine (0 to 26).
        eq.setParameter (27, midSide ? 0.5f : 0.0f);

        juce::MidiBuffer midi;
        bench::runFrames (state, benchInput(), [&] (juce::AudioBuffer<float>& work) { eq.processBlock (work, midi); });
    }
} // namespace

BENCHMARK (stageStereo)->Name ("EqVantorCUVOFilters/stereo48k")->ArgName ("analog")->Arg (0)->Arg (1);
BENCHMARK (moduleStereo)->Name ("EqVantorCuvoAudioProcessor/analog48k")->ArgName ("midSide")->Arg (0)->Arg (1);
