#include "modules/eq/VantorCuvoAudioProcessor.h"

#include "BenchReport.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
    constexpr double benchRate = 48000.0;
    constexpr int benchBlock = 512;

    /** Programme-like noise, refreshed into the block before every run. */
    juce::AudioBuffer<float> benchInput()
    {
        juce::AudioBuffer<float> buffer (2, benchBlock);
        juce::Random random (42);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < benchBlock; ++i)
                buffer.setSample (c, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));
        return buffer;
    }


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
        stage.prepare (benchRate, 2);
        stage.reserveScratch (benchBlock);
        stage.analog = state.range (0) != 0;
        stage.setLowSection (1, 0.5, 0.4);
        stage.setHighBoost (3, 0.6, 0.3);
        stage.setHighAttenuation (1, 0.5);

        const auto input = benchInput();
        auto block = input;

        for (auto _ : state)
        {
            block.makeCopyOf (input, true);
            float* channels[] { block.getWritePointer (0), block.getWritePointer (1) };
            stage.processChannels (channels, benchBlock);
            benchmark::DoNotOptimize (block.getWritePointer (0));
        }

        bench::reportFrames (state, (double) state.iterations() * benchBlock, benchRate);
    }

    void moduleStereo (benchmark::State& state)
    {
        VantorCUVO::VantorCuvoAudioProcessor eq;
        eq.setPlayConfigDetails (2, 2, benchRate, benchBlock);
        eq.prepareToPlay (benchRate, benchBlock);

        const bool midSide = state.range (0) != 0;
        for (int set = 0; set < 3; ++set)
            engageBands ([&] (int i, float v) { eq.setParameter (set * 9 + i, v); });
        eq.setParameter (27, midSide ? 0.5f : 0.0f);

        const auto input = benchInput();
        auto block = input;
        juce::MidiBuffer midi;

        for (auto _ : state)
        {
            block.makeCopyOf (input, true);
            eq.processBlock (block, midi);
            benchmark::DoNotOptimize (block.getWritePointer (0));
        }

        bench::reportFrames (state, (double) state.iterations() * benchBlock, benchRate);
    }
} // namespace

BENCHMARK (stageStereo)->Name ("EqVantorCUVOFilters/stereo48k")->ArgName ("analog")->Arg (0)->Arg (1);
BENCHMARK (moduleStereo)->Name ("EqVantorCuvoAudioProcessor/analog48k")->ArgName ("midSide")->Arg (0)->Arg (1);
