#include "modules/preamp/Dorn500AudioProcessor.h"

#include "BenchReport.h"

#include <benchmark/benchmark.h>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int numChannels = 2;

    juce::AudioBuffer<float> noiseBlock()
    {
        juce::AudioBuffer<float> buffer (numChannels, blockSize);
        juce::Random random (42);
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, 0.25f * (2.0f * random.nextFloat() - 1.0f));
        return buffer;
    }


    void BM_PreampFilters (benchmark::State& state)
    {
        VantorDorn::VantorDornFilters filters;
        filters.reserveScratch (blockSize);
        filters.prepare (sampleRate, numChannels);
        filters.setHighBoost (1, 0.6);
        filters.setLowBoost (1, 0.6);
        filters.setLowPass (12000.0, 6);
        filters.setHighPass (40.0, 3);
        filters.eqOn = filters.lowPassOn = filters.highPassOn = true;
        filters.analog = state.range (0) != 0;

        const auto source = noiseBlock();
        auto buffer = source;

        for (auto _ : state)
        {
            buffer.makeCopyOf (source, true);
            for (int ch = 0; ch < numChannels; ++ch)
                filters.processChannel (buffer.getWritePointer (ch), blockSize, ch);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        bench::reportFrames (state, (double) state.iterations() * blockSize, sampleRate);
    }

    void BM_PreampModule (benchmark::State& state)
    {
        using P = VantorDorn::Dorn500AudioProcessor;
        P module;
        module.setPlayConfigDetails (numChannels, numChannels, sampleRate, blockSize);
        module.prepareToPlay (sampleRate, blockSize);

        module.setParameter (P::hiBoostIndex, 0.6f);
        module.setParameter (P::lowBoostIndex, 0.6f);
        module.setParameter (P::lpIndex, 0.9f);
        module.setParameter (P::lpSlopeIndex, 1.0f);
        module.setParameter (P::lpOnIndex, 1.0f);
        module.setParameter (P::hpIndex, 0.1f);
        module.setParameter (P::hpSlopeIndex, 0.5f);
        module.setParameter (P::hpOnIndex, 1.0f);
        module.setParameter (P::analogIndex, state.range (0) != 0 ? 1.0f : 0.0f);

        const auto source = noiseBlock();
        auto buffer = source;
        juce::MidiBuffer midi;

        for (auto _ : state)
        {
            buffer.makeCopyOf (source, true);
            module.processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        bench::reportFrames (state, (double) state.iterations() * blockSize, sampleRate);
    }
} // namespace

BENCHMARK (BM_PreampFilters)->ArgName ("analog")->Arg (0)->Arg (1);
BENCHMARK (BM_PreampModule)->ArgName ("analog")->Arg (0)->Arg (1);
