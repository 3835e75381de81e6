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


    template <typename Stage>
    void transformerMono (benchmark::State& state)
    {
        Stage stage;
        stage.prepare (benchRate, 1);
        const auto signal = steadySignal();
        std::vector<float> block (signal);

        for (auto _ : state)
        {
            // The signal repeats whole periods, so the stage sees a steady tone.
            std::copy (signal.begin(), signal.end(), block.begin());
            stage.processChannel (block.data(), benchBlock, 0);
            benchmark::DoNotOptimize (block.data());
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

BENCHMARK_TEMPLATE (transformerMono, xvk::VantorDornTransfo)->Name ("DspVantorDornTransfo/mono48k");
BENCHMARK_TEMPLATE (transformerMono, xvk::VantorPelkTransfo)->Name ("DspVantorPelkTransfo/mono48k");
BENCHMARK_TEMPLATE (transformerMono, xvk::VantorCUVOTransfo)->Name ("DspVantorCUVOTransfo/mono48k");
BENCHMARK (humMono)->Name ("DspXVKHum/mono48k");
