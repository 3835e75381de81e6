#include "dsp/TransformerStages.h"
#include "dsp/XVKHum.h"

#include "BenchReport.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
    constexpr double benchRate = 48000.0;
    constexpr int benchBlock = 512;

    /** A steady programme-like signal: two sines at a healthy level inside the modules. */
    std::vector<float> steadySignal()
    {
        std::vector<float> s (benchBlock);
        for (int i = 0; i < benchBlock; ++i)
        {
            const double t = i / benchRate;
            s[(size_t) i] = (float) (3.0 * std::sin (2.0 * juce::MathConstants<double>::pi * 93.75 * t)
                                     + 1.0 * std::sin (2.0 * juce::MathConstants<double>::pi * 1500.0 * t));
        }
        return s;
    }


    /** A transformer on one or two channels (state.range (0)), the way the
        modules run it. */
    template <typename Stage>
    void transformer (benchmark::State& state)
    {
        const int numChannels = (int) state.range (0);
        Stage stage;
        stage.prepare (benchRate, numChannels);
        const auto signal = steadySignal();
        std::vector<std::vector<float>> blocks ((size_t) numChannels, signal);
        std::vector<float*> pointers;
        for (auto& block : blocks)
            pointers.push_back (block.data());

        for (auto _ : state)
        {
            // The signal repeats whole periods, so the stage sees a steady tone.
            for (auto& block : blocks)
                std::copy (signal.begin(), signal.end(), block.begin());

            stage.processChannels (pointers.data(), benchBlock);
            benchmark::DoNotOptimize (pointers.data());
        }

        bench::reportFrames (state, (double) state.iterations() * benchBlock, benchRate);
    }

    void humMono (benchmark::State& state)
    {
        xvk::XVKHum hum;
        hum.prepare (benchRate, 1);
        hum.reserveScratch (benchBlock);
        std::vector<float> block (benchBlock, 0.0f);

        for (auto _ : state)
        {
            hum.processChannel (block.data(), benchBlock, 0);
            benchmark::DoNotOptimize (block.data());
        }

        bench::reportFrames (state, (double) state.iterations() * benchBlock, benchRate);
    }
} // namespace

BENCHMARK_TEMPLATE (transformer, xvk::VantorDornTransfo)->Name ("DspVantorDornTransfo/48k")->ArgName ("ch")->Arg (1)->Arg (2);
BENCHMARK_TEMPLATE (transformer, xvk::VantorPelkTransfo)->Name ("DspVantorPelkTransfo/48k")->ArgName ("ch")->Arg (1)->Arg (2);
BENCHMARK_TEMPLATE (transformer, xvk::VantorCUVOTransfo)->Name ("DspVantorCUVOTransfo/48k")->ArgName ("ch")->Arg (1)->Arg (2);
BENCHMARK (humMono)->Name ("DspXVKHum/mono48k");
